#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Idempotent: apt is skipped when everything is already present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config ccache clang libclang-rt-14-dev
  # framework (modules, juceaide and the CMake package)
  juce-modules-source
  # libraries that Debian's framework build leaves to the system
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev libfftw3-dev
  # Linux audio, windows and text
  libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libfontconfig1-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils qtractor
  # program tests and the panel's CPU measurement: a JACK server reached through
  # ALSA's JACK bridge, the state reader, and a window driver
  jackd2 libasound2-plugins python3 xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
