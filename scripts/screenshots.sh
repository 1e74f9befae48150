#!/bin/sh
# Saves the pictures of the README under docs/ as users see them: the program runs on a virtual X
# server (Xvfb, a screen of 1400x900) under a window manager (openbox), so that window frames, menus
# and dialogs show; xdotool finds the windows and opens a menu with the keyboard, and ImageMagick's
# import takes the picture from the screen. The catalogue shown is made by zavrin-cli from folders
# made by bench/make_tree.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the program, zavrin-cli,
# bench/make_tree, test_add_disk and test_copy_dialog must be built)
# ZAVRIN_SHOT_DISPLAY names the X display to use (default :72); it must be free.
# The program runs from a temporary copy, so the build's own settings file and catalogue stay untouched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
display=${ZAVRIN_SHOT_DISPLAY:-:72}
for tool in bin/zavrin bin/zavrin-cli bench/make_tree; do
  [ -x "$build/$tool" ] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
done

# What the pictures need, installed when missing: the X server, the window manager, the tools, and
# the smallest font package that shows names in Chinese, Japanese and Korean as glyphs.
missing=""
for pkg in xvfb openbox xdotool imagemagick x11-utils fonts-wqy-microhei; do
  dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
      $missing >/dev/null
  else
    echo "missing:$missing (apt-get install$missing)" >&2
    exit 1
  fi
fi

work=$(mktemp -d /tmp/zvXXXX) # short, as the add-disk picture shows a path in it
xvfb="" wm="" app=""
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/app" "$work/media" "$root/docs"
cp "$build/bin/zavrin" "$work/app/"
cp -r "$build/bin/Ico" "$build/bin/help" "$build/bin/lng" "$work/app/"

