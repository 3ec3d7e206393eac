#!/usr/bin/env bash
# CTest's emulator for the cross build: runs one Windows program under Wine in the
# prefix and on the display that scripts/wine-session.sh set up for the whole run.
set -u
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "wine-exec: run the Windows tests through scripts/wine-session.sh (no WINEPREFIX or DISPLAY)" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
exec "${TARNWICK_WINE:-/usr/lib/wine/wine64}" "$@"
