#!/usr/bin/env bash
# The desktop camera with GStreamer's test source (TALVOR_CAMERA_PIPELINE): the time from
# pick-camera to the first preview frame drawn (the "camera's preview shows its first frame" log
# line), and the CPU time per second of preview, at 640 x 480 and 1280 x 720, 30 frames a second.
# Beside it, in the same run: gst-launch-1.0 showing the same source in a window
# (videotestsrc ! videoconvert ! ximagesink), the plain way to put a camera on an X screen.
# Runs under its own virtual X server unless a display is set.
#   bench/run_camera_bench.sh [BUILD_DIR] [SECONDS_OF_PREVIEW] [RUNS]
set -euo pipefail
build=${1:-build}
seconds=${2:-5}
runs=${3:-3}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$seconds" "$runs"
fi
host="$build/GameHost.app/GameHost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One GStreamer registry for every run: it is built once, not timed.
export XDG_CACHE_HOME="$work/cache"

now_us() { echo $(($(date +%s%N) / 1000)); }

# CPU time (user + system) the process has used so far, in microseconds.
cpu_us() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    stat=${stat##*) }
    set -- $stat
    echo $(((${12} + ${13}) * 1000000 / $(getconf CLK_TCK)))
}

source_of() { echo "videotestsrc ! capsfilter caps=video/x-raw,width=$1,height=$2,framerate=30/1"; }

# GameHost: "<pick-camera to first frame, us> <CPU us per second of preview>".
host_run() {
    local width=$1 height=$2 line start first cpu0 cpu1
    rm -rf "$work/home" && mkdir -p "$work/home/Library/Preferences"
    # The camera's permission decided before, as by an earlier run.
    cat >"$work/home/Library/Preferences/talvor.permissions.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Camera</key><true/></dict></plist>
EOF
    coproc HOST { exec env TALVOR_HOME="$work/home" TALVOR_CAMERA_PIPELINE="$(source_of "$width" "$height")" \
        "$host" --desktop --interactive 2>&1; }
    local pid=$HOST_PID
    while IFS= read -r -u "${HOST[0]}" line; do
        case "$line" in *"type help"*) break ;; esac
    done
    start=$(now_us)
    echo "pick-camera" >&"${HOST[1]}"
    first=-
    while IFS= read -r -t 30 -u "${HOST[0]}" line; do
        case "$line" in *"camera's preview shows its first frame"*)
            first=$(($(now_us) - start))
            break
            ;;
        esac
    done
    sleep 1  # past the start
    cpu0=$(cpu_us "$pid")
    sleep "$seconds"
    cpu1=$(cpu_us "$pid")
    echo "quit" >&"${HOST[1]}"
    wait "$pid" 2>/dev/null || true
    echo "$first $(((cpu1 - cpu0) / seconds))"
}

# gst-launch-1.0 into an ximagesink: "<CPU us per second>".
peer_run() {
    local width=$1 height=$2 cpu0 cpu1 pid
    # Word splitting on purpose: gst-launch-1.0 takes the description as separate arguments.
    gst-launch-1.0 -q $(source_of "$width" "$height") ! videoconvert ! ximagesink >/dev/null 2>&1 &
    pid=$!
    sleep 1
    cpu0=$(cpu_us "$pid")
    sleep "$seconds"
    cpu1=$(cpu_us "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(((cpu1 - cpu0) / seconds))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

host_run 320 240 >/dev/null  # builds the registry, warms the file cache
printf 'runs: %s, %s s of preview each, load average: %s\n' "$runs" "$seconds" "$(cut -d' ' -f1-3 /proc/loadavg)"
for size in 640x480 1280x720; do
    width=${size%x*}
    height=${size#*x}
    : >"$work/host.txt"
    : >"$work/peer.txt"
    for _ in $(seq "$runs"); do
        host_run "$width" "$height" >>"$work/host.txt"
        peer_run "$width" "$height" >>"$work/peer.txt"
    done
    first=$(cut -d' ' -f1 "$work/host.txt" | median)
    ours=$(cut -d' ' -f2 "$work/host.txt" | median)
    peer=$(median <"$work/peer.txt")
    printf '%s: pick-camera to first frame median %6.1f ms; CPU per second of preview: GameHost %5.1f ms, gst-launch-1.0 ximagesink %5.1f ms, ratio %.2f\n' \
        "$size" "$(awk -v v="$first" 'BEGIN { print v / 1000 }')" \
        "$(awk -v v="$ours" 'BEGIN { print v / 1000 }')" "$(awk -v v="$peer" 'BEGIN { print v / 1000 }')" \
        "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print (b > 0) ? a / b : 0 }')"
done
