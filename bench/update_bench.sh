#!/bin/sh
# Updating a disk of 1,000,000 files where 1% changed (`add --replace`, which compares the new
# reading with the stored disk before it stores it) against a plain `add` of the same tree into
# an empty catalogue, alternating, hot cache. Prints each pair's times and the median ratio (the
# aim: at most 1.2).
#   bench/update_bench.sh [BUILD_DIR] [FILES]   (ROUNDS=5 pairs by default)
set -eu
build=${1:-build}
files=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
out="$here/out/update-$files"
tree="$out/tree"
cli="$build/bin/zavrin-cli"
mkdir -p "$out"
if [ ! -f "$out/base/cd.dat" ]; then
  rm -rf "$tree" "$out/base"
  echo "making the tree and its disk (once)..."
  "$build/bench/make_tree" "$tree" "$files" $((files / 16)) 11 >/dev/null
  "$cli" --db "$out/base" add "$tree" --group 1 --name Tree >/dev/null
  # 1%: every 100th file gets another date.
  find "$tree" -type f | awk 'NR % 100 == 0' | xargs -d '\n' touch -m -d '2001-02-03 04:05:06'
fi
find "$tree" >/dev/null # warm the cache

now() { date +%s.%N; }
ratios=""
for round in $(seq "${ROUNDS:-5}"); do
  rm -rf "$out/plain" "$out/update"
  cp -a "$out/base" "$out/update"
  t0=$(now)
  "$cli" --db "$out/plain" add "$tree" --group 1 --name Tree >/dev/null
  t1=$(now)
  "$cli" --db "$out/update" add "$tree" --group 1 --name Tree --replace >"$out/counts.txt"
  t2=$(now)
  r=$(echo "$t0 $t1 $t2" | awk '{printf "%.3f %.3f %.2f", $2-$1, $3-$2, ($3-$2)/($2-$1)}')
  echo "round $round: plain add, update (s), ratio: $r"
  ratios="$ratios $(echo "$r" | awk '{print $3}')"
done
echo "$ratios" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END{printf "update of %s files, 1%% changed: median ratio %.2f of a plain add (aim: at most 1.20)\n", files, a[int((NR+1)/2)]}' files="$files"
grep '^total' "$out/counts.txt" | sed 's/^/  /'
rm -rf "$out/plain" "$out/update"
