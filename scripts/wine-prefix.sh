#!/usr/bin/env bash
# Creates the Wine prefix in the build tree once.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-prefix: creating $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: wineboot failed" >&2; exit 1; }
# Xvfb has no window manager: unmanaged windows map at once instead of
# waiting for one.
if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
fi
# Wine looks for its own fonts (Marlett for the title buttons, Tahoma, MS
# Sans Serif) in the prefix's Fonts folder; without them every face falls
# back to a system font and the title buttons show letters. The fonts of
# fonts-wine go there when the prefix is made, and into an older prefix that
# lacks them.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mapfile -t wine_fonts < <(dpkg -L fonts-wine 2>/dev/null | grep -Ei '\.(ttf|fon)$' || true)
[ "${#wine_fonts[@]}" -gt 0 ] || { echo "wine-prefix: fonts-wine is not installed (scripts/setup.sh)" >&2; exit 1; }
added=0
mkdir -p "$fonts"
for font in "${wine_fonts[@]}"; do
  if [ -f "$font" ] && [ ! -e "$fonts/$(basename "$font")" ]; then
    cp "$font" "$fonts/"
    added=$((added + 1))
  fi
done
# Each Wine process reads the folder when it starts: nothing to restart.
[ "$added" -eq 0 ] || echo "wine-prefix: $added fonts of fonts-wine put into the prefix"
