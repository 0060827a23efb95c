#!/usr/bin/env bash
# Voice conversion benchmark: instructions per frame of CafToAmr and AmrToWave against the raw
# opencore-amr loops (callgrind, same run, same speech), their peak heap, wall time, and
# talvor-voice encode against sox end to end on 60 s and 600 s of speech.
#
#   bench/run_voice_bench.sh [BUILD_DIR]        (default: build)
#
# Exits non-zero when a bound is missed:
#   CafToAmr  <= 1.01 x raw encoder instructions per frame
#   AmrToWave <= 1.03 x raw decoder instructions per frame
#   peak heap <= input + output + 64 KiB
#   talvor-voice encode <= 0.95 x sox wall time (60 s and 600 s)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
work="$build/bench/voice-data"
mkdir -p "$work"

cmake -S "$root" -B "$build" -DTALVOR_BENCH=ON >/dev/null
cmake --build "$build" --target voice_bench talvor-voice -j2 >/dev/null
bench="$build/bench/voice_bench"
tool="$build/tools/talvor-voice"

# --- 60 s and 600 s of speech, 8 kHz mono s16le ----------------------------------------------
if [ ! -s "$work/speech60.raw" ]; then
    text="Voice messages are short recordings that players send to each other during a game.
The recorder captures eight thousand samples every second, and the converter packs every twenty
milliseconds of speech into one frame of thirty two octets. A minute of talk fits in less than
one hundred kilobytes, small enough to send over a slow network without a noticeable wait.
When the message arrives, the player decodes the frames again and plays them to the speaker."
    espeak-ng -v en -s 150 -w "$work/speech.wav" "$text"
    # Repeat the passage past a minute, then cut exactly 60 s.
    sox "$work/speech.wav" -r 8000 -c 1 -b 16 -e signed-integer -t raw "$work/speech60.raw" \
        repeat 10 trim 0 60
    for _ in $(seq 10); do cat "$work/speech60.raw"; done >"$work/speech600.raw"
fi

status=0
check() {  # check NAME VALUE BOUND  (value <= bound)
    if awk -v v="$2" -v b="$3" 'BEGIN { exit !(v <= b) }'; then
        printf '  %-44s %10s <= %-8s ok\n' "$1" "$2" "$3"
    else
        printf '  %-44s %10s <= %-8s MISSED\n' "$1" "$2" "$3"
        status=1
    fi
}

# --- Instructions per frame under callgrind ----------------------------------------------------
echo "== Instructions per frame (valgrind --tool=callgrind, 60 s of speech)"
once="$(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$bench" --once "$work/speech60.raw" 2>/dev/null)"
echo "$once" | sed 's/^/  /'
frames="$(echo "$once" | sed -n 's/.*raw_encode=\([0-9]*\).*/\1/p')"
dframes="$(echo "$once" | sed -n 's/.*amr_to_wave=\([0-9]*\).*/\1/p')"
inclusive() {  # inclusive instruction count of the function whose name starts with $1
    callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" 2>/dev/null |
        awk -v f="$1" '!found && index($0, ":" f) && index($0, "[") { gsub(",", "", $1); print $1; found = 1 }'
}
raw_enc="$(inclusive 'voice_raw_encode')"
ours_enc="$(inclusive 'CafToAmr(')"
raw_dec="$(inclusive 'voice_raw_decode')"
ours_dec="$(inclusive 'AmrToWave(')"
per() { awk -v a="$1" -v n="$2" 'BEGIN { printf "%.0f", a / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
printf '  %-20s %12s instr/frame\n' "raw encoder" "$(per "$raw_enc" "$frames")" \
    "CafToAmr" "$(per "$ours_enc" "$frames")" "raw decoder" "$(per "$raw_dec" "$dframes")" \
    "AmrToWave" "$(per "$ours_dec" "$dframes")"
check "CafToAmr / raw encoder (instr/frame)" "$(ratio "$ours_enc" "$raw_enc")" 1.01
check "AmrToWave / raw decoder (instr/frame)" "$(ratio "$ours_dec" "$raw_dec")" 1.03

echo "== Peak heap (input + output + 64 KiB)"
while read -r _ name input output extra; do
    input="${input#input=}"; output="${output#output=}"; extra="${extra#extra_heap=}"
    check "$name peak (input + extra heap), octets" "$((input + extra))" "$((input + output + 65536))"
done < <(echo "$once" | grep '^peak ')

# --- Wall time of the conversions (Google Benchmark) -------------------------------------------
echo "== Wall time per conversion (Google Benchmark, 60 s of speech)"
"$bench" "$work/speech60.raw" --benchmark_min_time=1 2>/dev/null | grep -E '^BM_' | sed 's/^/  /'

# --- End to end against sox ----------------------------------------------------------------------
median_ms() {  # median wall time in ms of 7 runs of the command
    local times=()
    "$@" >/dev/null 2>&1  # warm-up
    for _ in 1 2 3 4 5 6 7; do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}
# The same comparison in instructions, which a busy machine does not disturb.
echo "== End to end in instructions, 60 s of speech (callgrind, whole process)"
collected() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
ours_ir="$(collected "$tool" encode "$work/speech60.raw" "$work/ours60.amr")"
sox_ir="$(collected sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$work/speech60.raw" -C 7 "$work/sox60.amr-nb")"
printf '  talvor-voice %s, sox %s instructions: ratio %s\n' "$ours_ir" "$sox_ir" "$(ratio "$ours_ir" "$sox_ir")"

for seconds in 60 600; do
    in="$work/speech$seconds.raw"
    echo "== End to end, $seconds s of speech: talvor-voice encode vs sox -C 7 (median of 7)"
    if command -v hyperfine >/dev/null; then
        hyperfine -N --warmup 1 --runs 7 --export-json "$work/e2e$seconds.json" \
            "$tool encode $in $work/ours$seconds.amr" \
            "sox -t raw -r 8000 -e signed-integer -b 16 -c 1 $in -C 7 $work/sox$seconds.amr-nb" \
            >/dev/null 2>&1
        read -r ours sox ours_cpu sox_cpu < <(python3 -c "import json,sys
r=json.load(open(sys.argv[1]))['results']
print(*(x['median']*1000 for x in r), *((x['user']+x['system'])*1000 for x in r))" "$work/e2e$seconds.json")
        printf '  CPU time (user + system, mean): talvor-voice %.1f ms, sox %.1f ms, ratio %s\n' \
            "$ours_cpu" "$sox_cpu" "$(ratio "$ours_cpu" "$sox_cpu")"
    else
        ours="$(median_ms "$tool" encode "$in" "$work/ours$seconds.amr")"
        sox="$(median_ms sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$in" -C 7 "$work/sox$seconds.amr-nb")"
    fi
    printf '  wall time (median): talvor-voice %.1f ms, sox %.1f ms\n' "$ours" "$sox"
    check "talvor-voice / sox wall time ($seconds s)" "$(ratio "$ours" "$sox")" 0.95
done
exit $status
