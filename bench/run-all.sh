#!/bin/sh
# Runs every benchmark; each prints its figures and ratios.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*_bench.sh; do
  echo "== $(basename "$script")"
  "$script" "$build"
done
for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program"
done
