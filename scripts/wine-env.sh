# Shared by the run and test commands (source it): the Wine environment, a
# virtual X display and a prepared Wine prefix.

# Exports the Wine settings for a prefix at $1.
wine_env() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install dialogs
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
}

# Starts Xvfb at $1x$2 on a free display; sets DISPLAY and xvfb_pid. Fails
# when the display does not come up.
start_virtual_display() {
  local display=90
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 "$1x$2x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the virtual display :$display did not start" >&2
  return 1
}

# Creates the prefix when it is missing and lets Wine draw the window frames
# itself, so title bars show in screenshots.
prepare_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
  fi
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}
