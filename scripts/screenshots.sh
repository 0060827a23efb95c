#!/usr/bin/env bash
# Makes docs/desktop.md's pictures in docs/: the launch splash, a confirmation dialog, the
# in-app browser on a local page, the image picker's crop step and the camera window (GStreamer's
# colour bars as the camera), each taken from GameHost
# --desktop on a virtual X server of its own, with a private home, Pictures folder and web server,
# so that the pictures are the same on every machine.
#
#   scripts/screenshots.sh [BUILD_DIR]     # default: build (built with the desktop backend)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
host="$build/GameHost.app/GameHost"
out=$(pwd)/docs
[ -x "$host" ] || { echo "screenshots.sh: no $host: build first (scripts/test.sh --quick)" >&2; exit 1; }
[ -e "$build/GameHost.app/Frameworks/libTalvorDesktop.so" ] ||
    { echo "screenshots.sh: $build has no desktop backend (scripts/deps.sh, then build)" >&2; exit 1; }
for tool in xvfb-run xdotool import convert python3; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done

# Everything below runs on the virtual display.
if [ -z "${TALVOR_SCREENSHOTS_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env TALVOR_SCREENSHOTS_DISPLAY=1 "$0" "$build"
fi

work=$(mktemp -d)
# shellcheck source=scripts/console-game.sh
source scripts/console-game.sh

# A person of our own: home, XDG folders, a Pictures folder with one photo in it.
person="$work/person"
mkdir -p "$person/.config" "$person/Pictures" "$work/home" "$work/site" "$out"
echo 'XDG_PICTURES_DIR="$HOME/Pictures"' >"$person/.config/user-dirs.dirs"
convert -seed 11 -size 1200x800 plasma:orange-purple -blur 0x2 "$person/Pictures/sunset.jpg"
export HOME="$person" XDG_CONFIG_HOME="$person/.config" XDG_DATA_HOME="$person/.local/share" \
    XDG_CACHE_HOME="$person/.cache" GSETTINGS_BACKEND=memory TALVOR_HOME="$work/home"
unset TALVOR_MAIN_BUNDLE

cat >"$work/site/news.html" <<'EOF'
<!doctype html>
<html><head><meta charset="utf-8"><title>Patch notes 2.4</title>
<meta name="viewport" content="width=device-width">
<style>body{font-family:sans-serif;margin:16px;color:#222}h1{font-size:22px}
li{margin:6px 0}a{color:#0a66d8}</style></head>
<body><h1>Patch notes 2.4 · 更新公告</h1>
<p>The spring season starts on Friday. What changed:</p>
<ul><li>Two new maps: <b>Harbour</b> and <b>Old Mill</b>.</li>
<li>Voice messages are clearer on slow networks.</li>
<li>Guild chat keeps the last 200 messages.</li></ul>
<p><a href="mailto:support@example.com">Write to support</a></p></body></html>
EOF
start_site


screenshot() {
    local seen
    seen=$(count "= screenshot")
    send "screenshot $1"
    await_line "= screenshot" "$seen"
}
await_window() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "no window \"$1\" in time"
}
# The part of the display that holds these windows (by title pattern), as a PNG.
shoot_windows() {
    local target=$1 x0=100000 y0=100000 x1=0 y1=0
    shift
    for title in "$@"; do
        local id X Y WIDTH HEIGHT
        id=$(xdotool search --onlyvisible --name "$title" | head -1)
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((X < x0)) && x0=$X
        ((Y < y0)) && y0=$Y
        ((X + WIDTH > x1)) && x1=$((X + WIDTH))
        ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
    done
    import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$target"
}

# The launch splash, as the game starts.
start_game
screenshot "$out/desktop-splash.png"
stop_game

# A confirmation dialog over the game's window.
start_game
send "splash-delete"
send "dialog-confirm 'Leave the match?' 'Your progress in this round is lost.' Leave Stay"
await_window '^Leave the match\?$'
sleep 0.5 # the splash's surface goes and the dialog draws
shoot_windows "$out/desktop-dialog.png" '^Talvor Demo$' '^Leave the match\?$'
stop_game

# The in-app browser on a page of the local server, after the progress line faded.
start_game
send "splash-delete"
send "web-open http://127.0.0.1:$port/news.html"
loaded=""
for _ in $(seq 100); do
    seen=$(count "= browser")
    send "web-state"
    await_line "= browser" "$seen"
    if grep -qF '= browser "Patch notes 2.4"' "$work/out"; then loaded=1; break; fi
    sleep 0.2
done
[ -n "$loaded" ] || fail "the page did not finish loading"
sleep 1.5 # the progress line fades out
screenshot "$out/desktop-browser.png"
stop_game

# The image picker's crop step, after the photo was chosen in the file chooser.
start_game
send "splash-delete"
send "pick-photo"
await_window '^Choose a picture$'
sleep 0.3
xdotool key ctrl+l
xdotool type --delay 5 sunset.jpg
xdotool key Return
await_window '^Crop the picture$'
sleep 0.3
shoot_windows "$out/desktop-crop.png" '^Crop the picture$'
xdotool key Escape
stop_game

# The camera window over the game's window, the colour bars as the camera, permission given before.
mkdir -p "$work/home/Library/Preferences"
cat >"$work/home/Library/Preferences/talvor.permissions.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Camera</key><true/></dict></plist>
EOF
export TALVOR_CAMERA_PIPELINE="videotestsrc pattern=smpte ! capsfilter caps=video/x-raw,width=640,height=480"
start_game
send "splash-delete"
send "pick-camera"
await_line "camera's preview shows its first frame"
sleep 0.3
shoot_windows "$out/desktop-camera.png" '^Talvor Demo$' '^Take a photo$'
xdotool key Escape
stop_game
unset TALVOR_CAMERA_PIPELINE

for picture in splash dialog browser crop camera; do
    echo "docs/desktop-$picture.png: $(identify -format '%wx%h' "$out/desktop-$picture.png")"
done
