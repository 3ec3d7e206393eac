#!/usr/bin/env bash
# Builds and starts Tarnwick.exe.
#  - On Windows (Git Bash): builds with Visual Studio and starts it directly;
#    the installed WebView2 runtime serves.
#  - Elsewhere: installs what is missing, cross-builds, and runs it under Wine:
#    on $DISPLAY when there is one (until you close the window); otherwise on a
#    virtual display (1920x1080, or TARNWICK_RUN_SCREEN=WIDTHxHEIGHT), where
#    it waits for the window, saves a
#    screenshot and prints its path, then closes the app and reports its exit
#    status. Wine has no WebView2 runtime. When Debian's chromium is installed,
#    the Chromium-backed stand-in runtime (test code) serves: the program runs
#    alone in a folder of its own, Microsoft's loader inside it finds the
#    stand-in as the installed runtime (the machine's BrowserExecutableFolder
#    policy for Tarnwick.exe in the run's prefix: the loader ignores
#    WEBVIEW2_BROWSER_EXECUTABLE_FOLDER in an elevated process, as every Wine
#    process is), and headless Chromium shows a small demo site of ours
#    (served on 127.0.0.1 as the app host) in the window, clickable. Without
#    chromium (or with TARNWICK_RUN_RUNTIME=simulated) the simulated runtime
#    is the installed runtime instead and paints the page it was asked to
#    load. (A WebView2Loader.dll beside the program is used only when
#    Microsoft signed it, so the test runtimes are never put there.)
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
runtime=${TARNWICK_RUN_RUNTIME:-}
if [ -z "$runtime" ]; then
  if [ -x /usr/lib/chromium/chromium ]; then runtime=chromium; else runtime=simulated; fi
fi
case "$runtime" in
  chromium) runtime_target=chromium_webview2_runtime ;;
  simulated) runtime_target=simulated_webview2_runtime ;;
  *) echo "TARNWICK_RUN_RUNTIME must be chromium or simulated (is \"$runtime\")" >&2; exit 2 ;;
esac
if ! cmake --build --preset windows -j "${TARNWICK_JOBS:-2}" --target Tarnwick "$runtime_target" \
    >"$root/build/run.build.log" 2>&1; then
  tail -n 40 "$root/build/run.build.log"; exit 1
fi
run_dir="$build/run"
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$build/bin/Tarnwick.exe" "$run_dir/Tarnwick.exe"
exe="$run_dir/Tarnwick.exe"
# Runs the program, with the demo site around it when Chromium serves.
launch=()
if [ "$runtime" = chromium ]; then
  standin="$build/tests/chromium_runtime"
  runtime_folder="Z:$(echo "$standin/browser-folder" | tr / '\\')"
  export TARNWICK_SITE_START=demo
  app_host=$(sed -n 's/^TARNWICK_APP_HOST:STRING=//p' "$build/CMakeCache.txt")
  signin_host=$(sed -n 's/^TARNWICK_SIGNIN_HOST:STRING=//p' "$build/CMakeCache.txt")
  launch=(bash "$root/tests/chromium_runtime/with_site.sh" "$app_host" "$signin_host")
  echo "no WebView2 runtime under Wine: the Chromium-backed stand-in serves (headless Chromium behind" \
       "Microsoft's loader inside the program), showing the demo site as https://$app_host/ ($run_dir)"
else
  runtime_folder="Z:$(echo "$build/tests/edge/simruntime/browser" | tr / '\\')"
  echo "no WebView2 runtime under Wine: running with the simulated runtime installed ($run_dir)"
fi
export WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$runtime_folder"

source "$root/scripts/wine-env.sh"
wine_env "$build/run-prefix"
# The runtime, installed for Tarnwick.exe in the run's prefix.
install_runtime() {
  "$wine" reg add 'HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder' \
    /v Tarnwick.exe /t REG_SZ /d "$runtime_folder" /f >/dev/null 2>&1
}

if [ -n "${DISPLAY:-}" ]; then
  prepare_wine_prefix
  install_runtime
  "${launch[@]}" "$wine" "$exe"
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
install_runtime

"${launch[@]}" "$wine" "$exe" 2>"$build/run-stderr.log" &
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
# Let the first frame paint (a real browser takes longer to start).
if [ "$runtime" = chromium ]; then sleep 12; else sleep 2; fi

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
