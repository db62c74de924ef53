#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshot need, when missing; the
# Windows cross builds (MinGW-w64 for 64-bit and 32-bit, GoogleTest's sources) and both halves of
# Wine to run their tests, too. The 32-bit half (wine32) is a package of the i386 architecture, so
# that architecture is added first. Once wine32 is there, a plain "wine" starts the 32-bit loader;
# the 64-bit tests start /usr/lib/wine/wine64 by its full name (cmake/wine.cmake).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth libxcb-damage0-dev
  lintian  # checks the .deb (scripts/check-install.sh)
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine64 wine32:i386
  fonts-wine zlib1g-dev libz-mingw-w64-dev
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

added_architecture=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (for wine32)"
  $sudo dpkg --add-architecture i386
  added_architecture=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ $added_architecture -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
[ ${#missing[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