n=${display#:}
if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
  echo "display $display is in use; set ZAVRIN_SHOT_DISPLAY to a free one" >&2
  exit 1
fi
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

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

shots=0
db=$sample # the catalogue the program starts with; none for a first start
# Starts the program on a fresh copy of the catalogue with the settings given, arranged by its
# arguments, and waits until it says that it has settled.
start() { # settings-file text, then the program's arguments
  printf '%s\n' "$1" >"$work/app/zavrin.ini"
  shift
  rm -rf "$work/app/DB" "$work/ready"
  [ -z "$db" ] || cp -r "$db" "$work/app/DB"
  shots=$((shots + 1))
  mkdir -p "$work/runtime$shots" && chmod 700 "$work/runtime$shots"
  XDG_RUNTIME_DIR="$work/runtime$shots" "$work/app/zavrin" --screenshot "$work/ready" --hold "$@" &
  app=$!
  for _ in $(seq 300); do [ -e "$work/ready" ] && return 0; sleep 0.1; done
  echo "the program did not settle" >&2
  exit 1
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}
shoot() { # settings-file text, output name, then the program's arguments
  settings=$1 out=$2
  shift 2
  start "$settings" "$@"
  grab_out "$out"
  stop
}
# The picture of the active window (the main window, or the dialog or window over it) with its
# frame, taken from the screen.
grab_out() { # output name
  out=$1
  id=$(xdotool getactivewindow)
  # The client area on the screen (xwininfo's absolute position; xdotool's counts the frame twice).
  info=$(xwininfo -id "$id")
  X=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
  Y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
  WIDTH=$(echo "$info" | sed -n 's/^ *Width: *//p')
  HEIGHT=$(echo "$info" | sed -n 's/^ *Height: *//p')
  # The frame around the client area: left, right, top, bottom.
  # shellcheck disable=SC2046 # four numbers, split on purpose
  set -- $(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  l=${1:-0} r=${2:-0} t=${3:-0} b=${4:-0}
  import -window root -crop "$((WIDTH + l + r))x$((HEIGHT + t + b))+$((X - l))+$((Y - t))" +repage \
    "$root/docs/$out.png"
  echo "docs/$out.png"
}

window='[View.Size]
Maximize=0
Left=40
Top=40
Width=1120
Height=720'

# Large icons with a file chosen and its quick info; details; a menu opened with the keyboard.
shoot "$window" main-window --open-disk --select "episode project_notes 8073.pdf"
shoot "$window
[View]
Files_Icon_View=4" main-window-details --open-disk
start "$window" --open-disk
# Alt+V opens the Views menu, Right its Toolbar submenu, as the keyboard does it.
xdotool key alt+v sleep 0.4 key Right sleep 0.5
grab_out main-window-menu
stop
# A first start: no settings (the window comes maximized) and an empty catalogue.
db=""
shoot "" first-start
db=$sample
shoot "$window" search-pane --search --search-for music
shoot "$window" report --window report
shoot "$window" help --window help
shoot "$window" about --window about
shoot "$window
[Options]
Lng_File=lng/Russian.lng
Language=Русский
[View]
Files_Icon_View=4" main-window-russian --open-disk
shoot "$window
[Options]
Lng_File=lng/Deutsch.lng
Language=Deutsch
[View]
Files_Icon_View=4" main-window-german --open-disk
shoot "$window
[View]
Files_Icon_View=4" main-window-dark --open-disk --dark
# At a device pixel ratio of 2 a window takes twice the room: a smaller one, pictures alone in the
# toolbar.
export QT_SCALE_FACTOR=2
shoot '[View.Size]
Maximize=0
Left=10
Top=20
Width=690
Height=420
File_Splitter=180
[View]
Show_ToolBar_Caption=0
Files_Icon_View=4' main-window-scale2 --open-disk
unset QT_SCALE_FACTOR

# The add-disk dialog that `zavrin FOLDER` opens on a machine without drives (Only_CD_Drives keeps
# the mounted volumes of the machine that draws it out of the list).
mkdir -p "$work/Photos 2024/Summer"
head -c 200000 /dev/zero >"$work/Photos 2024/Summer/beach.jpg"
shoot "$window
[View]
CD_Prop_Adv_Add=1
[Options]
Only_CD_Drives=1" add-disk-folder --window dialog "$work/Photos 2024"

# The progress window over the main window while an archive is written: the program takes this
# picture itself, from the screen, while the work runs.
printf '%s\n' "$window" >"$work/app/zavrin.ini"
rm -rf "$work/app/DB"
cp -r "$sample" "$work/app/DB"
mkdir -p "$work/runtime-archive" && chmod 700 "$work/runtime-archive"
XDG_RUNTIME_DIR="$work/runtime-archive" timeout 60 "$work/app/zavrin" --screenshot "$root/docs/archive-progress.png" \
  --window archive
echo docs/archive-progress.png

# The add-disk, properties, scan progress and copy windows, drawn by their test programs with a
# fake drive; the add-disk and properties dialogs once more with the application's font at 1.5
# times its size (144 dpi instead of 96), which their layouts take without cutting any text.
mkdir -p "$work/runtime-tests" && chmod 700 "$work/runtime-tests"
for program in test_add_disk test_copy_dialog; do
  if [ -x "$build/bin/$program" ]; then
    XDG_RUNTIME_DIR="$work/runtime-tests" ZAVRIN_SHOT_DIR="$root/docs" timeout 60 "$build/bin/$program" \
      screenshots >/dev/null
  else
    echo "build $program for its pictures" >&2
  fi
done
echo docs/add-disk.png docs/properties.png docs/scan-progress.png docs/copy-dialog.png docs/copy-progress.png
XDG_RUNTIME_DIR="$work/runtime-tests" ZAVRIN_SHOT_DIR="$root/docs" ZAVRIN_SHOT_SUFFIX=-font150 QT_FONT_DPI=144 \
  timeout 60 "$build/bin/test_add_disk" screenshots >/dev/null
rm -f "$root/docs/scan-progress-font150.png"
echo docs/add-disk-font150.png docs/properties-font150.png

# The user guide shows some of the same pictures.
for picture in main-window properties search-pane add-disk; do
  cp "$root/docs/$picture.png" "$root/data/help/images/$picture.png"
done
echo "data/help/images"
