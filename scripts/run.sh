#!/usr/bin/env bash
# Builds and starts Tarnwick.exe.
#  - On Windows (Git Bash): builds with Visual Studio and starts it directly;
#    the installed WebView2 runtime serves.
#  - Elsewhere: installs what is missing, cross-builds, and runs it under Wine:
#    on $DISPLAY when there is one (until you close the window); otherwise on a
#    virtual display (1920x1080, or TARNWICK_RUN_SCREEN=WIDTHxHEIGHT), where
#    it waits for the window, saves a
#    screenshot and prints its path, then closes the app and reports its exit
#    status. Wine has no WebView2 runtime, so the program runs from a folder
#    of its own with the simulated runtime (test code) beside it as
#    WebView2Loader.dll: the browser area shows the simulator painting the
#    page it was asked to load.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${OS:-}" = "Windows_NT" ]; then
  # Extra settings (e.g. -DTARNWICK_NLOHMANN_JSON_DIR=...) may be passed as arguments.
  cmake --preset msvc -DTARNWICK_BUILD_TESTS=OFF "$@" && cmake --build --preset msvc --target Tarnwick || exit 1
  exe="$root/build/msvc/bin/Release/Tarnwick.exe"
  [ -f "$exe" ] || exe="$root/build/msvc/bin/Tarnwick.exe"
  "$exe"
  status=$?
  echo "Tarnwick exited with status $status"
  exit $status
fi

bash scripts/setup.sh || exit 1
build="$root/build/windows"
if ! cmake --preset windows >"$root/build/run.configure.log" 2>&1; then
  cat "$root/build/run.configure.log"; exit 1
fi
if ! cmake --build --preset windows -j "${TARNWICK_JOBS:-2}" --target Tarnwick simulated_webview2_runtime \
    >"$root/build/run.build.log" 2>&1; then
  tail -n 40 "$root/build/run.build.log"; exit 1
fi
# The program and, as its installed loader, the simulated runtime.
run_dir="$build/run"
mkdir -p "$run_dir"
cp "$build/bin/Tarnwick.exe" "$run_dir/Tarnwick.exe"
cp "$build/tests/edge/simruntime/as-loader/WebView2Loader.dll" "$run_dir/WebView2Loader.dll"
exe="$run_dir/Tarnwick.exe"
echo "no WebView2 runtime under Wine: running with the simulated runtime beside the program ($run_dir)"

source "$root/scripts/wine-env.sh"
wine_env "$build/run-prefix"

if [ -n "${DISPLAY:-}" ]; then
  prepare_wine_prefix
  "$wine" "$exe"
  status=$?
  "$wineserver" -w
  echo "Tarnwick exited with status $status"
  exit $status
fi

# No display: a virtual one, a screenshot, then close.
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" >/dev/null 2>&1
}
trap cleanup EXIT
screen=${TARNWICK_RUN_SCREEN:-1920x1080}
if ! [[ "$screen" =~ ^([0-9]+)x([0-9]+)$ ]]; then
  echo "TARNWICK_RUN_SCREEN must be WIDTHxHEIGHT, e.g. 1280x720 (is \"$screen\")" >&2; exit 2
fi
start_virtual_display "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" || exit 1

# A prefix made on another screen size remembers it: start this one afresh.
rm -rf "$WINEPREFIX"
prepare_wine_prefix

"$wine" "$exe" 2>"$build/run-stderr.log" &
app_pid=$!

found=""
for _ in $(seq 1 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tarnwick"'; then found=yes; break; fi
  if ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "Tarnwick did not show its window" >&2
  cat "$build/run-stderr.log" >&2
  wait "$app_pid"; status=$?
  echo "Tarnwick exited with status $status"
  exit 1
fi
sleep 2   # let the first frame paint

mkdir -p "$build/screenshots"
shot="$build/screenshots/tarnwick-$screen-$(date +%Y%m%d-%H%M%S).png"
xwd -root -silent | convert xwd:- "png:$shot"
echo "screenshot: $shot"
xwininfo -root -tree | grep '"Tarnwick"' | head -n 1 | sed 's/^ */window: /'

# Close the window as the user would (WM_CLOSE), then wait for the exit.
"$wine" taskkill /im Tarnwick.exe >/dev/null 2>&1
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid"; status=$?
cat "$build/run-stderr.log" >&2
echo "Tarnwick exited with status $status"
exit $status
