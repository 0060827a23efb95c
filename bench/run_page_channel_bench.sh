#!/usr/bin/env bash
# The in-app browser's page channel on the desktop: GameHost --desktop --interactive opens a page
# served from 127.0.0.1 and the console game times its own callbacks (web-time-messages,
# web-time-eval): page -> game message latency (1,000 messages 2 ms apart, each carrying the
# page's clock), the throughput of a burst of 1,000 posted in one loop, and the game -> page ->
# game round trip of 1,000 evaluations one after another. Median and 99th percentile. Runs under
# its own virtual X server unless a display is set.
#   bench/run_page_channel_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi
host="$build/GameHost.app/GameHost"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/site" "$work/home"
printf '<!DOCTYPE html><html><head><title>Channel</title></head><body><p>Channel</p></body></html>\n' \
    >"$work/site/channel.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# Reads the host's output until a line contains $1; the line in $line.
await() {
    while IFS= read -r -t 120 -u "${HOST[0]}" line; do
        case "$line" in *"$1"*) return 0 ;; esac
    done
    echo "no \"$1\" from GameHost" >&2
    return 1
}

coproc HOST { exec env TALVOR_HOME="$work/home" "$host" --desktop --interactive 2>&1; }
await "type help"
echo "splash-wait" >&"${HOST[1]}"
echo "web-open http://127.0.0.1:$port/channel.html" >&"${HOST[1]}"
for _ in $(seq 200); do
    echo "web-state" >&"${HOST[1]}"
    await "= browser"
    case "$line" in *'"Channel"'*) break ;; esac
    sleep 0.1
done
# A first round to warm up, then the measured ones.
echo "web-time-eval 100" >&"${HOST[1]}"
await "= web-time-eval"
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "web-time-messages 1000 2" >&"${HOST[1]}"
await "= web-time-messages"
figures=${line#*= web-time-messages 1000 }
echo "page -> game message latency, 1000 posted 2 ms apart: ${figures% * messages/s}"
echo "web-time-messages 1000 0" >&"${HOST[1]}"
await "= web-time-messages"
echo "burst of 1000 posted in one loop: ${line#*= web-time-messages 1000 }"
echo "web-time-eval 1000" >&"${HOST[1]}"
await "= web-time-eval"
echo "game -> page -> game evaluate round trip, 1000 one after another: ${line#*= web-time-eval 1000 }"
echo "quit" >&"${HOST[1]}"
wait "$HOST_PID" || true
