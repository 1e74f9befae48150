#!/bin/sh
# Times the folder walker against find (which also stats every entry) on a tree of
# 200,000 files and prints the ratio. Target: at most 1.2.
# Usage: folder_walk.sh BUILD_DIR [TREE_DIR]
set -eu
build=${1:?build folder}
tree=${2:-${TMPDIR:-/tmp}/zavrin_walk_tree}
walker="$build/bench/bench_folder_walk"
[ -x "$walker" ] || { echo "build the bench_folder_walk target first" >&2; exit 1; }

if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    for a in $(seq 1 20); do
        for b in $(seq 1 10); do
            dir="$tree/a$a/b$b"
            mkdir -p "$dir"
            (cd "$dir" && touch $(seq -f 'file_%g.dat' 1 1000) && echo some-bytes >file_1.dat)
        done
    done
    touch "$tree/.complete"
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N --warmup 2 --runs 10 --export-json "$json" \
    "find $tree -printf '%s %T@ %m %p\n'" \
    "$walker $tree" >/dev/null
means=$(grep '"mean"' "$json" | sed 's/.*: *//; s/,//')
find_mean=$(echo "$means" | sed -n 1p)
walk_mean=$(echo "$means" | sed -n 2p)
awk -v f="$find_mean" -v w="$walk_mean" \
    'BEGIN { printf "find %.3f s, walker %.3f s, ratio %.2f\n", f, w, w / f }'
