#!/usr/bin/env bash
# Long runs of GameHost's console game that must hold their memory (bench/soak.py draws the
# commands, samples and checks): 100,000 commands headless, then 5,000 on the desktop backend
# under a virtual X server of its own, with pages served from 127.0.0.1 and the dialogs clicked
# with xdotool. Either count can be scaled down, and 0 leaves that run out.
#   bench/soak.sh [BUILD_DIR] [HEADLESS_COMMANDS] [DESKTOP_COMMANDS] [SEED]
# Bounds: headless, after the first 10,000 commands the resident memory grows by at most 2 MiB and
# the descriptors and threads not at all; desktop, after the first fifth of the commands GameHost's
# and its WebKit processes' memory together grows by at most 20 MiB, GameHost's descriptors not at
# all, and no WebKit process is left once GameHost ended. Exit status 1 when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
headless=${2:-100000}
desktop=${3:-5000}
seed=${4:-19}
host="$build/GameHost.app/GameHost"
[ -x "$host" ] || { echo "soak: no $host (build the GameHost target)" >&2; exit 2; }
status=0

if [ "$headless" -gt 0 ]; then
    echo "== headless: $headless commands, seed $seed"
    python3 bench/soak.py --host "$host" --commands "$headless" --seed "$seed" \
        --warmup $((headless < 10000 ? headless / 10 : 10000)) --rss-bound-mib 2 || status=1
fi

if [ "$desktop" -gt 0 ]; then
    for tool in xvfb-run xdotool; do
        command -v "$tool" >/dev/null || { echo "soak: $tool is not installed" >&2; exit 2; }
    done
    work=$(mktemp -d)
    server=
    trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
    # Three small pages; one talks to the game through the channel the browser gives it.
    words=$(printf 'Some words on the page. %.0s' $(seq 40))
    for name in one two; do
        printf '<!DOCTYPE html><html><head><title>Page %s</title></head><body><h1>Page %s</h1><p>%s</p></body></html>\n' \
            "$name" "$name" "$words" >"$work/$name.html"
    done
    cat >"$work/talk.html" <<'EOF'
<!DOCTYPE html><html><head><title>Talk</title></head><body><p>Talking.</p>
<script>if (window.talvor) talvor.postMessage("hello from " + document.title);</script>
</body></html>
EOF
    port=$((20000 + RANDOM % 20000))
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    echo "== desktop: $desktop commands, seed $seed, pages from 127.0.0.1:$port"
    xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/soak.py --desktop --host "$host" \
        --commands "$desktop" --seed "$seed" --port "$port" --warmup $((desktop / 5)) \
        --rss-bound-mib 20 || status=1
fi
exit "$status"
