#!/usr/bin/env bash
# Runs a Winelib program (name.exe.so) in the build tree's prefix.
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
