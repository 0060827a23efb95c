#!/usr/bin/env bash
# Avatar pick benchmark: our pick of a 4032 x 3024 photo (centred square, both avatar files)
# against libvips's vips_thumbnail making the 256 x 256 file alone, same run, same photo; the
# peak heap of our pick; the PSNR of our 256 x 256 file against a Lanczos-3 reference made by
# libvips from the full-resolution crop.
#
#   bench/run_avatar_bench.sh [BUILD_DIR] [RUNS]     (default: build, 15)
#
# The photo and both outputs live on a memory file system when there is one
# (/dev/shm), so that the disk's flush time does not hide the work being compared. Exits non-zero
# when a goal is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-15}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

cmake -S "$root" -B "$build" -DTALVOR_BENCH=ON >/dev/null
cmake --build "$build" --target avatar_bench -j2 >/dev/null

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work="$(mktemp -d "$base/talvor-avatar-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home"
"$build/bench/avatar_bench" make-photo "$work/photo.jpg"
TALVOR_HOME="$work/home" TALVOR_MAIN_BUNDLE="$root/app" "$build/bench/avatar_bench" \
    "$work/photo.jpg" "$runs"
