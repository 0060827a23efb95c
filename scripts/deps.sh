#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; only what is missing.
# The desktop backend needs GTK 3, WebKitGTK, SDL2 and a CJK font; its tests an X server (Xvfb)
# and X clients that look at it (xdotool, xclip, ImageMagick, xprop and xmessage from x11-utils).
# libclang-rt-dev holds clang's libFuzzer and sanitizer runtimes, which clang itself only
# recommends (and recommendations are not installed here).
set -euo pipefail
packages=(
    build-essential cmake pkg-config clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev nlohmann-json3-dev libssl-dev openssl libxxhash-dev
    libopencore-amrnb-dev
    libpng-dev libjpeg62-turbo-dev libexif-dev libvips-dev
    espeak-ng sox libsox-fmt-all valgrind hyperfine python3
    iproute2
    mono-mcs mono-runtime
    libgtk-3-dev libwebkit2gtk-4.1-dev libsdl2-dev fonts-wqy-microhei
    xvfb xauth xdotool imagemagick xclip x11-utils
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
