#!/bin/sh
# Saves pictures of the main window under docs/, drawn offscreen (no display needed), over a sample
# catalogue made by zavrin-cli from generated folders.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the program, zavrin-cli and
# bench/make_tree must be built)
# The program runs from a temporary copy, so the build's own settings file and catalogue stay untouched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for tool in bin/zavrin bin/zavrin-cli bench/make_tree; do
  [ -x "$build/$tool" ] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
done
# Names in Chinese, Japanese and Korean show as glyphs only where a CJK font is installed: the
# smallest Debian package that covers all three.
if ! fc-list :lang=ko family 2>/dev/null | grep -q . || ! fc-list :lang=ja family 2>/dev/null | grep -q .; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
      fonts-wqy-microhei >/dev/null
  else
    echo "no CJK font: names in Chinese, Japanese and Korean show as boxes (apt-get install fonts-wqy-microhei)" >&2
  fi
fi
work=$(mktemp -d /tmp/zvXXXX) # short, as the add-disk picture shows a path in it
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/runtime" "$work/media" "$root/docs"
chmod 700 "$work/runtime"
cp "$build/bin/zavrin" "$work/app/"
cp -r "$build/bin/Ico" "$build/bin/help" "$build/bin/lng" "$work/app/"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"

# The sample catalogue: four disks in "Common", two in a second group.
sample="$work/sample-DB"
cli() { "$build/bin/zavrin-cli" --db "$sample" "$@" >/dev/null; }
disk() { # name, group id, files, folders, seed
  "$build/bench/make_tree" "$work/media/$5" "$3" "$4" "$5" >/dev/null
  # A folder and files named in Chinese, Japanese and Korean on the first disk.
  if [ "$5" = 1 ]; then
    mkdir -p "$work/media/1/東京 2019" "$work/media/1/서울 2020"
    for name in "東京 2019/夕焼け.jpg" "서울 2020/야경.png" "北京の地図.pdf" "사진 목록.txt"; do
      head -c 3000 /dev/zero >"$work/media/1/$name"
    done
  fi
  cli add "$work/media/$5" --group "$2" --name "$1"
}
mkdir -p "$sample"
cli groups
cli group-add "Archive 2019"
disk "Holiday photos" 1 240 12 1
disk "Music collection" 1 400 30 2
disk "Projects backup" 1 900 60 3
disk "Install disks" 1 120 8 4
disk "Old letters" 2 80 6 5
disk "Scans" 2 150 10 6

shot() { # settings-file text, output name, then the program's arguments
  printf '%s\n' "$1" >"$work/app/zavrin.ini"
  out=$2
  shift 2
  rm -rf "$work/app/DB"
  cp -r "$sample" "$work/app/DB"
  timeout 30 "$work/app/zavrin" --screenshot "$root/docs/$out" "$@"
  echo "docs/$out"
}
small='[View.Size]
Maximize=0
Width=900
Height=600'
shot "$small" main-window.png --open-disk
shot "$small
[View]
Files_Icon_View=4" main-window-details.png --open-disk
shot "$small
[View]
Show_ToolBar_Caption=1
ToolBar_ImageLarge=1
Files_Icon_View=4" main-window-captions.png
shot "$small
[Standard_Search]
Pictures=jpg;png
Music=mp3;flac
Documents=pdf;doc;txt" search-pane.png --search --search-for music

shot "$small" report.png --window report
shot "$small" help.png --window help
shot "$small" about.png --window about
# The progress window is a window of its own: under Xvfb and openbox when they are installed, so
# that the title bars show, else drawn offscreen over the main window.
display=""
for n in 73 74 75 76 77 78 79; do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
if command -v Xvfb >/dev/null && command -v openbox >/dev/null && [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1000x700x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  (export DISPLAY=$display QT_QPA_PLATFORM=xcb; shot "$small" archive-progress.png --window archive)
  kill "$wm" "$xvfb"
else
  shot "$small" archive-progress.png --window archive
fi
shot "$small
[Options]
Lng_File=lng/Russian.lng
Language=Русский
[View]
Files_Icon_View=4" main-window-russian.png --open-disk

# The main window at a device pixel ratio of 2, and with a dark palette.
export QT_SCALE_FACTOR=2
shot "$small
[View]
Files_Icon_View=4" main-window-scale2.png --open-disk
unset QT_SCALE_FACTOR
shot "$small
[View]
Files_Icon_View=4" main-window-dark.png --open-disk --dark

# The add-disk dialog that `zavrin FOLDER` opens on a machine without drives (Only_CD_Drives keeps
# the mounted volumes of the machine that draws it out of the list).
mkdir -p "$work/Photos 2024/Summer"
head -c 200000 /dev/zero >"$work/Photos 2024/Summer/beach.jpg"
shot "$small
[View]
CD_Prop_Adv_Add=1
[Options]
Only_CD_Drives=1" add-disk-folder.png --window dialog "$work/Photos 2024"

# The add-disk and properties dialogs, drawn by their test program with a fake drive.
dialogs="$build/bin/test_add_disk"
if [ -x "$dialogs" ]; then
    ZAVRIN_SHOT_DIR="$root/docs" timeout 60 "$dialogs" screenshots >/dev/null
    echo docs/add-disk.png
    echo docs/properties.png
else
    echo "build test_add_disk for the dialog pictures" >&2
fi

# The copy dialog and its progress window, drawn by their test program with a fake drive.
copying="$build/bin/test_copy_dialog"
if [ -x "$copying" ]; then
    ZAVRIN_SHOT_DIR="$root/docs" timeout 60 "$copying" screenshots >/dev/null
    echo docs/copy-dialog.png
    echo docs/copy-progress.png
else
    echo "build test_copy_dialog for the copy pictures" >&2
fi

# The user guide shows some of the same pictures.
for picture in main-window properties search-pane add-disk; do
    cp "$root/docs/$picture.png" "$root/data/help/images/$picture.png"
done
echo "data/help/images"
