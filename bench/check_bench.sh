#!/bin/sh
# zavrin-cli check over a catalogue of 1,000,000 files on 200 disks, against loading every table
# file of it once into the table engine; prints both times and the ratio (the aim: below 2).
#
# usage: bench/check_bench.sh [BUILD_DIR]   (default: build beside bench/)
# Data goes to bench/out/ (made once, shared with search_bench.sh; delete it to make it again).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$here/out
mkdir -p "$out"
if [ ! -f "$out/db/cd.dat" ]; then
    echo "making the tree and the catalogue (once)..."
    "$build/bench/make_catalogue" "$out" 200
fi
"$build/bench/check_figures" "$out/db"
