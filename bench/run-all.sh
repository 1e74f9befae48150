#!/bin/sh
# Runs every benchmark script beside this one (bench/*_bench.sh) with the given build folder.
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
exit $status
