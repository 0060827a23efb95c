#!/usr/bin/env bash
# The host pump: one idle TalvorIOS_Host_Pump headless and on the desktop (median of nine
# repetitions), then the time from a click on a dialog's button to the game's callback with a
# 60 Hz loop. The desktop parts run under their own virtual X server unless a display is set.
#   bench/run_host_bench.sh [BUILD_DIR] [CLICKS]
set -euo pipefail
build=${1:-build}
clicks=${2:-15}
bench="$build/bench/host_bench"
TALVOR_BACKEND=headless "$bench" --benchmark_filter=IdlePump
desktop=(env TALVOR_BACKEND=desktop SDL_AUDIODRIVER=disk "$bench")
x=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    x=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
"${x[@]}" "${desktop[@]}" --benchmark_filter=IdlePump
"${x[@]}" "${desktop[@]}" --click "$clicks"
