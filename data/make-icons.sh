#!/bin/sh
# Regenerates the pictures of data/Ico from the Breeze icon theme (LGPL-3, see Ico/LICENSE-breeze.txt),
# and the application icon's bitmaps in data/linux/icons from our own drawing data/linux/zavrin.svg
# ("make-icons.sh app" does only the latter). The generated files are committed; run this only to
# change a picture.
# Needs a C++ compiler, Qt 6 Gui (pkg-config Qt6Gui), its SVG image plugin and breeze-icon-theme.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
breeze=${BREEZE_DIR:-/usr/share/icons/breeze}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/render.cpp" <<'CPP'
// render SVG SIZE OUT: draws one SVG at SIZE x SIZE; "-" as SVG gives a transparent picture.
// A BMP output gets a white background, because BMP keeps no transparency.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) return 2;
    const int size = atoi(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const bool bmp = out.endsWith(".bmp", Qt::CaseInsensitive);
    QImage canvas(size, size, QImage::Format_ARGB32);
    canvas.fill(bmp ? Qt::white : Qt::transparent);
    if (QString(argv[1]) != "-") {
        QImageReader reader(QString::fromLocal8Bit(argv[1]));
        reader.setScaledSize(QSize(size, size));
        const QImage picture = reader.read();
        if (picture.isNull()) return 1;
        QPainter painter(&canvas);
        painter.drawImage(0, 0, picture);
    }
    if (bmp) canvas = canvas.convertToFormat(QImage::Format_RGB32);
    return canvas.save(out) ? 0 : 1;
}
CPP
c++ -std=c++17 -fPIC -O1 -o "$work/render" "$work/render.cpp" $(pkg-config --cflags --libs Qt6Gui)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"

# The application icon for the desktop's menus, at the sizes of the hicolor theme.
for px in 16 22 24 32 48 64 128 256; do
    mkdir -p "$here/linux/icons/${px}x${px}"
    "$work/render" "$here/linux/zavrin.svg" "$px" "$here/linux/icons/${px}x${px}/zavrin.png"
done
[ "${1:-}" = app ] && { echo "application icon written to $here/linux/icons"; exit 0; }

# The Breeze file for a theme name, nearest in drawn size to the wanted size (no smaller when possible).
find_svg() {
    name=$1 size=$2
    best="" best_size=0
    for f in $(find "$breeze" -path '*symbolic*' -prune -o -name "$name.svg" -print | grep -v '@'); do
        s=$(basename "$(dirname "$f")")
        case $s in *[!0-9]*) continue ;; esac
        if [ -z "$best" ] || { [ "$best_size" -lt "$size" ] && [ "$s" -gt "$best_size" ]; } ||
           { [ "$s" -ge "$size" ] && [ "$s" -lt "$best_size" ]; }; then
            best=$f best_size=$s
        fi
    done
    [ -n "$best" ] || { echo "no Breeze icon $name" >&2; exit 1; }
    echo "$best"
}

# Icon base name (index order 0 to 20) and the Breeze icon drawn for it.
icons='LOGO:media-optical
SEARCH:edit-find
COPY TO:edit-copy
ADD DISC:tools-media-optical-burn
DELETE:edit-delete
GROUP OPEN:folder-favorites
GROUP CLOSE:folder-orange
GROUP ADD:folder-new
GROUP DELETE:user-group-delete
VIEW MODE:view-list-icons
QUICK INFO:dialog-information
INFO:document-properties
FOLDER OPEN:folder-open
FOLDER CLOSE:folder
HELP:help-contents
COPY:edit-copy
PASTE:edit-paste
SAVE:document-save
OPEN DRIVE:media-eject
Level up:go-up
Close:window-close'

echo "$icons" | while IFS=: read -r base theme; do
    # File number = variant + 1: 2 and 3 and 4 are the 32, 24 and 16 pixel pictures; 1 (variant 0) is
    # never asked for by the program but is kept as a 32 pixel copy so that every name has a file.
    for pair in 1:32 2:32 3:24 4:16; do
        n=${pair%%:*} px=${pair#*:}
        svg=$(find_svg "$theme" "$px")
        "$work/render" "$svg" "$px" "$here/Ico/$base$n.ico"
        # The drawing itself, which the program prefers: sharp at any pixel ratio, and its
        # monochrome parts take the palette's colours.
        cp -L "$svg" "$here/Ico/$base$n.svg"
    done
done
"$work/render" - 16 "$here/Ico/Sort_Order_Empty.ico"
for order in Ascend:ascending Descend:descending; do
    svg=$(find_svg "view-sort-${order#*:}" 16)
    "$work/render" "$svg" 16 "$here/Ico/Sort_Order_${order%%:*}.ico"
    cp -L "$svg" "$here/Ico/Sort_Order_${order%%:*}.svg"
done
"$work/render" "$(find_svg media-optical 64)" 64 "$here/Ico/Logo.bmp"
cp -L "$(find_svg media-optical 64)" "$here/Ico/Logo.svg"
echo "icons written to $here/Ico"
