# Sourced by the screenshot scripts: GameHost --desktop --interactive driven through a pipe, what
# it prints read from a file, and a local web server. Needs $host (GameHost) and $work (a
# temporary folder); sets host_pid, server_pid and port. Removes $work and ends both at exit.

server_pid=""
host_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

send() { printf '%s\n' "$1" >&3; }
fail() {
    echo "$(basename "$0"): $1" >&2
    sed 's/^/  | /' "$work/out" >&2
    exit 1
}
count() { grep -cF -- "$1" "$work/out" || true; }
# Waits (at most 20 s) until the game printed `needle` more often than `seen` times.
await_line() {
    local needle=$1 seen=${2:-0}
    for _ in $(seq 400); do
        [ "$(count "$needle")" -gt "$seen" ] && return 0
        sleep 0.05
    done
    fail "no \"$needle\" from the game in time"
}

# Each picture gets a fresh game, so that its window shows only what led to the picture.
start_game() {
    rm -f "$work/in"
    mkfifo "$work/in"
    "$host" --desktop --interactive <"$work/in" >"$work/out" 2>&1 &
    host_pid=$!
    exec 3>"$work/in"
    await_line "type help"
}
stop_game() {
    send "quit"
    exec 3>&-
    wait "$host_pid" || true
    host_pid=""
}

# Serves $work/site from 127.0.0.1 on a free port; its number in $port.
start_site() {
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
    server_pid=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
        [ -n "$port" ] && return 0
        sleep 0.05
    done
    fail "the local web server did not start"
}
