#!/usr/bin/env bash
# Makes the README's Wayland pictures in docs/ (beside the X11 ones of screenshots.sh): the game's
# screen window, a dialog with a long title and the in-app browser, each as weston shows it (its
# title bars drawn by GTK itself), taken from the compositor's output on a desktop of its own
# (tests/desktop/xvfb.sh --session=wayland) with a private home and web server.
#
#   scripts/screenshots-wayland.sh [BUILD_DIR]     # default: build (with the desktop backend)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
host="$build/GameHost.app/GameHost"
out=$(pwd)/docs
[ -x "$host" ] || { echo "screenshots-wayland.sh: no $host: build first" >&2; exit 1; }
for tool in weston Xwayland xdotool import convert python3; do
    command -v "$tool" >/dev/null || { echo "screenshots-wayland.sh: $tool is missing" >&2; exit 1; }
done
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec tests/desktop/xvfb.sh --session=wayland "$0" "$build"
fi

work=$(mktemp -d)
# shellcheck source=scripts/console-game.sh
source scripts/console-game.sh

mkdir -p "$work/person/.config" "$work/home" "$work/site"
export HOME="$work/person" XDG_CONFIG_HOME="$work/person/.config" GSETTINGS_BACKEND=memory \
    TALVOR_HOME="$work/home"
unset TALVOR_MAIN_BUNDLE
cat >"$work/site/news.html" <<'EOF'
<!doctype html>
<html><head><meta charset="utf-8"><title>Patch notes 2.4</title>
<meta name="viewport" content="width=device-width">
<style>body{font-family:sans-serif;margin:16px;color:#222}h1{font-size:22px}
li{margin:6px 0}</style></head>
<body><h1>Patch notes 2.4 · 更新公告</h1>
<p>The spring season starts on Friday. What changed:</p>
<ul><li>Two new maps: <b>Harbour</b> and <b>Old Mill</b>.</li>
<li>Voice messages are clearer on slow networks.</li></ul></body></html>
EOF
start_site

# The compositor's output holds the game's windows on its plain background: the picture is the
# part that is not background. The pointer, which weston draws too, is left out by taking the
# part that two pictures with the pointer in opposite corners share.
output() { DISPLAY="$TALVOR_TEST_INPUT_DISPLAY" "$@"; }
shoot() {
    sleep 1 # the last frame drawn and shown
    local boxes=()
    for corner in "0 0" "1279 1023"; do
        # shellcheck disable=SC2086
        output xdotool mousemove $corner
        sleep 0.3
        output import -window root "$work/output.png"
        boxes+=("$(convert "$work/output.png" -fuzz 1% -trim -format '%X %Y %w %h' info:)")
    done
    local x0 y0 w0 h0 x1 y1 w1 h1
    read -r x0 y0 w0 h0 <<<"${boxes[0]}"
    read -r x1 y1 w1 h1 <<<"${boxes[1]}"
    x0=${x0#+} y0=${y0#+} x1=${x1#+} y1=${y1#+}
    local left=$((x0 > x1 ? x0 : x1)) top=$((y0 > y1 ? y0 : y1))
    local right=$((x0 + w0 < x1 + w1 ? x0 + w0 : x1 + w1))
    local bottom=$((y0 + h0 < y1 + h1 ? y0 + h0 : y1 + h1))
    convert "$work/output.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$1"
}

start_game
send "splash-delete"
send "echo Talvor Demo on Wayland"
shoot "$out/desktop-wayland-screen.png"
send "dialog-confirm 'Talvor Demo Would Like to Access Your Camera Now' 'Take a picture for your avatar, or choose one from your photos.' Allow 'Not now'"
shoot "$out/desktop-wayland-dialog.png"
stop_game

start_game
send "splash-delete"
send "web-open http://127.0.0.1:$port/news.html"
for _ in $(seq 200); do
    send "web-state"
    sleep 0.1
    grep -q '= browser "Patch notes 2.4"' "$work/out" && break
done
sleep 1.5 # the progress line fades
shoot "$out/desktop-wayland-browser.png"
stop_game
echo "screenshots-wayland.sh: wrote docs/desktop-wayland-{screen,dialog,browser}.png"
