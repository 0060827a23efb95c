#!/usr/bin/env bash
# The main loop while the embedded browser's page is shown: CPU time (user + system) of GameHost
# and every process it started (WebKit's), from `web-open` to two seconds after the page finished
# loading, against a bare WebKitGTK program (bench/webkit_peer.c, built here) loading the same
# page in a window of the same size, measured the same way in the same run, in turns. The two
# seconds hold the browser's progress line fading out after the load (0.6 s, then 0.6 s): a loop
# that spun while anything animates would show there (about 550 ms of CPU per page it did).
#
# The bound (GameHost at most 1.2 times the peer, medians) is on the first page of a run (cold:
# WebKit's processes start), against the peer built to load WebKit's library at its first address
# as GameHost loads its web module at the first page (its start-up stays free of WebKit: see
# run_desktop_bench.sh). Printed beside it, not bound: the same page against the peer linked with
# WebKit at start (its loading, about 75 ms here, falls before the peer's window and inside
# GameHost's), and a second page in the same browser (warm), where the peer's few milliseconds
# leave no room for the browser's own bar, title and page channel.
#   bench/run_web_rest_bench.sh [BUILD_DIR] [RUNS]
# Exit status 1 when the bound is missed, 2 when something could not be run.
set -euo pipefail
build=${1:-build}
runs=${2:-7}
bound=1.2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi
host="$build/GameHost.app/GameHost"
[ -x "$host" ] || { echo "run_web_rest_bench.sh: no $host: build GameHost first" >&2; exit 2; }
peer="$build/bench/webkit_peer"
late="$build/bench/webkit_peer_late"
mkdir -p "$build/bench"
# shellcheck disable=SC2046
cc -O2 -o "$peer" "$(dirname "$0")/webkit_peer.c" $(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2046
cc -O2 -DPEER_LOADS_WEBKIT_LATE -o "$late" "$(dirname "$0")/webkit_peer.c" \
    $(pkg-config --cflags webkit2gtk-4.1) $(pkg-config --libs gtk+-3.0) -ldl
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

# CPU time (user + system) of a process and all its descendants, in milliseconds: its own, that
# of the children it already waited for, and that of those still running.
tree_cpu_ms() {
    local total=0 stat child
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    # After "pid (comm) " comes field 3: with the pid in front, field N is ${N - 1}.
    stat=${stat##*) }
    set -- "$1" $stat
    total=$(((${13} + ${14} + ${15} + ${16}) * 1000 / $(getconf CLK_TCK)))
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        total=$((total + $(tree_cpu_ms "$child")))
    done
    echo "$total"
}

# The program under measure: started with start_program, its output read by await, its input
# written to "$to"; ended by end_program. (Through FIFOs: a coproc's variables are unset when
# the one before is reaped, which may be after the next one started.)
start_program() {
    rm -f "$work/in" "$work/out"
    mkfifo "$work/in" "$work/out"
    "$@" <"$work/in" >"$work/out" 2>&1 &
    pid=$!
    exec {to}>"$work/in" {from}<"$work/out"
}

end_program() {
    echo "quit" >&"$to"
    wait "$pid" || true
    exec {to}>&- {from}<&-
}

# Reads the program's output until a line contains $1.
await() {
    local line
    while IFS= read -r -t 30 -u "$from" line; do
        case "$line" in *"$1"*) return 0 ;; esac
    done
    echo "run_web_rest_bench.sh: no \"$1\"" >&2
    exit 2
}

# One page: the CPU ms from sending `$1` to two seconds after a line with `$2`.
page() {
    local cpu
    cpu=$(tree_cpu_ms "$pid")
    echo "$1" >&"$to"
    await "$2"
    sleep 2
    echo $(($(tree_cpu_ms "$pid") - cpu))
}

host_run() {
    rm -rf "$work/home" && mkdir -p "$work/home"
    start_program env TALVOR_HOME="$work/home" TALVOR_WEB_TIMING=1 "$host" --desktop --interactive
    await "type help"
    echo "splash-wait" >&"$to"
    echo "echo ready" >&"$to"
    await "ready"
    for name in one two; do
        url="http://127.0.0.1:$port/$name.html"
        page "web-open $url" "desktop: web page loaded \"$url\"" >>"$work/host-$name.txt"
    done
    end_program
}

# $1: the program, $2: the name its figures go under.
peer_run() {
    start_program "$1"
    await "ready"
    for name in one two; do
        url="http://127.0.0.1:$port/$name.html"
        page "$url" "loaded $url" >>"$work/$2-$name.txt"
    done
    end_program
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

host_run  # warm the file cache
peer_run "$peer" peer
peer_run "$late" late
rm -f "$work"/*-one.txt "$work"/*-two.txt
for _ in $(seq "$runs"); do
    host_run
    peer_run "$peer" peer
    peer_run "$late" late
done
printf 'runs: %s, load average: %s\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"

# $1: page (one, two), $2: the peer's figures, $3: what is compared, $4: "bound" or why not.
# Prints the comparison; fails when the bound applies and is missed.
compare() {
    local h p ratio
    h=$(median <"$work/host-$1.txt")
    p=$(median <"$work/$2-$1.txt")
    ratio=$(awk -v h="$h" -v p="$p" 'BEGIN { printf "%.2f", (p > 0) ? h / p : 99 }')
    printf '%s: GameHost %4.0f ms CPU, peer %4.0f ms CPU (medians): %sx' "$3" "$h" "$p" "$ratio"
    if [ "$4" != bound ]; then
        printf ' (not bound: %s)\n' "$4"
        return 0
    fi
    if awk -v r="$ratio" -v b="$bound" 'BEGIN { exit !(r <= b) }'; then
        printf ', bound <= %sx: met\n' "$bound"
    else
        printf ', bound <= %sx: missed\n' "$bound"
        return 1
    fi
}

met=yes
compare one late "cold page, web-open to 2 s after loaded, peer loads WebKit at its first address" \
    bound || met=no
compare one peer "cold page, the same, peer linked with WebKit at start" \
    "WebKit's loading lies before the peer's window"
compare two peer "warm page, second in the same browser, peer linked with WebKit" \
    "the browser's own bar and page channel"
[ "$met" = yes ] || exit 1
