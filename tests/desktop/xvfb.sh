#!/bin/sh
# Runs one desktop test on a desktop of its own, inside a virtual X server. Exits 77 (CTest:
# skipped) when a tool the desktop tests use is not installed; scripts/deps.sh installs them all.
#
#   xvfb.sh [--session=x11|wm|wayland] PROGRAM [ARGS...]
#
#   x11      the bare X server, no window manager (the default)
#   wm       the X server under a real window manager (openbox), which places and stacks the
#            windows as it likes
#   wayland  a Wayland compositor (weston, with Xwayland for X programs) drawing into a window of
#            the X server: xdotool's pointer and keys reach the compositor through that server.
#            The test gets WAYLAND_DISPLAY, DISPLAY (Xwayland's) and TALVOR_TEST_INPUT_DISPLAY
#            (the outer server, where input goes).
#
# The program gets TALVOR_TEST_SESSION. Every server this script starts is ended when it ends.
#
# The server picks its own free display and tells it through a descriptor (-displayfd): two
# tests starting at once (ctest -j) cannot race for one number, as `xvfb-run -a`'s look-then-start
# can. Only local clients connect (no TCP). Without -noreset the server resets whenever its last
# client leaves, and a client connecting meanwhile is refused ("Can't open display"): a test's
# first window (xmessage in the host tests) then never came under load.
session=x11
case "$1" in
--session=*)
    session=${1#--session=}
    shift
    ;;
esac
tools="Xvfb xdotool xclip convert xprop xmessage xwininfo"
case "$session" in
x11) ;;
wm) tools="$tools openbox" ;;
wayland) tools="$tools weston" ;;
*)
    echo "xvfb.sh: unknown session $session (x11, wm or wayland)" >&2
    exit 2
    ;;
esac
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/talvor-xvfb.XXXXXX") || exit 1
xvfb=
helper=
finish() {
    for pid in $helper $xvfb; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap 'finish; exit 143' TERM INT HUP

# Polls (every 50 ms, at most 10 s) until the command succeeds; fails with the log when the
# process `$2` ended or time is up.
await() {
    what=$1 pid=$2 log=$3
    shift 3
    tries=0
    until "$@"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 200 ]; then
            echo "xvfb.sh: $what did not start:" >&2
            cat "$log" >&2
            finish
            exit 1
        fi
        sleep 0.05
        tries=$((tries + 1))
    done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
# The number is written once the server accepts clients.
await "the virtual X server" "$xvfb" "$dir/log" test -s "$dir/display"
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY TALVOR_TEST_SESSION="$session"

case "$session" in
wm)
    openbox --sm-disable >"$dir/wm.log" 2>&1 &
    helper=$!
    # A manager announces itself on the root window once it manages.
    await "the window manager" "$helper" "$dir/wm.log" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
    ;;
wayland)
    # A private runtime folder holds the compositor's socket; no panel, no animations, no
    # screen lock, no on-screen keyboard: what the tests look at is the programs' own windows.
    mkdir -m 0700 "$dir/runtime"
    cat >"$dir/weston.ini" <<EOF
[core]
idle-time=0
xwayland=true
[shell]
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
background-color=0xff303030
[input-method]
path=
EOF
    XDG_RUNTIME_DIR="$dir/runtime" weston --backend=x11-backend.so --socket=talvor-wayland \
        --width=1280 --height=1024 --config="$dir/weston.ini" --xwayland >"$dir/weston.log" 2>&1 &
    helper=$!
    await "the Wayland compositor" "$helper" "$dir/weston.log" \
        sh -c "test -S '$dir/runtime/talvor-wayland' && grep -q 'xserver listening on display' '$dir/weston.log'"
    # Input goes to the compositor's window in the outer server: the pointer rests over it, so
    # that keys reach it without a window manager giving it the focus.
    TALVOR_TEST_INPUT_DISPLAY=$DISPLAY
    xdotool mousemove 640 512
    DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" | head -n 1)
    export XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=talvor-wayland TALVOR_TEST_INPUT_DISPLAY
    ;;
esac

"$@"
status=$?
finish
exit "$status"
