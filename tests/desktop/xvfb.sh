#!/bin/sh
# Runs one desktop test under a virtual X server of its own. Exits 77 (CTest: skipped) when a tool
# the desktop tests use is not installed; scripts/deps.sh installs them all.
#
# The server picks its own free display and tells it through a descriptor (-displayfd): two
# tests starting at once (ctest -j) cannot race for one number, as `xvfb-run -a`'s look-then-start
# can. Only local clients connect (no TCP). Without -noreset the server resets whenever its last
# client leaves, and a client connecting meanwhile is refused ("Can't open display"): a test's
# first window (xmessage in the host tests) then never came under load.
for tool in Xvfb xdotool xclip convert xprop xmessage xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/talvor-xvfb.XXXXXX") || exit 1
xvfb=
finish() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap 'finish; exit 143' TERM INT HUP

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
# The number is written once the server accepts clients: at most 10 s.
tries=0
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "xvfb.sh: the virtual X server did not start:" >&2
        cat "$dir/log" >&2
        finish
        exit 1
    fi
    sleep 0.05
    tries=$((tries + 1))
done

DISPLAY=":$(head -n 1 "$dir/display")" "$@"
status=$?
finish
exit "$status"
