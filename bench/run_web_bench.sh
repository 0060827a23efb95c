#!/usr/bin/env bash
# The embedded browser on the desktop: `web-open` of a page served from 127.0.0.1 to the first
# time WebKit draws it after it committed (the backend's "desktop: web page drawn ... at MS ms"
# line, written when TALVOR_WEB_TIMING=1). Cold: the first page of a GameHost run, when WebKit
# starts its web and network processes; warm: a second page in the same browser. Wall time, and
# CPU time (user + system) of GameHost and every process it started (WebKit's). Runs under its
# own virtual X server unless a display is set.
#   bench/run_web_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi
host="$build/GameHost.app/GameHost"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/site"
words=$(printf 'Some words on the page. %.0s' $(seq 40))
for name in one two; do
    printf '<!DOCTYPE html><html><head><title>Page %s</title></head><body><h1>Page %s</h1><p>%s</p></body></html>\n' \
        "$name" "$name" "$words" >"$work/site/$name.html"
done
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

now_ms() { date +%s%3N; }

# CPU time (user + system) of a process and all its descendants, in milliseconds: its own, that
# of the children it already waited for, and that of those still running.
tree_cpu_ms() {
    local total=0 stat child
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    # What follows "pid (comm) " starts with field 3 (state): field N is ${N - 1} after the pid
    # is put in front, so utime (14), stime (15), cutime (16) and cstime (17) are 13 to 16.
    stat=${stat##*) }
    set -- "$1" $stat
    total=$(((${13} + ${14} + ${15} + ${16}) * 1000 / $(getconf CLK_TCK)))
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        total=$((total + $(tree_cpu_ms "$child")))
    done
    echo "$total"
}

# Reads the host's output until a line contains $1; the line in $line.
await() {
    while IFS= read -r -t 30 -u "${HOST[0]}" line; do
        case "$line" in *"$1"*) return 0 ;; esac
    done
    echo "no \"$1\" from GameHost" >&2
    return 1
}

# One page: "<wall ms> <CPU ms>" from its web-open to its first drawing.
open_page() {
    local start cpu at
    cpu=$(tree_cpu_ms "$HOST_PID")
    start=$(now_ms)
    echo "web-open http://127.0.0.1:$port/$1.html" >&"${HOST[1]}"
    await "desktop: web page drawn \"http://127.0.0.1:$port/$1.html\""
    at=${line##* at }
    at=${at% ms}
    echo "$(awk -v a="$at" -v s="$start" 'BEGIN { printf "%.1f", a - s }') $(($(tree_cpu_ms "$HOST_PID") - cpu))"
}

one_run() {
    rm -rf "$work/home" && mkdir -p "$work/home"
    coproc HOST { exec env TALVOR_HOME="$work/home" TALVOR_WEB_TIMING=1 "$host" --desktop --interactive 2>&1; }
    await "type help"
    echo "splash-wait" >&"${HOST[1]}"
    echo "echo ready" >&"${HOST[1]}"
    await "ready"
    open_page one >>"$work/cold.txt"
    open_page two >>"$work/warm.txt"
    echo "quit" >&"${HOST[1]}"
    wait "$HOST_PID" || true
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/cold.txt"
: >"$work/warm.txt"
one_run  # warm the file cache
: >"$work/cold.txt"
: >"$work/warm.txt"
for _ in $(seq "$runs"); do one_run; done
printf 'runs: %s, load average: %s\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
for kind in cold warm; do
    printf '%s: web-open to first drawing: median %7.1f ms wall (min %.1f, max %.1f), %6.1f ms CPU\n' "$kind" \
        "$(cut -d' ' -f1 "$work/$kind.txt" | median)" \
        "$(cut -d' ' -f1 "$work/$kind.txt" | sort -n | head -1)" \
        "$(cut -d' ' -f1 "$work/$kind.txt" | sort -n | tail -1)" \
        "$(cut -d' ' -f2 "$work/$kind.txt" | median)"
done
