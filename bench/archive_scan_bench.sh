#!/bin/sh
# Adding a disk whose files include archives: a tree of 20,000 files, 500 of them archives (zip,
# 7z, tar.gz) holding 200,000 members in all. Three commands, hot cache, in the same run:
#   reference  find listing the tree, then bsdtar -tf over every archive
#   zavrin     zavrin-cli add (archives listed)
#   plain      zavrin-cli add --no-archives
# Targets: zavrin / reference <= 1.0; zavrin / plain <= 3.
#   bench/archive_scan_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
tree="$out/archive-tree"
mkdir -p "$out"
command -v bsdtar >/dev/null || { echo "needs bsdtar (libarchive-tools)" >&2; exit 1; }
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 - "$tree" <<'EOF_PY'
import io, os, random, subprocess, sys, tarfile, zipfile
tree = sys.argv[1]
rng = random.Random(11)
words = ["alpha", "beta", "gamma", "delta", "photo", "report", "summer", "notes", "data", "draft"]
def members(i):
    return [("%s/%s_%03d.%s" % (rng.choice(words), rng.choice(words), k, rng.choice(["txt", "jpg", "c"])),
             rng.randbytes(rng.randint(20, 400))) for k in range(400)]
archives = 0
for i in range(19500):
    folder = os.path.join(tree, "d%02d" % (i % 60), "s%d" % (i % 9))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file_%05d.%s" % (i, rng.choice(["txt", "jpg", "dat"]))), "wb") as f:
        f.write(rng.randbytes(rng.randint(100, 4000)))
    if i % 39 == 0 and archives < 500:
        kind = archives % 3
        base = os.path.join(folder, "archive_%03d" % archives)
        ms = members(archives)
        if kind == 0:
            with zipfile.ZipFile(base + ".zip", "w", zipfile.ZIP_DEFLATED) as z:
                for name, data in ms: z.writestr(name, data)
        elif kind == 1:
            with tarfile.open(base + ".tar.gz", "w:gz") as t:
                for name, data in ms:
                    info = tarfile.TarInfo(name); info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
        else:
            src = base + "_src"
            for name, data in ms:
                os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
                with open(os.path.join(src, name), "wb") as f: f.write(data)
            subprocess.run(["bsdtar", "--format", "7zip", "-cf", base + ".7z", "-C", src, "."], check=True)
            subprocess.run(["rm", "-rf", src], check=True)
        archives += 1
assert archives == 500, archives
open(os.path.join(tree, ".complete"), "w").close()
EOF_PY
fi
cli="$(cd "$build" && pwd)/bin/zavrin-cli"
db="$out/archive-db"
find "$tree" >/dev/null # warm the cache
ref="find '$tree' -printf '%s %T@ %m %p\n' >/dev/null && find '$tree' \( -name '*.zip' -o -name '*.7z' -o -name '*.tar.gz' \) -exec bsdtar -tf {} \; >/dev/null"
hyperfine --warmup 1 --runs 5 --export-csv "$out/archive-scan.csv" \
  --prepare "rm -rf '$db'" \
  -n reference "$ref" \
  -n zavrin "'$cli' --db '$db' add '$tree' --group 1 >/dev/null" \
  -n plain "'$cli' --db '$db' add '$tree' --group 1 --no-archives >/dev/null" >/dev/null
awk -F, 'NR==2{r=$2} NR==3{z=$2} NR==4{p=$2} END{
  printf "scan with archives: reference (find + bsdtar -tf each) %.3f s, zavrin %.3f s, ratio %.2f (target <= 1.0)\n", r, z, z/r
  printf "scan with archives against without: %.3f s against %.3f s, ratio %.2f (target <= 3)\n", z, p, z/p}' "$out/archive-scan.csv"
rm -rf "$db"
"$cli" --db "$db" add "$tree" --group 1 >/dev/null
"$cli" --db "$db" search archive_ --folders | head -0
printf "  members found by a search for \"summer\": %s\n" "$("$cli" --db "$db" search summer | wc -l)"
