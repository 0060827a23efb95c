#!/usr/bin/env bash
# Start-up of the desktop backend against the least a GTK 3 program does to show the same screen
# (bench/gtk_peer.c, built here: a 390 x 844 window painted once, then exit, GDK's OpenGL off as
# in the desktop backend). GameHost --desktop --script on an empty script and the peer run in
# turns on one virtual X server, and each run's CPU time (user + system, the process and what it
# waited for) and wall time are taken from spawn to exit. The ratio is taken pair by pair and its
# median must be at most the bound. Beside them, in the same turns and not bound: the same
# GameHost run headless (the game and plugin without a screen), the peer with GDK's OpenGL probe
# left on, as a plain GTK program runs, and a C++ program that only starts and exits
# (bench/process_floor.cpp). What the headless run costs beyond that program is printed against
# what the bound leaves for everything GameHost does beyond a bare GTK window.
#   bench/run_desktop_bench.sh [BUILD_DIR] [PAIRS]
# Exit status 1 when the bound is missed, 2 when something could not be run.
set -euo pipefail
build=${1:-build}
pairs=${2:-15}
bound=1.15
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$pairs"
fi
host="$build/GameHost.app/GameHost"
[ -x "$host" ] || { echo "run_desktop_bench.sh: no $host: build GameHost first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.txt"
peer="$build/bench/gtk_peer"
floor="$build/bench/process_floor"
mkdir -p "$build/bench"
# shellcheck disable=SC2046
cc -O2 -o "$peer" "$(dirname "$0")/gtk_peer.c" $(pkg-config --cflags --libs gtk+-3.0)
c++ -O2 -o "$floor" "$(dirname "$0")/process_floor.cpp"

python3 - "$host" "$peer" "$floor" "$work" "$pairs" "$bound" <<'PY'
import os, statistics, subprocess, sys, time

host, peer, floor, work = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
pairs, bound = int(sys.argv[5]), float(sys.argv[6])
home = os.path.join(work, "home")
commands = {
    "desktop": [host, "--desktop", "--script", os.path.join(work, "empty.txt")],
    "peer": [peer],
    "headless": [host, "--script", os.path.join(work, "empty.txt")],
    "peer-gl": [peer, "--gl"],
    "floor": [floor],
}

def run(name):
    """CPU seconds (user + system, with the children it waited for) and wall seconds of one run."""
    subprocess.run(["rm", "-rf", home], check=True)
    os.makedirs(home)
    env = dict(os.environ, TALVOR_HOME=home)
    start = time.monotonic()
    child = subprocess.Popen(commands[name], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"run_desktop_bench.sh: {' '.join(commands[name])} exited with {child.returncode}")
    return usage.ru_utime + usage.ru_stime, wall

for name in commands:  # warm the file cache
    run(name)
seen = {name: [] for name in commands}
ratios = []
ratios_gl = []
for _ in range(pairs):
    for name in commands:
        seen[name].append(run(name))
    ratios.append(seen["desktop"][-1][0] / seen["peer"][-1][0])
    ratios_gl.append(seen["desktop"][-1][0] / seen["peer-gl"][-1][0])

def ms(values):
    return f"median {statistics.median(values) * 1000:6.1f} ms (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})"

with open("/proc/loadavg") as f:
    load = " ".join(f.read().split()[:3])
print(f"pairs: {pairs}, load average: {load}")
for name, label in (("desktop", "GameHost --desktop --script (empty)"),
                    ("peer", "bare GTK 3 peer (gtk_peer.c)"),
                    ("headless", "GameHost --script (empty, headless)"),
                    ("peer-gl", "the peer, GDK's OpenGL probe on"),
                    ("floor", "C++ start and exit (process_floor)")):
    print(f"{label:38} CPU {ms([c for c, _ in seen[name]])}")
    print(f"{'':38} wall {ms([w for _, w in seen[name]])}")
print(f"CPU time ratio desktop / peer with OpenGL probe, median of pairs: {statistics.median(ratios_gl):.2f}x (not bound)")
def median_cpu(name):
    return statistics.median(c for c, _ in seen[name])
own = median_cpu("headless") - median_cpu("floor")
allowance = (bound - 1) * median_cpu("peer")
print(f"GameHost's own start (headless beyond the C++ floor): {own * 1000:.1f} ms; "
      f"the bound leaves {allowance * 1000:.1f} ms for all GameHost does beyond a bare GTK window")
ratio = statistics.median(ratios)
verdict = "met" if ratio <= bound else "MISSED"
print(f"CPU time ratio desktop / peer, median of pairs: {ratio:.2f}x (min {min(ratios):.2f}, max {max(ratios):.2f}); bound {bound:.2f}x: {verdict}")
sys.exit(0 if ratio <= bound else 1)
PY
