#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; only what is missing.
set -euo pipefail
packages=(
    build-essential cmake pkg-config clang
    libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev nlohmann-json3-dev libssl-dev openssl libxxhash-dev
    libopencore-amrnb-dev
    espeak-ng sox libsox-fmt-all valgrind hyperfine
    iproute2
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
