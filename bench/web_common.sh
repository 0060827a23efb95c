# Shared by the desktop browser's benchmarks (sourced): small pages served from 127.0.0.1, and
# the CPU time of a process tree. Needs $work (a temporary folder the caller removes); sets $port
# and $server (the server's pid, for the caller's trap to end).

# Serves $work/site/one.html and two.html on a random port from 20000.
start_site() {
    mkdir -p "$work/site"
    local words name
    words=$(printf 'Some words on the page. %.0s' $(seq 40))
    for name in one two; do
        printf '<!DOCTYPE html><html><head><title>Page %s</title></head><body><h1>Page %s</h1><p>%s</p></body></html>\n' \
            "$name" "$name" "$words" >"$work/site/$name.html"
    done
    serve_site
}

# Serves what $work/site holds on a random port from 20000; returns once it answers.
serve_site() {
    port=$((20000 + RANDOM % 20000))
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
}

# CPU time (user + system) of a process and all its descendants, in milliseconds: its own, that
# of the children it already waited for, and that of those still running.
tree_cpu_ms() {
    local total=0 stat child
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    # What follows "pid (comm) " starts with field 3 (state): field N is ${N - 1} after the pid
    # is put in front, so utime (14), stime (15), cutime (16) and cstime (17) are 13 to 16.
    stat=${stat##*) }
    set -- "$1" $stat
    total=$(((${13} + ${14} + ${15} + ${16}) * 1000 / $(getconf CLK_TCK)))
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        total=$((total + $(tree_cpu_ms "$child")))
    done
    echo "$total"
}
