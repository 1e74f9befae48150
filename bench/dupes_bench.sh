#!/bin/sh
# zavrin-cli dupes over 1,000,000 files on 200 disks (half of them with checksums), as a whole
# process from a cold start of the tool (the tables read from the page cache); prints the median
# of three runs and how many sets it found (and, first, the times of its two parts in one process).
# Target: under 2 s.
# usage: bench/dupes_bench.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
db=${TMPDIR:-/tmp}/zavrin_dupes_bench/DB
if [ ! -f "$db/cd.dat" ]; then
    echo "making the catalogue (once)..."
    "$build/bench/make_dupes_catalogue" "$db"
fi
"$build/bench/dupes_figures" "$db"
exec python3 - "$build/bin/zavrin-cli" "$db" <<'EOF_PY'
import statistics, subprocess, sys, time
cli, db = sys.argv[1], sys.argv[2]
def run():
    start = time.perf_counter()
    out = subprocess.run([cli, "--db", db, "dupes"], check=True, capture_output=True).stdout
    return time.perf_counter() - start, out
run()
times, out = [], b""
for _ in range(3):
    t, out = run()
    times.append(t)
sets = len({line.split(b"\t")[0] for line in out.splitlines()})
print("zavrin-cli dupes over 1,000,000 files on 200 disks: %.2f s (median of 3), %d sets, %d lines" %
      (statistics.median(times), sets, len(out.splitlines())))
EOF_PY
