#!/usr/bin/env bash
# The page-call benchmark in the real browser, inside a Wine session: the
# bridge host (a program like Tarnwick binding functions) reaches the
# Chromium-backed stand-in through Microsoft's loader, and the site's bench
# page times its calls against the stand-in's own round trip. Prints the
# figures and their ratios.
#
#   bench_page_call.sh <build dir> <app host> <sign-in host>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd); app_host=$2; signin_host=$3

if [ -z "${TARNWICK_SITE_REPORTS:-}" ]; then
  TARNWICK_SITE_START=bench exec bash "$here/with_site.sh" "$app_host" "$signin_host" "$0" "$@"
fi

standin="$build/tests/chromium_runtime"
local_dir=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
echo "bench" >"$TARNWICK_SITE_SCENARIO"
export WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$(winpath "$standin/browser-folder")
export LOCALAPPDATA=$(winpath "$local_dir")
# Microsoft's loader ignores the variable in an elevated process, as every
# Wine process is: the machine's policy names the folder for the bridge host
# (tests/support/browser_folder_policy.h), for this run only.
wine=${TARNWICK_WINE:-/usr/lib/wine/wine64}
policy='HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder'
"$wine" reg add "$policy" /v bridge_host.exe /t REG_SZ /d "$WEBVIEW2_BROWSER_EXECUTABLE_FOLDER" /f >/dev/null 2>&1
trap 'rm -rf "$local_dir"; "$wine" reg delete "$policy" /v bridge_host.exe /f >/dev/null 2>&1' EXIT
bash "$build/../../cmake/wine-exec.sh" "$standin/bridge_host.exe" 2>"$local_dir/stderr.log" &
app=$!

# The page's report, as one line: "result <json>" or "error <text>".
read_result() {
  python3 - "$TARNWICK_SITE_REPORTS" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        report = json.loads(line)
    except ValueError:
        continue
    if report.get("event") in ("bench-result", "bench-error"):
        print(report["event"][len("bench-"):], report["value"])
        break
PY
}
result=""
for _ in $(seq 1 1800); do
  result=$(read_result)
  [ -n "$result" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 1
done
"${TARNWICK_WINE:-/usr/lib/wine/wine64}" taskkill /im bridge_host.exe >/dev/null 2>&1
wait "$app"
if [ "${result%% *}" != result ]; then
  echo "page call benchmark: no result (${result:-the page never reported})"
  cat "$local_dir/stderr.log"
  exit 1
fi
python3 - "${result#result }" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"page call round trip over {r['calls']} calls each: floor (stand-in binding to one evaluation and back) "
      f"median {r['floorMedianMs'] * 1000:.0f} us, protocol floor (a binding and two evaluations: the echo "
      f"and the reply) median {r['protocolFloorMedianMs'] * 1000:.0f} us, through the host median "
      f"{r['hostMedianMs'] * 1000:.0f} us")
print(f"page call median ratio: {r['hostMedianMs'] / r['floorMedianMs']:.2f}")
print(f"page call protocol floor median ratio: {r['hostMedianMs'] / r['protocolFloorMedianMs']:.2f}")
print(f"page call growth ratio (last tenth / first tenth medians): "
      f"{r['hostLastTenthMedianMs'] / r['hostFirstTenthMedianMs']:.2f}")
PY
