#!/usr/bin/env bash
# Fresh machine to green suite: packages, then configure, build and run every test through CTest,
# once in the release build (build/), once under address and undefined-behaviour sanitizers
# (build-asan/), the tests that cross threads (label "threads") once more under the thread
# sanitizer (build-tsan/), and the fuzz targets built with clang and libFuzzer and run once over
# their corpora (build-fuzz-replay/). `scripts/test.sh --quick` skips all but the first pass.
# Every build treats warnings as errors (-DTALVOR_WERROR=ON), and every C and C++ file must be as
# clang-format makes it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# Each pass reports its wall time and the processor time of everything it ran (user + system):
# on a busy machine the second tells what the pass costs.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
pass_start=$SECONDS
pass_cpu=0
pass_done() {
    times >"$cpu_file"  # in this shell: the second line is the children's user and system time
    local cpu
    cpu=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] }
                         printf "%d", n }' "$cpu_file")
    echo "test.sh: $1 pass (build and tests) took $((SECONDS - pass_start)) s, $((cpu - pass_cpu)) s of processor time"
    pass_start=$SECONDS
    pass_cpu=$cpu
}

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror ||
    { echo "test.sh: run clang-format -i on the files above" >&2; exit 1; }

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
pass_done release

if [ "${1:-}" != "--quick" ]; then
    # The desktop cases run in real time under a virtual display; they ran in the release pass,
    # and once is enough for them: the sanitizers watch the same code here through the headless
    # cases, so the sanitizer builds leave the desktop test program out.
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_SANITIZE=ON \
        -DTALVOR_DESKTOP_TESTS=OFF -DTALVOR_WERROR=ON
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir build-asan -LE desktop --output-on-failure -j "$jobs"
    pass_done address-sanitizer

    # ThreadSanitizer needs its shadow memory at fixed places; on kernels that randomise mappings
    # with more bits (vm.mmap_rnd_bits above 28, as on recent distributions) a sanitized program
    # can die at start with "FATAL: ThreadSanitizer: unexpected memory mapping". Address-space
    # randomisation is therefore switched off for this pass (setarch -R; every child inherits
    # it: the build's test discovery, ctest, the tests and the GameHost runs they start).
    norandom=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        norandom=(setarch "$(uname -m)" -R)
    else
        echo "test.sh: cannot switch off address randomisation; the thread sanitizer may refuse to start" >&2
    fi
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_TSAN=ON \
        -DTALVOR_DESKTOP_TESTS=OFF -DTALVOR_WERROR=ON
    "${norandom[@]}" cmake --build build-tsan -j "$jobs"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        "${norandom[@]}" ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs"
    pass_done thread-sanitizer

    # The fuzz build as docs/fuzzing.md gives it (clang, every project file instrumented, libFuzzer
    # linked into the targets, the address and undefined-behaviour sanitizers, -O1), so
    # that it cannot break unseen; only the targets and what they need. libFuzzer runs each corpus
    # file once; the targets must leave nothing in the temporary folder.
    fuzz_targets=(json plist reserve audio image url abi)
    CC=clang CXX=clang++ cmake -S . -B build-fuzz-replay -DTALVOR_FUZZ=ON -DTALVOR_SANITIZE=ON \
        -DTALVOR_WERROR=ON
    cmake --build build-fuzz-replay -j "$jobs" --target "${fuzz_targets[@]/%/_fuzz}"
    fuzz_tmp=$(mktemp -d)
    for t in "${fuzz_targets[@]}"; do
        TMPDIR=$fuzz_tmp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "build-fuzz-replay/fuzz/${t}_fuzz" fuzz/corpus/"$t"/*
    done
    rmdir "$fuzz_tmp" || { echo "test.sh: a fuzz target left files in $fuzz_tmp" >&2; exit 1; }
    pass_done fuzz-replay
fi
