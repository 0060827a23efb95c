#!/usr/bin/env bash
# Runs the test kit's C sample flow RUNS times, each in a fresh bundle and home, and checks that
# every run passed and printed the same transcript.
# usage: run_flow.sh build PROGRAM SAMPLE_DIR PICTURE RUNS
#        run_flow.sh installed BUILD SAMPLE_DIR PICTURE RUNS
#   installed: `cmake --install BUILD` into a temporary prefix, then the sample is compiled with
#   the installed headers and pkg-config alone, as a game's project would, and once more with
#   find_package(TalvorIOS) and TalvorIOS::Testing (that build runs once as well).
set -euo pipefail
mode=$1 what=$2 sample=$3 picture=$4 runs=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-kit-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ "$mode" = installed ]; then
    cmake --install "$what" --prefix "$work/prefix" >/dev/null
    export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
    # shellcheck disable=SC2046 # pkg-config's words are separate arguments
    cc -std=c11 -Wall -Wextra -Werror -pedantic "$sample/game_flow.c" -o "$work/game_flow" \
        $(pkg-config --cflags --libs talvor-ios-testing) \
        -Wl,-rpath,"$(pkg-config --variable=libdir talvor-ios-testing)"
    program=$work/game_flow
    mkdir "$work/cmake"
    cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(game_flow C)
find_package(TalvorIOS 1 REQUIRED)
add_executable(game_flow $sample/game_flow.c)
set_target_properties(game_flow PROPERTIES C_STANDARD 11 BUILD_RPATH $work/prefix/lib)
target_link_libraries(game_flow PRIVATE TalvorIOS::Testing)
CMAKE
    cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/cmake/build" >/dev/null
    second=$work/cmake/build/game_flow
else
    program=$what
fi

first=
for run in $(seq 1 "$runs"); do
    dir=$work/run-$run
    mkdir -p "$dir"
    cp -R "$sample/../kit-bundle" "$dir/Kit.app"
    cp "$picture" "$dir/Kit.app/splash_image_0.jpg"
    mkdir -m 700 "$dir/home"
    "$program" "$dir/Kit.app" "$dir/home" "$picture" >"$dir/transcript" 2>"$dir/log" || {
        cat "$dir/transcript" "$dir/log"
        echo "FAILED: run $run"
        exit 1
    }
    if [ -z "$first" ]; then
        first=$dir/transcript
        cat "$first"
    elif ! diff -u "$first" "$dir/transcript"; then
        echo "FAILED: run $run printed another transcript"
        exit 1
    fi
done
if [ -n "${second:-}" ]; then
    dir=$work/run-cmake
    mkdir -p "$dir"
    cp -R "$sample/../kit-bundle" "$dir/Kit.app"
    cp "$picture" "$dir/Kit.app/splash_image_0.jpg"
    mkdir -m 700 "$dir/home"
    "$second" "$dir/Kit.app" "$dir/home" "$picture" >"$dir/transcript" 2>"$dir/log" || {
        cat "$dir/log"; echo "FAILED: the find_package build"; exit 1; }
    diff -u "$first" "$dir/transcript" || { echo "FAILED: the find_package build differs"; exit 1; }
    echo "find_package(TalvorIOS) with TalvorIOS::Testing: the same transcript"
fi
echo "$runs runs, one transcript"
