#!/usr/bin/env bash
# Installs what the build, the tests and the main job need on Debian 12 (as root),
# and what the arm64 cross build and its emulated test run need.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3 git
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libharfbuzz-dev libfreetype-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libmpg123-dev libvorbis-dev nlohmann-json3-dev
  unicode-data fonts-dejavu-core fonts-noto-core fonts-droid-fallback
  g++-aarch64-linux-gnu qemu-user file
)

# The libraries the arm64 tests link against, as arm64 multiarch packages.
# nlohmann-json3-dev is header-only and serves every architecture as it is.
arm64_packages=(
  libgtest-dev libgmock-dev
  libharfbuzz-dev libfreetype-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libmpg123-dev libvorbis-dev
)
for p in "${arm64_packages[@]}"; do packages+=("$p:arm64"); done

# One query for every package keeps the check quick when all are present.
declare -A ok=()
while read -r name status; do
  [[ $status == "install ok installed" ]] && ok[$name]=1
done < <(dpkg-query -W -f='${binary:Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${ok[$p]:-} || -n ${ok[$p:$native]:-} ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
