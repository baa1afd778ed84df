#!/usr/bin/env bash
# Runs the test shell host (parchost) of the build tree under its own Xvfb
# display, with the build's Wine prefix: scripts/demo-host.sh ARGS...
# The Wine session ends inside the display, so nothing is left talking to a
# display that has gone.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
host=$PARCELANE_BUILD/win32/bin/parchost.exe.so
# A Wine session started without a display (registering, configuring) would
# serve this one too and make no windows: let it end first.
wineserver -w
exec xvfb-run -a bash -c '
  status=0
  wine "$0" "$@" || status=$?
  wineserver -w
  exit $status' "$host" "$@"
