#!/bin/sh
# The search index at 1,000,000 and at 10,000,000 files (200 and 2,000 disks of 5,000 files and
# about 430 folders, made as table files by make_catalogue --tables), and how each figure grows
# from one to the other while the files grow tenfold:
#   - a whole-catalogue search from a freshly started zavrin-cli, for a word that matches nothing
#     and for a common word (goals at 10M: under 0.5 s and 2 s);
#   - the no-match search repeated in one process, as the program repeats it (goal under 50 ms);
#   - the resident memory of a process after loading the catalogue and one common-word search
#     (the core as the program runs it, without the window's own; goal under 1.5 GB);
#   - the program started to its main window shown, offscreen (goal under 1 s);
#   - the index's size against the table files' (goal under half);
#   - adding a disk of 1,000,000 files (the search benchmark's tree, made by search_bench.sh):
#     the index update's share of the add (goal under 20%).
#
# usage: bench/index_bench.sh [BUILD_DIR]   (default: build beside bench/)
# Data goes to bench/out/t1m and bench/out/t10m (about 1 GB; delete them when done).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$here/out
cli=$build/bin/zavrin-cli
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for scale in 1m:200 10m:2000; do
    name=${scale%%:*}
    if [ ! -f "$out/t$name/db/cd.dat" ]; then
        echo "making the $name catalogue (once)..."
        "$build/bench/make_catalogue" "$out/t$name" "${scale#*:}" --tables 2>/dev/null
    fi
done

ms_of() { # hyperfine's mean of its first command, in ms
    awk -F, 'NR==2 {printf "%.1f", $2 * 1000}' "$work/h.csv"
}

measure() { # name db
    db=$1/db
    hyperfine -N -i -w 3 -r 15 --export-csv "$work/h.csv" "$cli --db $db search qzxjvw --folders" >/dev/null 2>&1
    nomatch=$(ms_of)
    hyperfine -N -i -w 1 -r 5 --export-csv "$work/h.csv" "$cli --db $db search Summer --folders" >/dev/null 2>&1
    common=$(ms_of)
    "$build/bench/search_repeat" "$db" 20 Summer/f qzxjvw/f >"$work/inproc.tsv"
    repeated=$(awk -F'\t' '$1 == "qzxjvw/f" {print $4}' "$work/inproc.tsv")
    memory=$(awk -F'\t' '$1 == "resident" {printf "%.0f", $3 / 1024}' "$work/inproc.tsv")
    index_bytes=$(du -sb "$db/index" | cut -f1)
    table_bytes=$(find "$db" -maxdepth 1 \( -name 'files_*.dat' -o -name 'folders_*.dat' \) -printf '%s\n' |
        awk '{s += $1} END {print s}')
    index_share=$(awk -v a="$index_bytes" -v b="$table_bytes" 'BEGIN {printf "%.1f", 100 * a / b}')
    startup=-
    if [ -x "$build/bin/zavrin" ]; then
        rm -rf "$work/app"
        mkdir -p "$work/app" "$work/runtime"
        chmod 700 "$work/runtime"
        cp "$build/bin/zavrin" "$work/app/"
        cp -r "$build/bin/Ico" "$work/app/"
        ln -s "$db" "$work/app/DB"
        QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$work/app/zavrin" --quit-when-shown >/dev/null 2>&1
        for run in 1 2 3; do
            start=$(date +%s%N)
            QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$work/app/zavrin" --quit-when-shown >/dev/null 2>&1
            took=$((($(date +%s%N) - start) / 1000000))
            if [ "$startup" = - ] || [ "$took" -lt "$startup" ]; then startup=$took; fi
        done
    fi
    add=- index=- share=-
    if [ -d "$out/tree" ]; then
        start=$(date +%s%N)
        id=$("$cli" --db "$db" add "$out/tree" --group 1 --name "Big disk")
        add=$((($(date +%s%N) - start) / 1000000))
        index=$("$build/bench/index_update" "$db" "$id")
        "$cli" --db "$db" disk-del "$id" >/dev/null
        share=$(awk -v i="$index" -v a="$add" 'BEGIN {printf "%.1f", 100 * i / (a - i)}')
    fi
    echo "$nomatch $common $repeated $memory $startup $index_share $add $index $share"
}

echo "measuring 1,000,000 files..."
set -- $(measure "$out/t1m")
m1="$*"
echo "measuring 10,000,000 files..."
set -- $(measure "$out/t10m")
m10="$*"

echo
printf '%-46s %10s %11s %7s  %s\n' figure 1M 10M growth "goal at 10M"
i=0
for label in "no-match search, fresh process (ms)|< 500" "common-word search, fresh process (ms)|< 2000" \
    "no-match search repeated in-process (ms)|< 50" "resident memory after one search (MB)|< 1536" \
    "start to main window (ms)|< 1000" "index size / table files (%)|< 50" \
    "adding a 1,000,000-file disk (ms)|" "its index update (ms)|" "index update / rest of the add (%)|< 20"; do
    i=$((i + 1))
    a=$(echo "$m1" | cut -d' ' -f$i)
    b=$(echo "$m10" | cut -d' ' -f$i)
    growth=$(awk -v a="$a" -v b="$b" 'BEGIN {if (a + 0 > 0 && b != "-") printf "%.2fx", b / a; else print "-"}')
    printf '%-46s %10s %11s %7s  %s\n' "${label%|*}" "$a" "$b" "$growth" "${label#*|}"
done
echo "(the files grow 10x: no figure may grow more)"
