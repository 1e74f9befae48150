#!/bin/sh
# Runs every benchmark: the scripts beside this one (bench/*_bench.sh) and the built benchmark
# programs (BUILD_DIR/bench/*_bench); each prints its figures and ratios.
# usage: bench/run-all.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
status=0
for script in "$here"/*_bench.sh; do
    [ -e "$script" ] || continue
    echo "== $(basename "$script")"
    sh "$script" "$build" || status=1
done
for program in "$build"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" || status=1
done
exit $status
