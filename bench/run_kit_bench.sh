#!/usr/bin/env bash
# The test kit's bounds, measured on this machine (run by hand; not a test):
#  1. the C# sample flow (samples/testing-csharp/GameFlow.cs) 100 times, each a process of its own
#     with a fresh bundle and home, while two busy loops load the processors: every transcript must
#     be the same; the processor time of the flow, attach to detach, after Mono's start (bound: 100
#     ms);
#  2. an hour of virtual time with the splash and a network watcher running (bound: 10 ms).
# usage: bench/run_kit_bench.sh [BUILD] [RUNS]   (BUILD: a configured and built tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}") runs=${2:-100}
work=$(mktemp -d "${TMPDIR:-/tmp}/talvor-kit-bench-XXXXXX")
load=()
finish() {
    for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT

picture=$build/GameHost.app/splash_image_0.jpg
csharp=$build/tests/csharp
[ -f "$csharp/TalvorIOS.dll" ] || { echo "build $build first (tests/csharp/TalvorIOS.dll)"; exit 1; }
mcs -nologo -optimize+ -r:"$csharp/TalvorIOS.dll" -out:"$work/KitFlowBench.exe" \
    bench/kit_flow_bench.cs samples/testing-csharp/GameFlow.cs samples/testing-csharp/ProfileGame.cs
cp "$csharp/TalvorIOS.dll" "$csharp/TalvorIOS.dll.config" "$work/"
export PKG_CONFIG_PATH=$build/build-pkgconfig
# shellcheck disable=SC2046 # pkg-config's words are separate arguments
cc -std=c11 -O2 bench/kit_hour.c -o "$work/kit_hour" $(pkg-config --cflags --libs talvor-ios-testing)
export LD_LIBRARY_PATH=$(dirname "$(find "$build/GameHost.app/Frameworks" -name 'libTalvorIOS.so.*' | head -1)")
export TALVOR_BACKEND=headless

app() {  # FOLDER: a fresh bundle with the avatar and the splash, and a home
    mkdir -p "$1"
    cp -R samples/kit-bundle "$1/Kit.app"
    cp "$picture" "$1/Kit.app/avatar.jpg"
    cp "$picture" "$1/Kit.app/splash_image_0.jpg"
    mkdir -m 700 "$1/home"
}

for _ in 1 2; do
    sh -c 'while :; do :; done' &
    load+=($!)
done
echo "load: two busy loops; $(uptime)"

first= cpu=()
for run in $(seq 1 "$runs"); do
    dir=$work/run-$run
    app "$dir"
    TALVOR_MAIN_BUNDLE=$dir/Kit.app TALVOR_HOME=$dir/home \
        mono "$work/KitFlowBench.exe" "$dir/Kit.app/avatar.jpg" >"$dir/transcript" 2>"$dir/log" || {
        cat "$dir/log"; echo "run $run failed"; exit 1; }
    cpu+=("$(sed -n 's/^cpu-ms //p' "$dir/log")")
    if [ -z "$first" ]; then
        first=$dir/transcript
    elif ! cmp -s "$first" "$dir/transcript"; then
        diff -u "$first" "$dir/transcript" | head -20
        echo "run $run: another transcript"
        exit 1
    fi
    [ "$run" = 1 ] || rm -rf "$dir"
done
echo "C# flow: $runs runs, one transcript ($(wc -l <"$first") lines)"
printf '%s\n' "${cpu[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    printf "C# flow, attach to detach, processor time after Mono started: min %.1f ms, median %.1f ms, max %.1f ms (bound 100 ms)\n",
        v[1], v[int((NR + 1) / 2)], v[NR] }'

for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
load=()
app "$work/hour"
"$work/kit_hour" "$work/hour/Kit.app" "$work/hour/home" 2>/dev/null 
