#!/usr/bin/env bash
# Saves the current X screen (the Xvfb of a test run) as a PNG.
# Usage: DISPLAY=:99 tests/support/screenshot.sh out.png
set -euo pipefail
out=${1:?usage: screenshot.sh out.png}
: "${DISPLAY:?no X display}"
xwd -root -silent | convert xwd:- "png:$out"
