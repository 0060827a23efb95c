#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; only what is missing.
# The desktop backend needs GTK 3, WebKitGTK, SDL2 and a CJK font; its tests an X server (Xvfb)
# and X clients that look at it (xdotool, xclip, ImageMagick, xprop and xmessage from x11-utils);
# the desktops they run on besides the bare X server: a window manager (openbox) and a Wayland
# compositor (weston, with Xwayland for X programs; its headless backend is a display without a
# seat).
# libclang-rt-dev holds clang's libFuzzer and sanitizer runtimes, which clang itself only
# recommends (and recommendations are not installed here). clang-format checks the formatting;
# dpkg-dev (with build-essential) gives CPack's Debian package its dependencies (dpkg-shlibdeps),
# for which CPack looks at each file with `file`.
# Its camera uses GStreamer (v4l2src from plugins-good; videotestsrc, videoconvert and appsink from
# plugins-base); the camera benchmark compares with gst-launch-1.0 (tools) showing in an
# ximagesink (gstreamer1.0-x).
# The test kit's C# sample is an NUnit 2.6 project run by nunit-console under Mono.
set -euo pipefail
packages=(
    build-essential cmake pkg-config clang libclang-rt-dev clang-format file
    libgtest-dev libgmock-dev libbenchmark-dev
    libplist-dev nlohmann-json3-dev libssl-dev openssl libxxhash-dev
    libopencore-amrnb-dev
    libpng-dev libjpeg62-turbo-dev libexif-dev libvips-dev
    espeak-ng sox libsox-fmt-all valgrind hyperfine python3
    iproute2
    mono-mcs mono-runtime
    nunit-console libnunit-cil-dev
    libgtk-3-dev libx11-dev libwebkit2gtk-4.1-dev libsdl2-dev fonts-wqy-microhei
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-x
    xvfb xauth xdotool x11-utils imagemagick xclip
    openbox weston xwayland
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
