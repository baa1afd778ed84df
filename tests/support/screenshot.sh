#!/usr/bin/env bash
# Saves what is on the current X screen (the Xvfb of a test run) as a PNG.
# Usage: DISPLAY=:99 tests/support/screenshot.sh out.png
#
# The root window alone is not what a user sees: Wine draws pop-up menus and
# some dialogs in windows whose pixels a capture of the root leaves black.
# So every mapped top-level window is captured by its own id as well, and
# the pictures are laid over the root's in stacking order, lowest first.
set -euo pipefail
out=${1:?usage: screenshot.sh out.png}
: "${DISPLAY:?no X display}"
for tool in xwd xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xwd -root -silent >"$work/root.xwd"
layers=()
# xwininfo lists the root's children from the top of the stack down; the
# lowest is laid first.
ids=$(xwininfo -root -children | awk '$1 ~ /^0x[0-9a-f]+$/ { print $1 }' | tac)
for id in $ids; do
  info=$(xwininfo -id "$id" 2>/dev/null) || continue
  grep -q 'Map State: IsViewable' <<<"$info" || continue
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
  # xwd keeps only the part on the screen.
  [ "$x" -ge 0 ] || x=0
  [ "$y" -ge 0 ] || y=0
  xwd -id "$id" -silent >"$work/$id.xwd" 2>/dev/null || continue
  # A window's alpha channel, if it has one, means nothing on the screen.
  layers+=("(" "xwd:$work/$id.xwd" -alpha off ")" -geometry "+$x+$y" -composite)
done
convert "xwd:$work/root.xwd" "${layers[@]}" "png:$out"
