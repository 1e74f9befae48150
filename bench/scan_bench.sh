#!/bin/sh
# Scan speed: adding a tree of 200,000 files and 13,000 folders as a disk (both tables written)
# against `find` listing the same sizes, dates and modes, hot cache, in the same run.
#   bench/scan_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
tree="$out/scan-tree"
mkdir -p "$out"
if [ ! -d "$tree" ]; then
  "$build/bench/make_tree" "$tree" 200000 13000 7
fi
cli="$(cd "$build" && pwd)/bin/zavrin-cli"
db="$out/scan-db"
find "$tree" >/dev/null # warm the cache

hyperfine --warmup 2 --runs 10 --export-csv "$out/scan.csv" \
  --prepare "rm -rf '$db'" \
  -n find "find '$tree' -printf '%s %T@ %m %p\n' >/dev/null" \
  -n zavrin "'$cli' --db '$db' add '$tree' --group 1 >/dev/null" >/dev/null
awk -F, 'NR==2{f=$2} NR==3{z=$2} END{printf "scan: find %.3f s, zavrin %.3f s, ratio %.2f (target <= 1.20)\n", f, z, z/f}' "$out/scan.csv"
ls -l "$db"/folders_1.dat "$db"/files_1.dat | awk '{printf "  %s %d bytes\n", $NF, $5}'
