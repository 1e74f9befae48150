#!/bin/sh
# Saves pictures of the main window under docs/, drawn offscreen (no display needed).
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the program must be built)
# The program runs from a temporary copy, so the build's own settings file and catalogue stay untouched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/zavrin" ] || { echo "build the program first (cmake --build $build --target zavrin)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/runtime" "$root/docs"
chmod 700 "$work/runtime"
cp "$build/bin/zavrin" "$work/app/"
cp -r "$build/bin/Ico" "$work/app/"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"

shot() { # settings-file text, output name, extra options, catalogue folder to start with (optional)
    printf '%s\n' "$1" >"$work/app/zavrin.ini"
    rm -rf "$work/app/DB"
    if [ -n "${4:-}" ]; then cp -r "$4" "$work/app/DB"; fi
    timeout 30 "$work/app/zavrin" --screenshot "$root/docs/$2" $3
    echo "docs/$2"
}

# A small catalogue of two disks for the search pane's picture, made with the command-line tool.
sample_catalogue() {
    src="$work/src"
    mkdir -p "$src/one/Music/Live" "$src/one/Photos" "$src/two/Backup/Music" "$src/two/Docs"
    for f in one/Music/intro.mp3 one/Music/Live/encore.mp3 one/Music/Live/music-notes.txt \
        one/Photos/beach.jpg one/Photos/music-festival.jpg two/Backup/Music/playlist.m3u \
        two/Backup/Music/theme.ogg two/Docs/music-school.pdf two/Docs/letter.odt; do
        head -c $(( ${#f} * 1371 )) /dev/zero >"$src/$f"
        touch -d "2024-0$(( ${#f} % 9 + 1 ))-1$(( ${#f} % 10 )) 1$(( ${#f} % 10 )):2$(( ${#f} % 10 ))" "$src/$f"
    done
    find "$src" -type d -exec touch -d "2024-06-01 09:30" {} +
    cli="$build/bin/zavrin-cli"
    [ -x "$cli" ] || { echo "build zavrin-cli first" >&2; exit 1; }
    "$cli" --db "$work/db" add "$src/one" --group 1 --name "Summer 2024" >/dev/null
    "$cli" --db "$work/db" add "$src/two" --group 1 --name "Backup disk" >/dev/null
    echo "$work/db"
}
small='[View.Size]
Maximize=0
Width=900
Height=600'
shot "$small" main-window.png ""
shot "$small
[View]
Show_ToolBar_Caption=1
ToolBar_ImageLarge=1
Files_Icon_View=4" main-window-captions.png ""
shot "$small" search-mode.png "--search"
shot "$small
[Standard_Search]
Pictures=jpg;gif;png
Music=mp3;ogg;m3u
Documents=pdf;odt;txt" search-pane.png "--search --search-for music" "$(sample_catalogue)"
