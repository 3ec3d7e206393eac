#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine. Each prints its figures beside a
# floor measured in the same run, as ratios.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
cmake --preset windows >/dev/null || exit 1
targets=$(cmake --build --preset windows --target help | sed -n 's/^\.\.\. \(bench_[a-z_]*\).*/\1/p')
cmake --build --preset windows -j "${TARNWICK_JOBS:-2}" --target $targets >/dev/null || exit 1
for t in $targets; do
  exe=$(find build/windows -name "$t.exe" | head -n 1)
  echo "== $t"
  bash scripts/wine-session.sh build/windows cmake/wine-exec.sh "$exe"
done
# The page bridge natively too, optimised as shipped.
echo "== bench_bridge (native)"
cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build build/bench-native -j "${TARNWICK_JOBS:-2}" --target bench_bridge >/dev/null || exit 1
build/bench-native/bench/bench_bridge
