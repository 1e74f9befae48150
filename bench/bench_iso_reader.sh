#!/bin/sh
# Builds an ISO image of many small files with xorriso and compares a full listing by our reader
# with xorriso's own listing of the same image.
# Usage: bench_iso_reader.sh BUILD_DIR [FILES]
set -eu
build=${1:?build directory}
files=${2:-50000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
i=0
while [ "$i" -lt "$files" ]; do
    d="$work/tree/dir_$((i / 500))"
    [ -d "$d" ] || mkdir "$d"
    : > "$d/file_$i.txt"
    i=$((i + 1))
done
xorriso -as mkisofs -J -joliet-long -V BENCH -o "$work/bench.iso" "$work/tree" >/dev/null 2>&1
"$build/bench/bench_iso_reader" "$work/bench.iso" 5
hyperfine -N --warmup 1 \
    "$build/bench/bench_iso_reader $work/bench.iso 1" \
    "xorriso -indev $work/bench.iso -find / -exec lsdl"
