#!/usr/bin/env bash
# Registers Winelib COM servers (Name.dll.so) in the build tree's Wine prefix,
# or with -u unregisters them:
#   scripts/register.sh [-u] path/to/Name.dll.so ...
# Each module's DllRegisterServer writes its own loadable path (the .so file)
# as InprocServer32; regsvr32 loads the module by that path.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"

flag=
mode=register
if [ "${1:-}" = "-u" ]; then
  flag=/u
  mode=unregister
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-u] Name.dll.so ..." >&2
  exit 2
fi
"$PARCELANE_ROOT/scripts/wine-prefix.sh"

status=0
for module in "$@"; do
  # Name.dll names the Winelib module Name.dll.so.
  if [ ! -f "$module" ] && [ -f "$module.so" ]; then
    module="$module.so"
  fi
  if [ ! -f "$module" ]; then
    echo "register: no such module: $module" >&2
    status=1
    continue
  fi
  case "$module" in
    *.so) ;;
    *) echo "register: not a Winelib module (Name.dll.so): $module" >&2; status=1; continue ;;
  esac
  unix="$(cd "$(dirname "$module")" && pwd)/$(basename "$module")"
  windows=$(winepath -w "$unix")
  if wine regsvr32 /s $flag "$windows"; then
    echo "register: ${mode}ed $windows"
  else
    echo "register: $mode failed: $windows" >&2
    status=1
  fi
done
exit $status
