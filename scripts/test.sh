#!/usr/bin/env bash
# Runs every test: the portable units natively under ASan/UBSan, a bounded
# libFuzzer run over the parsers, and the Windows build under Wine on a virtual
# display. Installs what is missing first. Ends with 'N passed, N failed'.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TARNWICK_JOBS:-2}

bash scripts/setup.sh || exit 1

status=0
run_preset() {
  local preset=$1; shift
  local build="$root/build/$preset"
  echo "== $preset: configure and build"
  if ! cmake --preset "$preset" >"$build.configure.log" 2>&1; then
    cat "$build.configure.log"; echo "== $preset: configure failed"; status=1; return
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$build.build.log" 2>&1; then
    tail -n 60 "$build.build.log"; echo "== $preset: build failed"; status=1; return
  fi
  rm -rf "$build/test-results" "$build/ctest-junit.xml"
  echo "== $preset: test"
  "$@" ctest --test-dir "$build" --output-on-failure --output-junit "$build/ctest-junit.xml" || status=1
}

mkdir -p build
run_preset native
run_preset fuzz
run_preset windows bash scripts/wine-session.sh "$root/build/windows"

/usr/bin/python3 scripts/test-summary.py build/native build/fuzz build/windows || status=1
exit $status
