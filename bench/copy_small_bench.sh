#!/bin/sh
# Copying many small files back from a folder disk (zavrin-cli copy) against cp -a of the same
# tree: 20,000 files of 200 B to 12 KB in 700 folders, plus two of 64 MB. Three alternating pairs,
# each run into a fresh folder after a sync; prints both medians and their ratio. Target: at most
# 1.2.
# Usage: copy_small_bench.sh BUILD_DIR [WORK_DIR]
set -eu
build=${1:?build folder}
work=${2:-${TMPDIR:-/tmp}/zavrin_copy_small_bench}
cli="$build/bin/zavrin-cli"
[ -x "$cli" ] || { echo "build zavrin-cli first" >&2; exit 1; }
exec python3 - "$cli" "$work" <<'EOF_PY'
import os, random, shutil, statistics, subprocess, sys, time

cli, work = sys.argv[1], sys.argv[2]
src = os.path.join(work, "medium")
marker = os.path.join(work, ".complete")
if not os.path.exists(marker):
    shutil.rmtree(work, ignore_errors=True)
    rng = random.Random(7)
    for i in range(20000):
        folder = os.path.join(src, "data", "f%02d" % (i % 100), "s%d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file_%05d.dat" % i), "wb") as f:
            f.write(rng.randbytes(rng.randint(200, 12000)))
    for n in (1, 2):
        with open(os.path.join(src, "data", "large_%d.bin" % n), "wb") as f:
            f.write(os.urandom(64 << 20))
    open(marker, "w").close()

db = os.path.join(work, "DB")
shutil.rmtree(db, ignore_errors=True)
subprocess.run([cli, "--db", db, "add", src, "--group", "1", "--name", "folder"], check=True,
               stdout=subprocess.DEVNULL)
disk = subprocess.run([cli, "--db", db, "disks"], check=True, capture_output=True,
                      text=True).stdout.splitlines()[0].split("\t")[0]
out = os.path.join(work, "out")
commands = {
    "cp": ["cp", "-a", os.path.join(src, "data"), out],
    "zavrin": [cli, "--db", db, "copy", disk, "data", "--from", src, "--to", out],
}

def run(name):
    shutil.rmtree(out, ignore_errors=True)
    if name == "cp":
        os.makedirs(os.path.dirname(out), exist_ok=True)
    os.sync()
    start = time.perf_counter()
    subprocess.run(commands[name], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

run("cp"); run("zavrin")  # warm the caches
times = {"cp": [], "zavrin": []}
for _ in range(3):
    for name in ("cp", "zavrin"):
        times[name].append(run(name))
shutil.rmtree(out, ignore_errors=True)
cp, ours = statistics.median(times["cp"]), statistics.median(times["zavrin"])
print("20,000 small files and two of 64 MB from a folder disk: cp -a %.3f s, zavrin-cli copy %.3f s, "
      "ratio %.2f (medians of 3 alternating pairs)" % (cp, ours, ours / cp))
EOF_PY
