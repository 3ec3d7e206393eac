#!/usr/bin/env bash
# Builds and runs the benchmarks: under Wine (one session for all of them) and
# the page bridge natively too. Every benchmark prints its figures beside a
# floor measured in the same run, as ratios; each runs several times
# (TARNWICK_BENCH_RUNS, default 5) and the report ends with the minimum and
# median of every ratio. Targets, not tests: nothing here fails on a figure.
#
#   bash scripts/bench.sh            # everything, report in build/bench-report/
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${TARNWICK_BENCH_RUNS:-5}
report=$root/build/bench-report

# Inside the Wine session: every Windows benchmark, `runs` times.
if [ "${1:-}" = "--in-session" ]; then
  winpath() { printf 'Z:%s' "${1//\//\\}"; }
  declare -A exe
  for t in bench_dispatch bench_loader bench_bridge; do
    exe[$t]=$(find build/windows -name "$t.exe" | head -n 1)
  done
  for run in $(seq 1 "$runs"); do
    for t in bench_dispatch bench_loader bench_bridge; do
      bash cmake/wine-exec.sh "${exe[$t]}" >"$report/$t.$run.txt" 2>&1
    done
    bash cmake/wine-exec.sh build/windows/bench/bench_start.exe \
      "$(winpath "$root/build/windows/with-simulated-runtime/Tarnwick.exe")" \
      "$(winpath "$root/build/windows/bin/bare_window.exe")" 3 >"$report/bench_start.$run.txt" 2>&1
    # Page calls in the real browser, when Debian's chromium is here.
    if [ -x /usr/lib/chromium/chromium ]; then
      bash tests/chromium_runtime/bench_page_call.sh build/windows \
        "$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        "$(sed -n 's/^TARNWICK_SIGNIN_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        >"$report/bench_page_call.$run.txt" 2>&1
      # A cold start with the app's server down: the window to the program's
      # page, against the window to the start page with the server up.
      bash tests/chromium_runtime/with_site.sh \
        "$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        "$(sed -n 's/^TARNWICK_SIGNIN_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        bash cmake/wine-exec.sh build/windows/tests/chromium_runtime/chromium_e2e_tests.exe \
        --gtest_also_run_disabled_tests --gtest_filter='RealBrowserOfflineBenchmark.*' \
        >"$report/bench_offline_start.$run.txt" 2>&1
      bash tests/chromium_runtime/bench_notification.sh build/windows \
        "$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        "$(sed -n 's/^TARNWICK_SIGNIN_HOST:STRING=//p' build/windows/CMakeCache.txt)" \
        >"$report/bench_notification.$run.txt" 2>&1
    fi
  done
  exit 0
fi

bash scripts/setup.sh || exit 1
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j "${TARNWICK_JOBS:-2}" \
  --target Tarnwick bare_window bench_dispatch bench_loader bench_bridge bench_start \
  bridge_host chromium_webview2_runtime chromium_e2e_tests >/dev/null || exit 1
cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build build/bench-native -j "${TARNWICK_JOBS:-2}" --target bench_bridge >/dev/null || exit 1

rm -rf "$report" && mkdir -p "$report"
echo "Running the Windows benchmarks under Wine, $runs runs ..."
TARNWICK_BENCH_RUNS=$runs bash scripts/wine-session.sh build/windows bash scripts/bench.sh --in-session
echo "Running the page bridge natively, $runs runs ..."
for run in $(seq 1 "$runs"); do
  build/bench-native/bench/bench_bridge >"$report/bench_bridge_native.$run.txt" 2>&1
done

# Size: the file as it ships against the bare window program, both linked the
# same way; the loader image is inside Tarnwick.exe, packed.
loader=build/windows/webview2-loader/WebView2Loader.dll
{
  echo "Tarnwick.exe: $(stat -c %s build/windows/bin/Tarnwick.exe) bytes"
  echo "bare window program: $(stat -c %s build/windows/bin/bare_window.exe) bytes"
  echo "loader image inside Tarnwick.exe: $(stat -c %s "${loader%.dll}.deflate") bytes"
  echo "loader image expanded: $(stat -c %s "$loader") bytes"
} >"$report/size.txt"

python3 scripts/bench-summary.py "$report"
