#!/bin/sh
# The catalogue archive against gzip over the same bytes: 200 disks, 1,000,000 files (the search
# benchmark's catalogue). Times, in one run, zavrin-cli pack against gzip -9 of the catalogue's
# table files concatenated in the archive's order, and zavrin-cli unpack (which also checks every
# table, puts every file on the disk before the folders are exchanged, and leaves the old
# catalogue to a removal in the background) against gunzip of that file, and prints the ratios (below 1: we are faster) and the
# sizes. Unpacking is also measured against a gunzip that does the same for its one file: the
# output written under a new name, synced, and renamed over the previous synced output.
#
# usage: bench/archive_bench.sh [BUILD_DIR]   (default: build beside bench/)
# Data goes to bench/out/ (made once; delete it to make it again).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$here/out
cli=$build/bin/zavrin-cli
mkdir -p "$out"

if [ ! -f "$out/db/cd.dat" ]; then
    echo "making the tree and the catalogue (once)..."
    "$build/bench/make_catalogue" "$out" 200
fi

# The restores work on a copy, so the shared catalogue stays as it is.
work=$out/archive
rm -rf "$work"
mkdir -p "$work"
cp -r "$out/db" "$work/db"

# The table files in the archive's order: cd.dat, group.dat, then each disk's two files in the
# order of cd.dat (what archive-ls of the archive lists).
"$cli" --db "$work/db" pack "$work/catalogue.kva" >/dev/null
"$cli" archive-ls "$work/catalogue.kva" | cut -f1 | sed "s|^|$work/db/|" >"$work/files.txt"
xargs cat <"$work/files.txt" >"$work/tables.bin"
gzip -9 -c "$work/tables.bin" >"$work/tables.bin.gz"

hyperfine -N -w 1 -r 5 --export-csv "$work/pack.csv" \
    "$cli --db $work/db pack $work/catalogue.kva" \
    "gzip -9 -k -f $work/tables.bin" >/dev/null 2>&1
sync
hyperfine -N -w 1 -r 5 --export-csv "$work/unpack.csv" \
    "$cli --db $work/db unpack $work/catalogue.kva --yes" \
    "gunzip -k -f $work/tables.bin.gz" \
    "sh -c 'gunzip -c $work/tables.bin.gz >$work/tables.new && sync $work/tables.new && mv -f $work/tables.new $work/tables.bin'" \
    "$cli archive-ls $work/catalogue.kva" \
    >/dev/null 2>&1

ms() { awk -F, -v row="$2" 'NR == row {printf "%.0f", $2 * 1000}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
pack_ms=$(ms "$work/pack.csv" 2)
gzip_ms=$(ms "$work/pack.csv" 3)
unpack_ms=$(ms "$work/unpack.csv" 2)
gunzip_ms=$(ms "$work/unpack.csv" 3)
synced_ms=$(ms "$work/unpack.csv" 4)
check_ms=$(ms "$work/unpack.csv" 5)
files=$(wc -l <"$work/files.txt")
tables=$(stat -c %s "$work/tables.bin")
kva=$(stat -c %s "$work/catalogue.kva")
gz=$(stat -c %s "$work/tables.bin.gz")

echo "table files: $files, $tables bytes; archive $kva bytes; gzip -9 $gz bytes (size ratio $(ratio "$kva" "$gz"))"
echo "work     zavrin-ms  gzip-ms  ratio"
printf 'pack     %9s %8s %6s\n' "$pack_ms" "$gzip_ms" "$(ratio "$pack_ms" "$gzip_ms")"
printf 'unpack   %9s %8s %6s\n' "$unpack_ms" "$gunzip_ms" "$(ratio "$unpack_ms" "$gunzip_ms")"
printf 'unpack, against gunzip synced and renamed: %s ms, ratio %s\n' "$synced_ms" \
    "$(ratio "$unpack_ms" "$synced_ms")"
printf 'of the unpack, reading and checking the whole archive (archive-ls, nothing written): %s ms\n' "$check_ms"
rm -rf "$work"
