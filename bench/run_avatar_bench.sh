#!/usr/bin/env bash
# Avatar pick benchmark: our pick (both avatar files) against libvips making the 256 x 256 file
# alone, same run, same photo, same crop, for three cases: the centred square of a 4032 x 3024
# photo, a 300-pixel crop of a 12000 x 9000 (108-megapixel) photo, and that photo's centred
# square. Each case reports the medians and their ratio (goal <= 1.0 x libvips), the peak heap of
# one pick (goal <= 8 MiB) and the PSNR of our 256 x 256 file against a Lanczos-3 reduction of the
# full-resolution crop (goal >= 30 dB).
#
#   bench/run_avatar_bench.sh [BUILD_DIR] [RUNS]     (default: build, 15)
#
# Every case runs twice: with the photos and the app home on the real file system of the build
# folder (where writing the files costs what it costs on disk), and on /dev/shm (the work alone).
# Exits non-zero when any goal is missed in any run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-15}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

cmake -S "$root" -B "$build" -DTALVOR_BENCH=ON >/dev/null
cmake --build "$build" --target avatar_bench -j2 >/dev/null
bench="$build/bench/avatar_bench"

places=("$build")
[ -d /dev/shm ] && [ -w /dev/shm ] && places+=(/dev/shm)
works=()
trap 'rm -rf "${works[@]}"' EXIT

status=0
for place in "${places[@]}"; do
    work="$(mktemp -d "$place/talvor-avatar-XXXXXX")"
    works+=("$work")
    mkdir -m 700 "$work/home"
    "$bench" make-photo "$work/photo.jpg"
    "$bench" make-photo "$work/b108.jpg" 12000 9000
    for case in "photo.jpg" "b108.jpg 100 100 300" "b108.jpg"; do
        set -- $case
        photo="$1"
        shift
        echo "== on $(df --output=fstype "$work" | tail -1) ($place): $photo ${*:+crop $*}"
        crop=()
        [ $# -eq 3 ] && crop=("$@")
        if ! TALVOR_HOME="$work/home" TALVOR_MAIN_BUNDLE="$root/app" \
            "$bench" "$work/$photo" "$runs" "${crop[@]}"; then
            status=1
        fi
        echo
    done
    rm -rf "$work"
done
[ $status -eq 0 ] && echo "avatar benchmark: every goal met" || echo "avatar benchmark: GOAL MISSED"
exit $status
