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
for dpi in 96 192; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || status=1
  echo "== ${TARNWICK_SCREEN} at ${dpi} DPI"
  TARNWICK_TEST_DPI=$dpi "$wine" "$program" "--gtest_output=xml:Z:$results/host_dpi_screen_tests_$dpi.xml" || status=1
done
exit $status
