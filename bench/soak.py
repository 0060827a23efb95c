#!/usr/bin/env python3
"""A long run of GameHost's console game: commands of every family drawn with a fixed seed, fed
to `GameHost --interactive` in scenes (a dialog and its tap, a page and its close, a recording and
its stop), with the process's resident memory, open descriptors and threads sampled every 1,000
commands. Headless by default; --desktop runs the desktop backend (under the X server of DISPLAY),
loads pages from a server on 127.0.0.1, and clicks the dialogs with xdotool. The memory then counts
GameHost and every WebKit process under it. Exits 1 when a bound is missed.

bench/soak.sh runs both; see docs/testing.md, "Soak".
"""
import argparse
import json
import os
import queue
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

MARK = "soak-mark"


def tiny_png(path, width, height):
    """A small opaque RGB PNG (stripes), written without any library."""
    rows = b"".join(b"\0" + bytes(v for x in range(width)
                                   for v in (x * 37 % 256, y * 53 % 256, (x + y) * 11 % 256))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                     8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def alert(title):
    """xdotool's pattern for the window of an alert titled `title`."""
    return "^" + re.escape(title) + "$"


def quote(text):
    return "'" + text + "'"


class Scenes:
    """Draws scenes (a few commands of one family that leave nothing open) from every family."""

    def __init__(self, rng, desktop, picture, port):
        self.rng = rng
        self.desktop = desktop
        self.picture = picture
        self.port = port
        self.ids = 0  # request and evaluation ids the page channel hands out, in order
        self.recorded = False
        self.mic_asked = False
        self.photo_asked = False
        families = [self.channel, self.device, self.network, self.picture_family, self.shell,
                    self.system, self.ui, self.voice, self.web]
        self.families = families

    def draw(self):
        return self.rng.choice(self.families)()

    def word(self):
        return self.rng.choice(["hello", "世界", "a b c", "", "long" * 40, "%25", "\\\"q\\\""])

    def role(self):
        r = self.rng
        return quote(json.dumps({"RoleID": r.randrange(1, 10**6), "RoleName": r.choice(["Aria", "名"]),
                                 "RoleLevel": r.randrange(1, 99), "ZoneID": r.randrange(1, 9),
                                 "ZoneName": "East"}, ensure_ascii=False))

    def channel(self):
        r = self.rng
        return r.choice([
            lambda: ["init"],
            lambda: ["login", "logout"],
            lambda: ["pay " + quote(json.dumps({"RoleID": 1001, "ZoneID": 3, "ProductDesc": "60 gems"}))
                     + f" order-{r.randrange(10**9)} gems.60 {r.choice(['6', '0.99', '648'])}"],
            lambda: ["reserve " + quote(json.dumps({"y_type": r.choice(["y_isBindPhone",
                                                                       "y_onBindPhone"])}))],
            lambda: ["reserve " + quote('{"type":"showUserCenter"}')],
            lambda: [r.choice(["create-role", "enter-zone", "level-up", "login-role",
                               "logout-role"]) + " " + self.role()],
            lambda: ["game-community " + quote(self.word()), "facebook-active login"],
            lambda: [r.choice(["channel-id", "agent-id", "init-url", "init-data",
                               "alias-path-map", "encrypt-key", "outlog"])],
        ])()

    def device(self):
        r = self.rng
        return r.choice([
            lambda: ["device-id", "version"],
            lambda: ["clipboard-set " + quote(self.word()), "clipboard-get"],
            lambda: ["safe-area", "safe-area2", "home-height"],
            lambda: [f"rotate {r.randrange(1, 5)}", "safe-area2", "rotate 1"],
            lambda: ["device-model " + quote(r.choice(["iPhone X", "iPhone SE", "iPad Air",
                                                       "iPhone 14"]))],
        ])()

    def network(self):
        r = self.rng
        return r.choice([
            lambda: ["network-set " + r.choice(["wifi", "cellular", "none"])],
            lambda: ["network-watch"],
            lambda: ["network-set wifi", "network-check"],
        ])()

    def picture_family(self):
        r = self.rng
        if self.desktop:
            # The desktop's picker and prompts are dialogs of their own: the album only, once
            # the photo permission was given (the first scene clicks it).
            if not self.photo_asked:
                self.photo_asked = True
                return ["photo-request",
                        ("click", "Would Like to Access Your Photos$", 1, 2, "photo-result")]
            return r.choice([lambda: ["photo-purview"],
                             lambda: ["add-to-photo " + quote(self.picture)]])()
        scenes = [
            lambda: ["pick-photo", "picker-choose " + quote(self.picture)],
            lambda: ["pick-camera", f"picker-choose {quote(self.picture)} 2 2 20 20"],
            lambda: ["pick-photo", "picker-cancel"],
            lambda: ["photo-purview"],
            lambda: ["add-to-photo " + quote(self.picture)],
            lambda: ["album-fail on", "add-to-photo " + quote(self.picture), "album-fail off"],
            lambda: ["add-to-photo /nonexistent/x.png"],
        ]
        if not self.photo_asked:
            self.photo_asked = True
            return ["photo-request", "photo-answer allow"]
        return r.choice(scenes + [lambda: ["photo-request"]])()

    def shell(self):
        return ["echo " + quote(self.word())]

    def system(self):
        r = self.rng
        return r.choice([
            lambda: ["background", "foreground"],
            lambda: ["memory-warning"],
            lambda: ["open-url publishersdk://login?x=1"],
            lambda: ["execute-header"],
        ])()

    def ui(self):
        r = self.rng
        title = r.choice(["Daily reward", "Leave the match?", "更新"])
        if r.random() < 0.5:
            first = ["dialog-message " + quote(title) + " " + quote(self.word()) + " Collect"]
            answer = (("click", alert(title), 0, 1, "message-button") if self.desktop
                      else "tap Collect")
        else:
            first = ["dialog-confirm " + quote(title) + " " + quote(self.word()) + " Leave Stay"]
            index = r.randrange(2)
            answer = (("click", alert(title), index, 2, "cancel" if index == 0 else "confirm")
                      if self.desktop else "tap " + ("Stay" if index == 0 else "Leave"))
        scenes = [lambda: first + [answer], lambda: ["screen"], lambda: ["splash-delete"]]
        if not self.desktop:
            update = {"ApkUrl": "https://dl.example.com/2.0.ipa", "forceUpdate": False,
                      "Msg": json.dumps({"title": "Update", "desc": "2.0", "determine": "Get",
                                         "cancel": "Later"})}
            scenes.append(lambda: ["update " + quote(json.dumps(update)), "tap Later"])
        return r.choice(scenes)()

    def voice(self):
        r = self.rng
        if not self.mic_asked:
            self.mic_asked = True
            if self.desktop:
                return ["record-start", ("click", "Would Like to Access the Microphone$", 1, 2, None),
                        "sleep 200", "record-start", "sleep 400", "record-stop"]
            # One recording with sound in it: what "play" plays from here on.
            return ["record-start", "mic-permission grant", "record-start", "sleep 400",
                    "record-stop"]
        return r.choice([
            # Long enough for a frame: a message of none cannot be played back.
            lambda: ["record-start", "sleep 30", "record-stop"],
            lambda: ["play", "play-stop"],
            lambda: ["play", "play", "play-stop"],
        ])()

    def web(self):
        r = self.rng
        if self.desktop:
            site = f"http://127.0.0.1:{self.port}"
            page = f"{site}/{r.choice(['one', 'two'])}.html"
            return r.choice([
                # The talking page says when it loaded.
                lambda: [f"web-open {site}/talk.html", ("await", "<- web-message"),
                         "web-eval document.title", ("await", "<- web-eval"),
                         r.choice(["web-close-game", "web-close"])],
                lambda: [f"web-open {page}", "sleep 300", "web-eval document.title",
                         ("await", "<- web-eval"), "web-close-game"],
                # Closed while it loads.
                lambda: [f"web-open {page}", "web-state", "web-close-game"],
            ])()
        scenes = [
            lambda: self.page_scene(),
            lambda: ["web-open2 https://example.com/help 1", "system-browser-done"],
            lambda: ["web-open2 https://example.com/news 0"],
            lambda: ["web-state"],
        ]
        return r.choice(scenes)()

    def page_scene(self):
        r = self.rng
        lines = ["web-open https://example.com/" + r.choice(["news", "中文", "a?b=1"]),
                 "web-started", "web-progress 0.5", "web-finished " + quote("Page")]
        if r.random() < 0.5:
            lines += ["web-post " + quote(self.word())]
        if r.random() < 0.5:
            self.ids += 1
            lines += ["web-request login '[1,\"x\"]'", f"web-answer {self.ids} ok '{{\"ok\":true}}'"]
        if r.random() < 0.5:
            self.ids += 1
            lines += ["web-eval document.title", "web-eval-result '\"Page\"'"]
        if r.random() < 0.3:
            lines += ["web-click https://example.com/next new-window", "web-started",
                      "web-finished", "web-swipe"]
        lines += [r.choice(["web-close", "web-close-game"])]
        return lines


def tree(pid):
    """pid and every process below it."""
    out = [pid]
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    out += tree(int(child))
    except OSError:
        pass
    return out


def status(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


class Host:
    def __init__(self, argv, env):
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.problems = []
        self.counts = {}
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            line = raw.replace("game> ", "").rstrip("\n")
            if re.match(r"^(error:|usage:|unknown command|wait: timed out|cannot)", line):
                self.problems.append(line)
            m = re.match(r"^<- ([\w-]+)\(", line)
            if m:
                self.counts[m.group(1)] = self.counts.get(m.group(1), 0) + 1
            self.lines.put(line)
        self.lines.put(None)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def await_line(self, needle, timeout=30):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                raise SystemExit(f"soak: no {needle!r} from GameHost within {timeout} s")
            if line is None:
                raise SystemExit(f"soak: GameHost ended while waiting for {needle!r}")
            if needle in line:
                return line

    def drain(self):
        while True:
            try:
                if self.lines.get_nowait() is None:
                    return
            except queue.Empty:
                return


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10).stdout


def click_dialog(pattern, index, count):
    """Clicks button `index` of `count` of the dialog whose title matches `pattern` (buttons share
    the bottom edge in order), as a person would with the pointer."""
    end = time.monotonic() + 10
    while True:
        ids = xdotool("search", "--onlyvisible", "--name", pattern).split()
        if ids:
            break
        if time.monotonic() > end:
            raise SystemExit(f"soak: no dialog {pattern!r} on the display")
        time.sleep(0.02)
    geometry = dict(line.split("=", 1) for line in
                    xdotool("getwindowgeometry", "--shell", ids[0]).split() if "=" in line)
    x, y = int(geometry["X"]), int(geometry["Y"])
    w, h = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
    # Away first: a move with --sync to where the pointer already is waits for ever.
    xdotool("mousemove", "0", "0")
    xdotool("mousemove", "--sync", str(x + w * (2 * index + 1) // (2 * count)), str(y + h - 16),
            "click", "1")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--commands", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=19)
    ap.add_argument("--warmup", type=int, default=10000)
    ap.add_argument("--every", type=int, default=1000)
    ap.add_argument("--desktop", action="store_true")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--rss-bound-mib", type=float, default=2.0)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="talvor-soak-")
    try:
        return run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, work):
    picture = os.path.join(work, "picture.png")
    tiny_png(picture, 48, 32)
    env = dict(os.environ, TALVOR_HOME=os.path.join(work, "home"))
    env.pop("TALVOR_MAIN_BUNDLE", None)
    argv = [args.host, "--interactive"]
    if args.desktop:
        argv.insert(1, "--desktop")
        # A desktop of its own: the album and the toolkit's settings go to the work folder, the
        # sound to SDL's disk driver.
        env.update(HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"), SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILEIN="/dev/null", SDL_DISKAUDIOFILE="/dev/null")
    else:
        env["TALVOR_BACKEND"] = "headless"
    host = Host(argv, env)
    try:
        return drive(args, host, picture)
    finally:
        # Whatever happened to the driver, no GameHost (and so no WebKit of it) stays behind.
        if host.proc.poll() is None:
            host.proc.kill()
            host.proc.wait()


def drive(args, host, picture):
    host.await_line("type help")
    host.send("splash-wait 20000")
    host.send("network-set wifi")

    scenes = Scenes(random.Random(args.seed), args.desktop, picture, args.port)
    samples = []
    webkit = set()
    sent = 0
    next_mark = 0

    def sample():
        pids = tree(host.proc.pid) if args.desktop else [host.proc.pid]
        for p in pids[1:]:
            if comm(p).startswith("WebKit"):
                webkit.add(p)
        rss = sum(status(p, "VmRSS") for p in pids)
        # A save or a pick under way on a worker holds a descriptor (and a playback a thread) for
        # a moment: the fewest of a few reads is what the process keeps.
        fds, threads = 1 << 30, 1 << 30
        for _ in range(5):
            fds = min(fds, len(os.listdir(f"/proc/{host.proc.pid}/fd")))
            threads = min(threads, status(host.proc.pid, "Threads"))
            time.sleep(0.01)
        samples.append((sent, rss, fds, threads, len(pids) - 1))
        print(f"{sent:>8} {rss / 1024:>10.1f} {fds:>5} {threads:>8} {len(pids) - 1:>9}",
              flush=True)

    print(f"{'commands':>8} {'RSS (MiB)':>10} {'fds':>5} {'threads':>8} {'children':>9}")
    started = time.monotonic()
    while True:
        if sent >= next_mark or sent >= args.commands:
            host.send(f"echo {MARK} {sent}")
            host.await_line(f"{MARK} {sent}", timeout=120)
            sample()
            next_mark += args.every
            if sent >= args.commands:
                break
        for step in scenes.draw():
            if isinstance(step, str):
                host.send(step)
                sent += 1
            elif step[0] == "await":
                host.await_line(step[1])
            else:
                _, pattern, index, count, expect = step
                click_dialog(pattern, index, count)
                if expect:
                    host.await_line("<- " + expect)
    took = time.monotonic() - started
    host.send("quit")
    status_code = host.proc.wait(timeout=60)
    host.drain()
    # WebKit's processes end when they notice GameHost went: a bounded wait for that.
    for _ in range(100):
        left = [p for p in webkit if comm(p).startswith("WebKit")]
        if not left:
            break
        time.sleep(0.1)

    print(f"commands: {sent} in {took:.0f} s; GameHost exit status {status_code}; "
          f"callbacks: {sum(host.counts.values())}")
    print("  " + ", ".join(f"{k} {v}" for k, v in sorted(host.counts.items())))
    if host.problems:
        print(f"commands refused: {len(host.problems)}, first: {host.problems[:3]}")
    base = next((s for s in samples if s[0] >= args.warmup), samples[0])
    end = samples[-1]
    first = samples[0]
    print(f"start:        RSS {first[1] / 1024:.1f} MiB, {first[2]} fds, {first[3]} threads")
    print(f"after warm-up ({base[0]}): RSS {base[1] / 1024:.1f} MiB, {base[2]} fds, "
          f"{base[3]} threads")
    print(f"end ({end[0]}):  RSS {end[1] / 1024:.1f} MiB, {end[2]} fds, {end[3]} threads")
    growth = (end[1] - base[1]) / 1024
    failures = []
    if growth > args.rss_bound_mib:
        failures.append(f"RSS grew {growth:.1f} MiB after warm-up (bound {args.rss_bound_mib})")
    if end[2] > base[2]:
        failures.append(f"descriptors grew from {base[2]} to {end[2]}")
    if end[3] > base[3] and not args.desktop:
        failures.append(f"threads grew from {base[3]} to {end[3]}")
    if left:
        failures.append(f"WebKit processes left after the run: {sorted(left)}")
    if status_code not in (0, 1):
        failures.append(f"GameHost ended with status {status_code}")
    for f in failures:
        print("soak: bound missed: " + f)
    print("soak: " + ("FAILED" if failures else "bounds held"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
