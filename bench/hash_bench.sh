#!/bin/sh
# Adding a disk with checksums (zavrin-cli add --hash) and verifying it (zavrin-cli verify) against
# xxhsum -H2 over the same files, hot cache, in the same run: a tree of 2 GB (1,500 files of 4 KB
# to 2 MB in 60 folders, and 8 of 64 MB). Three alternating rounds after a warm-up; prints the
# medians and the ratios. Target: at most 1.1 each.
# Usage: hash_bench.sh BUILD_DIR [WORK_DIR]
set -eu
build=${1:?build folder}
work=${2:-${TMPDIR:-/tmp}/zavrin_hash_bench}
cli="$build/bin/zavrin-cli"
[ -x "$cli" ] || { echo "build zavrin-cli first" >&2; exit 1; }
command -v xxhsum >/dev/null || { echo "xxhsum is not installed (Debian package xxhash)" >&2; exit 1; }
exec python3 - "$cli" "$work" <<'EOF_PY'
import os, random, shutil, statistics, subprocess, sys, time

cli, work = sys.argv[1], sys.argv[2]
src = os.path.join(work, "medium")
marker = os.path.join(work, ".complete")
if not os.path.exists(marker):
    shutil.rmtree(work, ignore_errors=True)
    rng = random.Random(11)
    for i in range(1500):
        folder = os.path.join(src, "d%02d" % (i % 60))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file_%04d.dat" % i), "wb") as f:
            f.write(rng.randbytes(rng.randint(4096, 2 << 20)))
    os.makedirs(os.path.join(src, "large"), exist_ok=True)
    for n in range(8):
        with open(os.path.join(src, "large", "big_%d.bin" % n), "wb") as f:
            for _ in range(64):
                f.write(rng.randbytes(1 << 20))
    open(marker, "w").close()

files = []
total = 0
for root, _, names in os.walk(src):
    for name in sorted(names):
        files.append(os.path.relpath(os.path.join(root, name), src))
        total += os.path.getsize(os.path.join(root, name))
listing = os.path.join(work, "files.txt")
with open(listing, "wb") as f:
    f.write(b"\0".join(p.encode() for p in files) + b"\0")

db = os.path.join(work, "DB")

def xxhsum():
    start = time.perf_counter()
    subprocess.run("xargs -0 xxhsum -H2 < %s > /dev/null 2>&1" % listing, shell=True, check=True, cwd=src)
    return time.perf_counter() - start

def add():
    shutil.rmtree(db, ignore_errors=True)
    start = time.perf_counter()
    subprocess.run([cli, "--db", db, "add", src, "--group", "1", "--name", "bench", "--hash"], check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

def verify():
    start = time.perf_counter()
    subprocess.run([cli, "--db", db, "verify", "1", "--from", src], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

xxhsum(); add(); verify()  # the files into the cache
times = {"xxhsum": [], "add": [], "verify": []}
for _ in range(3):
    times["xxhsum"].append(xxhsum())
    times["add"].append(add())
    times["verify"].append(verify())
ref, a, v = (statistics.median(times[k]) for k in ("xxhsum", "add", "verify"))
print("%d files, %.2f GB, hot cache: xxhsum -H2 %.3f s, zavrin-cli add --hash %.3f s (ratio %.2f), "
      "zavrin-cli verify %.3f s (ratio %.2f); medians of 3 rounds" % (len(files), total / 1e9, ref, a, a / ref, v, v / ref))
EOF_PY
