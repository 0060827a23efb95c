#!/usr/bin/env bash
# The host pump when nothing is due: one TalvorIOS_Host_Pump headless and on the desktop (median
# of nine repetitions). The desktop part runs under its own virtual X server unless a display is
# set.
#   bench/run_host_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench="$build/bench/host_bench"
TALVOR_BACKEND=headless "$bench" --benchmark_filter=IdlePump
desktop=(env TALVOR_BACKEND=desktop SDL_AUDIODRIVER=disk "$bench" --benchmark_filter=IdlePump)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${desktop[@]}"
else
    "${desktop[@]}"
fi
