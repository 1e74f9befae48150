#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 15,
# so about two minutes in all) from the seed corpora in fuzz/corpus and the volume fixtures
# of the tests.
# Longer runs: fuzz/run.sh 3600. Crashes are left as build-fuzz/crash-* files.
#   fuzz/run.sh [SECONDS]
set -eu
seconds=${1:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
"$root/scripts/install-deps.sh" fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZAVRIN_FUZZ=ON -DZAVRIN_GUI=OFF -DZAVRIN_TESTS=OFF -DZAVRIN_BENCH=OFF >/dev/null
# Each target's seeds are fuzz/corpus/NAME, where there are any.
targets="table volume iso_copy ini lng archive archive_members archive_copy changes"
# shellcheck disable=SC2046
cmake --build "$build" -j "${JOBS:-2}" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
work=$build/corpus
for t in $targets; do
    mkdir -p "$work/$t"
    if [ -d "$root/fuzz/corpus/$t" ]; then cp "$root/fuzz/corpus/$t"/* "$work/$t/"; fi
done
for image in "$root"/tests/data/volumes/*.gz; do
    gunzip -c "$image" >"$work/volume/$(basename "$image" .gz)"
done
# The copy reader starts from the ISO images among them.
cp "$work"/volume/*.iso "$work/iso_copy/"
cd "$build"
for target in $targets; do
    echo "== fuzz_$target, $seconds s"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=2000000 -print_final_stats=1 "$work/$target"
done
