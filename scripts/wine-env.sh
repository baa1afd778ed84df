# Sourced by the scripts: the Wine prefix lives in the build tree.
PARCELANE_ROOT=${PARCELANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
PARCELANE_BUILD=${PARCELANE_BUILD:-$PARCELANE_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$PARCELANE_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them and they can't be fetched.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
export WINEARCH=win64
