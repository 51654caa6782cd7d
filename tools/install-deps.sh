#!/usr/bin/env bash
# Installs what the build, the tests and the main job need on Debian 12 (as root).
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3 git
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libharfbuzz-dev libfreetype-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libmpg123-dev libvorbis-dev nlohmann-json3-dev
  unicode-data fonts-dejavu-core fonts-noto-core fonts-droid-fallback
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
