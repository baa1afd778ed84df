#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests, demonstrates and
# benchmarks with, then checks that every command the scripts call is there.
# Idempotent and quiet: apt runs only when a package is missing.
set -euo pipefail
# wine puts wine, wineboot, wineserver and regsvr32 on PATH (wine64 alone
# leaves no wine command); wine64-tools holds wineg++, winegcc, wrc and
# winebuild, which --no-install-recommends would otherwise leave out; fonts-wine
# gives Wine the dialog and symbol fonts (Tahoma, Marlett) that Windows has;
# git lists the files the style check reads; openssl makes the tests' TLS
# certificates.
packages=(
  cmake ninja-build g++ pkg-config curl ca-certificates
  libcurl4-openssl-dev libssl-dev libtinyxml-dev libgtest-dev libbenchmark-dev
  wine wine64 wine64-tools libwine-dev fonts-wine
  xvfb xauth x11-apps x11-utils imagemagick
  clang-format git openssl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Each command the scripts and tests call, with the package that brings it.
commands=(
  cmake:cmake ninja:ninja-build g++:g++ pkg-config:pkg-config curl:curl
  wine:wine wineboot:wine wineserver:wine regsvr32:wine
  wineg++:wine64-tools winegcc:wine64-tools wrc:wine64-tools winebuild:wine64-tools
  xvfb-run:xvfb xauth:xauth xwd:x11-apps xwininfo:x11-utils convert:imagemagick
  clang-format:clang-format git:git openssl:openssl
)
for entry in "${commands[@]}"; do
  command -v "${entry%%:*}" >/dev/null 2>&1 ||
    { echo "setup: '${entry%%:*}' is not on PATH; install the Debian package ${entry#*:}" >&2; exit 1; }
done
