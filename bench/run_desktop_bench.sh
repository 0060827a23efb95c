#!/usr/bin/env bash
# Start-up of the desktop backend: GameHost --desktop with an empty script, from the spawn of the
# process to the first painted frame of its screen window (the "desktop: screen window" log line,
# written once that frame is painted), and to the end of the run; headless start-to-end beside
# it. Runs under its own virtual X server unless a display is set.
#   bench/run_desktop_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi
host="$build/GameHost.app/GameHost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.txt"

now_us() { echo $(($(date +%s%N) / 1000)); }

# CPU time (user + system) the process has used so far, in microseconds.
cpu_us() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    stat=${stat##*) }
    set -- $stat
    echo $(((${12} + ${13}) * 1000000 / $(getconf CLK_TCK)))
}

# One run: "<first frame us> <end us> <CPU us at first frame>" ("-" when no frame was logged).
one_run() {
    local mode=$1 start frame=- cpu=- line fd pid
    rm -rf "$work/home" && mkdir -p "$work/home"
    start=$(now_us)
    if [ "$mode" = desktop ]; then
        exec {fd}< <(exec env TALVOR_HOME="$work/home" "$host" --desktop --script "$work/empty.txt" 2>&1)
    else
        exec {fd}< <(exec env TALVOR_HOME="$work/home" "$host" --script "$work/empty.txt" 2>&1)
    fi
    pid=$!
    while IFS= read -r -u "$fd" line; do
        case "$line" in *"desktop: screen window"*)
            frame=$(($(now_us) - start))
            cpu=$(cpu_us "$pid")
            ;;
        esac
    done
    exec {fd}<&-
    wait
    echo "$frame $(($(now_us) - start)) $cpu"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run desktop >/dev/null  # warm the file cache
for mode in desktop headless; do
    : >"$work/$mode.txt"
    for _ in $(seq "$runs"); do one_run "$mode" >>"$work/$mode.txt"; done
done
printf 'runs: %s each, load average: %s\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'desktop, start to first frame:  median %6.1f ms  (min %.1f, max %.1f)\n' \
    "$(cut -d' ' -f1 "$work/desktop.txt" | median | awk '{ print $1 / 1000 }')" \
    "$(cut -d' ' -f1 "$work/desktop.txt" | sort -n | head -1 | awk '{ print $1 / 1000 }')" \
    "$(cut -d' ' -f1 "$work/desktop.txt" | sort -n | tail -1 | awk '{ print $1 / 1000 }')"
printf 'desktop, CPU time to first frame: median %6.1f ms (user + system)\n' \
    "$(cut -d' ' -f3 "$work/desktop.txt" | median | awk '{ print $1 / 1000 }')"
printf 'desktop, start to exit:         median %6.1f ms\n' \
    "$(cut -d' ' -f2 "$work/desktop.txt" | median | awk '{ print $1 / 1000 }')"
printf 'headless, start to exit:        median %6.1f ms\n' \
    "$(cut -d' ' -f2 "$work/headless.txt" | median | awk '{ print $1 / 1000 }')"
