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
floor="$build/bench/page_floor"
mkdir -p "$build/bench"
cc -O2 -o "$floor" "$(dirname "$0")/page_floor.c" $(pkg-config --cflags --libs webkit2gtk-4.1)
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/site" "$work/home"
printf '<!DOCTYPE html><html><head><title>Channel</title></head><body><p>Channel</p></body></html>\n' \
    >"$work/site/channel.html"
# shellcheck source=bench/web_common.sh
source "$(dirname "$0")/web_common.sh"
serve_site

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
messages=${line#*= web-time-messages 1000 }
echo "web-time-messages 1000 0" >&"${HOST[1]}"
await "= web-time-messages"
burst=${line#*= web-time-messages 1000 }
echo "web-time-eval 1000" >&"${HOST[1]}"
await "= web-time-eval"
evals=${line#*= web-time-eval 1000 }
echo "quit" >&"${HOST[1]}"
wait "$HOST_PID" || true

floorOut=$("$floor" "http://127.0.0.1:$port/channel.html" 1000 2>/dev/null)
floorMessages=$(grep '^= floor-messages' <<<"$floorOut"); floorMessages=${floorMessages#*= floor-messages 1000 }
floorBurst=$(grep '^= floor-burst' <<<"$floorOut"); floorBurst=${floorBurst#*= floor-burst 1000 }
floorEvals=$(grep '^= floor-eval' <<<"$floorOut"); floorEvals=${floorEvals#*= floor-eval 1000 }

# "median X ms ..." -> X; "... N messages/s" -> N.
median() { awk '{for (i = 1; i < NF; ++i) if ($i == "median") print $(i + 1)}' <<<"$1"; }
rate() { awk '{for (i = 2; i <= NF; ++i) if ($i == "messages/s") print $(i - 1)}' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "n/a"}'; }

echo "page -> game message latency, 1000 posted 2 ms apart: ${messages% * messages/s}"
echo "    floor: ${floorMessages% * messages/s}; ratio $(ratio "$(median "$messages")" "$(median "$floorMessages")")"
echo "burst of 1000 posted in one loop: $burst"
echo "    floor: $floorBurst; ratio $(ratio "$(rate "$floorBurst")" "$(rate "$burst")")"
echo "game -> page -> game evaluate round trip, 1000 one after another: $evals"
echo "    floor: $floorEvals; ratio $(ratio "$(median "$evals")" "$(median "$floorEvals")")"
