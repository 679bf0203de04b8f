#!/usr/bin/env bash
# Installs the Debian packages TORVEK needs to build and test (as root, or through sudo).
set -euo pipefail
packages=(
  cmake ninja-build g++ g++-multilib
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-svg-dev nlohmann-json3-dev fonts-liberation
  clang-14 libclang-rt-14-dev
  xvfb xauth openbox pciutils xz-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
