#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with. Idempotent:
# apt runs only when something is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config curl
  libcurl4-openssl-dev libssl-dev libtinyxml-dev libgtest-dev
  wine64 libwine-dev xvfb xauth x11-apps imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
