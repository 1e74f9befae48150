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

shot() { # settings-file text, output name, extra options
    printf '%s\n' "$1" >"$work/app/zavrin.ini"
    rm -rf "$work/app/DB"
    timeout 30 "$work/app/zavrin" --screenshot "$root/docs/$2" $3
    echo "docs/$2"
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

# The add-disk and properties dialogs, drawn by their test program with a fake drive.
dialogs="$build/bin/test_add_disk"
if [ -x "$dialogs" ]; then
    ZAVRIN_SHOT_DIR="$root/docs" timeout 60 "$dialogs" screenshots >/dev/null
    echo docs/add-disk.png
    echo docs/properties.png
else
    echo "build test_add_disk for the dialog pictures" >&2
fi
