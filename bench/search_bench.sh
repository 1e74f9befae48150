#!/bin/sh
# The search against plocate over the same tree: 200 disks, 1,000,000 files, about 90,000
# folders. Times, in one run, zavrin-cli search as a process (a freshly started process that maps
# the search index kept beside the catalogue, as the program's first search does) and repeated
# searches inside one process (the program's second search) against plocate -i -b (base names,
# any case), and prints the ratios (below 1: we are faster). bench/index_bench.sh gives the
# figures at 10,000,000 files.
#
# usage: bench/search_bench.sh [BUILD_DIR]   (default: build beside bench/)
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
    rm -f "$out/plocate.db"
fi
if [ ! -f "$out/plocate.db" ]; then
    updatedb -l 0 -o "$out/plocate.db" -U "$out/tree"
fi

# name, our arguments, plocate's pattern, in-process query (see search_repeat.cpp)
queries='common|Summer --folders|Summer|Summer/f
cyrillic|отпуск --folders|отпуск|отпуск/f
extension|--ext .mp3|.mp3|.mp3
nothing|qzxjvw --folders|qzxjvw|qzxjvw/f'

# Hit counts first: both sides must find the same names.
echo "query      zavrin-hits plocate-hits"
echo "$queries" | while IFS='|' read -r name ours theirs inproc; do
    # shellcheck disable=SC2086
    a=$("$cli" --db "$out/db" search $ours | wc -l)
    b=$(plocate -d "$out/plocate.db" -i -b "$theirs" | wc -l)
    printf '%-10s %11s %12s\n' "$name" "$a" "$b"
done

inproc_args=$(echo "$queries" | cut -d'|' -f4 | tr '\n' ' ')
# shellcheck disable=SC2086
"$build/bench/search_repeat" "$out/db" 20 $inproc_args >"$out/inproc.tsv"

echo
echo "query      plocate-ms  cli-ms  cli/plocate  first-in-process-ms  repeated-ms  repeated/plocate"
echo "$queries" | while IFS='|' read -r name ours theirs inproc; do
    hyperfine -N -i -w 3 -r 15 --export-csv "$out/h.csv" \
        "$cli --db $out/db search $ours" "plocate -d $out/plocate.db -i -b $theirs" >/dev/null 2>&1
    cli_ms=$(awk -F, 'NR==2 {printf "%.1f", $2 * 1000}' "$out/h.csv")
    plocate_ms=$(awk -F, 'NR==3 {printf "%.1f", $2 * 1000}' "$out/h.csv")
    first_ms=$(awk -F'\t' -v q="$inproc" '$1 == q {print $3}' "$out/inproc.tsv")
    repeat_ms=$(awk -F'\t' -v q="$inproc" '$1 == q {print $4}' "$out/inproc.tsv")
    printf '%-10s %10s %7s %12s %20s %12s %17s\n' "$name" "$plocate_ms" "$cli_ms" \
        "$(awk -v a="$cli_ms" -v b="$plocate_ms" 'BEGIN {printf "%.2f", a / b}')" "$first_ms" "$repeat_ms" \
        "$(awk -v a="$repeat_ms" -v b="$plocate_ms" 'BEGIN {printf "%.3f", a / b}')"
done
echo
awk -F'\t' '$1 == "kept" {printf "memory kept between searches: %.1f MB; table files: %.1f MB (%.0f%%)\n", \
    $2 / 1e6, $4 / 1e6, 100 * $2 / $4}' "$out/inproc.tsv"
