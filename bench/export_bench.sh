#!/bin/sh
# Export speed: `zavrin-cli export` of a catalogue of 1,000,000 files on 200 disks (made once by
# make_catalogue --tables) as CSV and as JSON Lines into a file, against `cat` of the same table
# files into a file, hot cache, in the same run. Prints the times (the aim: under 3 s) and the
# ratios.
#   bench/export_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
out="$here/out/export"
mkdir -p "$out"
if [ ! -f "$out/db/cd.dat" ]; then
  echo "making the catalogue (once)..."
  "$build/bench/make_catalogue" "$out" 200 --tables >/dev/null
fi
cli="$build/bin/zavrin-cli"
db="$out/db"
cat "$db"/*.dat >/dev/null # warm the cache

hyperfine --warmup 1 --runs 5 --export-csv "$out/export.csv" \
  -n cat "cat '$db'/*.dat > '$out/cat.out'" \
  -n csv "'$cli' --db '$db' export --format csv --output '$out/all.csv'" \
  -n json "'$cli' --db '$db' export --format json --output '$out/all.json'" >/dev/null
awk -F, 'NR==2{c=$2} NR==3{v=$2} NR==4{j=$2} END{
  printf "export of %s rows: csv %.2f s, json %.2f s (aim: under 3 s); cat of the tables %.2f s, ratios %.1f and %.1f\n",
         rows, v, j, c, v/c, j/c}' rows="$(($(wc -l < "$out/all.csv") - 1))" "$out/export.csv"
ls -l "$out/all.csv" "$out/all.json" | awk '{printf "  %s %d bytes\n", $NF, $5}'
rm -f "$out/cat.out"
