#!/bin/sh
# The browser's figures: a folder of 100,000 entries listed and sorted (goal < 0.2 s), and the
# program started over a catalogue of 1,000 disks until its main window is shown (goal < 0.5 s).
# Usage: bench/browser_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
[ -x "$build/bench/browser_figures" ] && [ -x "$build/bin/zavrin" ] || {
  echo "build first (cmake --build $build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/bin/zavrin" "$work/app/"
cp -r "$build/bin/Ico" "$work/app/"
"$build/bench/browser_figures" "$work/app/DB"

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
"$work/app/zavrin" --quit-when-shown # warm the caches once
best=""
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$work/app/zavrin" --quit-when-shown
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  echo "start to window shown and closed, 1000 disks, run $run: $took ms"
done
echo "start to window shown, best of 5: $best ms (goal < 500 ms; includes closing)"
