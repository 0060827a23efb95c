#!/bin/sh
# Runs one desktop test under a virtual X server of its own. Exits 77 (CTest: skipped) when a tool
# the desktop tests use is not installed; scripts/deps.sh installs them all.
for tool in xvfb-run xauth xdotool xprop xclip convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
        exit 77
    fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
