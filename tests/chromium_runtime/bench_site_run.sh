#!/usr/bin/env bash
# One benchmark page in the real browser, inside a Wine session: `program`
# reaches the Chromium-backed stand-in through Microsoft's loader (the
# browser folder named by the machine's policy, for this run only), the
# site's `page` is the app host's start page and times what it measures.
# Prints the page's "bench-result" report as one line of JSON; fails with
# the page's "bench-error" or the program's log when there is none.
#
#   bench_site_run.sh <build dir> <app host> <sign-in host> <program> <page>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd); app_host=$2; signin_host=$3; program=$4; page=$5

if [ -z "${TARNWICK_SITE_REPORTS:-}" ]; then
  TARNWICK_SITE_START=$page exec bash "$here/with_site.sh" "$app_host" "$signin_host" "$0" "$@"
fi

standin="$build/tests/chromium_runtime"
local_dir=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
echo "$page" >"$TARNWICK_SITE_SCENARIO"
export WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$(winpath "$standin/browser-folder")
export LOCALAPPDATA=$(winpath "$local_dir")
# Microsoft's loader ignores the variable in an elevated process, as every
# Wine process is: the machine's policy names the folder for the program
# (tests/support/browser_folder_policy.h).
wine=${TARNWICK_WINE:-/usr/lib/wine/wine64}
name=$(basename "$program")
policy='HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder'
"$wine" reg add "$policy" /v "$name" /t REG_SZ /d "$WEBVIEW2_BROWSER_EXECUTABLE_FOLDER" /f >/dev/null 2>&1
trap 'rm -rf "$local_dir"; "$wine" reg delete "$policy" /v "$name" /f >/dev/null 2>&1' EXIT
bash "$build/../../cmake/wine-exec.sh" "$program" 2>"$local_dir/stderr.log" &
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
"$wine" taskkill /im "$name" >/dev/null 2>&1
wait "$app"
if [ "${result%% *}" != result ]; then
  echo "$page: no result (${result:-the page never reported})" >&2
  cat "$local_dir/stderr.log" >&2
  exit 1
fi
printf '%s\n' "${result#result }"
