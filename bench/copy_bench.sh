#!/bin/sh
# Times copying a tree back from a catalogued disk (zavrin-cli copy) against cp -a of the same
# tree, in the same run: 20,000 small files plus three files of 300 MB, copied from the folder and
# from an ISO image of it (read through our own ISO reader, without mounting). Prints the ratios.
# Target: at most 1.2 each.
# Usage: copy_bench.sh BUILD_DIR [WORK_DIR]
set -eu
build=${1:?build folder}
work=${2:-${TMPDIR:-/tmp}/zavrin_copy_bench}
cli="$build/bin/zavrin-cli"
[ -x "$cli" ] || { echo "build zavrin-cli first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
command -v xorriso >/dev/null || { echo "xorriso is not installed" >&2; exit 1; }

src="$work/medium"
if [ ! -f "$work/.complete" ]; then
    rm -rf "$work"
    mkdir -p "$src/data"
    # Small files of real (incompressible, non-sparse) bytes in 100 folders, and three large ones.
    python3 - "$src/data" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(20000):
    folder = os.path.join(root, "f%02d" % (i % 100), "s%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file_%05d.dat" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(100, 16000)))
EOF
    for n in 1 2 3; do head -c 300000000 /dev/urandom >"$src/data/large_$n.bin"; done
    xorriso -as mkisofs -quiet -J -joliet-long -V COPYBENCH -o "$work/medium.iso" "$src" 2>/dev/null
    touch "$work/.complete"
fi

db="$work/DB"
rm -rf "$db"
"$cli" --db "$db" add "$src" --group 1 --name folder >/dev/null
"$cli" --db "$db" add "$work/medium.iso" --group 1 --name image >/dev/null
folder_disk=$(awk -F'\t' '$3 == "folder" { print $1 }' <<EOF
$("$cli" --db "$db" disks)
EOF
)
image_disk=$(awk -F'\t' '$3 == "image" { print $1 }' <<EOF
$("$cli" --db "$db" disks)
EOF
)

out="$work/out"
json=$(mktemp)
trap 'rm -f "$json"; rm -rf "$out"' EXIT
hyperfine -N --warmup 1 --runs 5 --prepare "rm -rf $out" --export-json "$json" \
    "cp -a $src/data $out" \
    "$cli --db $db copy $folder_disk data --from $src --to $out" \
    "$cli --db $db copy $image_disk data --from $work/medium.iso --to $out" >/dev/null
means=$(grep '"mean"' "$json" | sed 's/.*: *//; s/,//')
cp_mean=$(echo "$means" | sed -n 1p)
folder_mean=$(echo "$means" | sed -n 2p)
image_mean=$(echo "$means" | sed -n 3p)
awk -v c="$cp_mean" -v f="$folder_mean" -v i="$image_mean" 'BEGIN {
    printf "cp -a %.3f s, copy from the folder %.3f s (ratio %.2f), from the image %.3f s (ratio %.2f)\n",
        c, f, f / c, i, i / c }'
