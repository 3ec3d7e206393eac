#!/usr/bin/env bash
# Runs the DPI screen tests on a 3840x2160 virtual screen, once at 96 and once
# at 192 DPI, in a Wine session of their own: the screen size belongs to the
# display and the prefix, which the other Windows tests share at 1920x1080.
#
#   dpi_screen_session.sh <build-dir> <test-program> <results-dir>
#
# Wine takes the scale from "LogPixels" under HKCU\Control Panel\Desktop (the
# machine-wide key under Hardware Profiles\Current\Software\Fonts is only its
# fallback) and reads it when a process starts, so one prefix serves both runs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build_dir=$(cd "$1" && pwd)
  export TARNWICK_SESSION_WIDTH=3840 TARNWICK_SESSION_HEIGHT=2160
  export TARNWICK_SESSION_PREFIX="$build_dir/wine-prefix-dpi"
  exec bash "$root/scripts/wine-session.sh" "$build_dir" bash "$0" --inside "$2" "$3"
fi

program=$2
results=$3
source "$root/scripts/wine-env.sh"
wine_env "$WINEPREFIX"
status=0
reports=()
for dpi in 96 192; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || status=1
  echo "== ${TARNWICK_SCREEN} at ${dpi} DPI"
  report="$results/host_dpi_screen_tests.$dpi.part"
  rm -f "$report"
  TARNWICK_TEST_DPI=$dpi "$wine" "$program" "--gtest_output=xml:Z:$report" || status=1
  reports+=("$dpi=$report")
done

# One report under the test's name, as the test command's summary reads it;
# each suite named after its scale.
/usr/bin/python3 - "$results/host_dpi_screen_tests.xml" "${reports[@]}" <<'PY' || status=1
import os, sys, xml.etree.ElementTree as ET
merged = ET.Element("testsuites", name="host_dpi_screen_tests")
for entry in sys.argv[2:]:
    dpi, path = entry.split("=", 1)
    if not os.path.exists(path):
        continue  # the run died before writing: its exit status already failed the test
    for suite in ET.parse(path).getroot().iter("testsuite"):
        suite.set("name", f"{suite.get('name')} at {dpi} DPI")
        merged.append(suite)
    os.remove(path)
ET.ElementTree(merged).write(sys.argv[1], encoding="utf-8", xml_declaration=True)
PY
exit $status
