#!/usr/bin/env bash
# Runs the test kit's NUnit sample in a throw-away app: the kit bundle with the avatar picture (and
# the launch splash) in a fresh temporary folder, a private home, published the way the platform
# reads them. NUnit runs on this thread (-nothread): the plugin's main thread is the one that
# attached first.
# usage: run_nunit.sh NUNIT_CONSOLE TESTS.dll BUNDLE PICTURE LIBRARY_DIR
set -euo pipefail
nunit=$1 tests=$2 bundle=$3 picture=$4 libraries=$5
root=$(mktemp -d "${TMPDIR:-/tmp}/talvor-nunit-XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -R "$bundle" "$root/Kit.app"
cp "$picture" "$root/Kit.app/avatar.jpg"
cp "$picture" "$root/Kit.app/splash_image_0.jpg"
mkdir -m 700 "$root/home"
export TALVOR_MAIN_BUNDLE=$root/Kit.app TALVOR_HOME=$root/home TALVOR_BACKEND=headless
# The dllmap names the libraries for the calls; the binding finds the plugin's data by the name
# libTalvorIOS.so, as a game finds it in the library search path.
export LD_LIBRARY_PATH=$libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# A sanitizer runtime that Mono needs first (sanitizer builds), for Mono alone.
preload=()
[ -z "${TALVOR_MONO_PRELOAD:-}" ] || preload=(env "LD_PRELOAD=$TALVOR_MONO_PRELOAD")
cd "$root"
"${preload[@]}" "$nunit" -nologo -nothread -noshadow -labels "$tests" -xml="$root/result.xml"
