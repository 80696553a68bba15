#!/usr/bin/env bash
# make bench-server: the leaderboard server under the load generator, on SQLite and on Redis
# with one and four server processes, beside redis-benchmark on the same Redis for the same
# commands; then the memory of a server under steady load over a long run.
#   bench/run.sh BUILD_DIR   (SECONDS_PER_RUN, SOAK_SECONDS, CONNECTIONS, PLAYERS set the sizes)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${SECONDS_PER_RUN:-15}
soak=${SOAK_SECONDS:-600}
connections=${CONNECTIONS:-32}
players=${PLAYERS:-100000}
server="$build/blockpuzzle-leaderboard"
load="$build/leaderboard_load"
work=$(mktemp -d "$build/bench-XXXXXX")
pids=()
cleanup() {
    # The servers are started in command substitutions: their ids are only in the pid files.
    for file in "$work"/*.pid; do [ -e "$file" ] && kill "$(cat "$file")" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

stop_server() { kill "$(cat "$work/$1.pid")"; rm -f "$work/$1.pid"; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts a server on the given store; prints its port.
start_server() {
    local store=$1 name=$2
    "$server" --listen 127.0.0.1:0 --store "$store" --threads "$connections" \
        --signups-per-minute 0 --writes-per-second 0 >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    echo $! >"$work/$name.pid"
    for _ in $(seq 100); do
        if grep -q listening "$work/$name.out"; then
            sed -E 's/.*:([0-9]+) .*/\1/' "$work/$name.out"
            return
        fi
        sleep 0.1
    done
    echo "bench: $name did not start" >&2
    cat "$work/$name.err" >&2
    exit 1
}

field() { sed -E "s/.* $1 ([0-9.]+).*/\1/" <<<"$2"; }

# Peak load with as many connections as workers, then half the peak rate for its latency,
# with the same players.
measure() {
    local label=$1 targets=$2 out peak half rps
    out=$("$load" --targets "$targets" --threads "$connections" --players "$players" \
        --seconds "$seconds" --half yes)
    peak=$(grep '^run' <<<"$out")
    half=$(grep '^half' <<<"$out")
    rps=$(field rps "$peak")
    printf '%-28s %10s %9s %9s   %12s %9s\n' "$label" "$rps" "$(field p50_ms "$peak")" \
        "$(field p99_ms "$peak")" "$(field p99_ms "$half")" "$(field errors "$peak")"
    echo "$rps" >"$work/$label.rps"
}

redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work/redis" --save "" \
    --appendonly yes --appendfsync always --daemonize no >"$work/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done

echo "leaderboard server: $connections keep-alive connections, $players players, ${seconds}s a run,"
echo "80 % score reports, 10 % own entry, 10 % top 100 (Redis with appendfsync always)"
echo
printf '%-28s %10s %9s %9s   %12s %9s\n' "configuration" "req/s" "p50 ms" "p99 ms" "p99 at half" "errors"
sqlite_port=$(start_server "sqlite:$work/scores.db" sqlite)
measure "sqlite, 1 server" "127.0.0.1:$sqlite_port"
stop_server "sqlite"

one=$(start_server "redis://127.0.0.1:$redis_port" redis1)
measure "redis, 1 server" "127.0.0.1:$one"
stop_server "redis1"
redis-cli -p "$redis_port" flushall >/dev/null

targets=""
for i in 1 2 3 4; do
    port=$(start_server "redis://127.0.0.1:$redis_port" "redis4-$i")
    targets="$targets${targets:+,}127.0.0.1:$port"
done
measure "redis, 4 servers" "$targets"
for i in 1 2 3 4; do stop_server "redis4-$i"; done

# The same commands straight to the same Redis: a score report is a ZADD GT, the own entry a
# ZREVRANK, the top page a ZREVRANGE of 100 with scores.
bench() { redis-benchmark -p "$redis_port" -c "$connections" -n 200000 -r "$players" --csv "$@" |
    tail -1 | tr -d '"' | cut -d, -f2,5,7; }
zadd=$(bench ZADD bench:scores GT __rand_int__ m:__rand_int__)
zrank=$(bench ZREVRANK bench:scores m:__rand_int__)
zrange=$(bench ZREVRANGE bench:scores 0 99 WITHSCORES)
echo
printf '%-28s %10s %9s %9s\n' "redis-benchmark" "req/s" "p50 ms" "p99 ms"
for pair in "ZADD GT:$zadd" "ZREVRANK:$zrank" "ZREVRANGE 0 99:$zrange"; do
    IFS=, read -r rps p50 p99 <<<"${pair#*:}"
    printf '%-28s %10.0f %9s %9s\n' "${pair%%:*}" "$rps" "$p50" "$p99"
done
mix=$(awk -v a="${zadd%%,*}" -v b="${zrank%%,*}" -v c="${zrange%%,*}" \
    'BEGIN{printf "%.0f", 1/(0.8/a + 0.1/b + 0.1/c)}')
printf '%-28s %10s\n' "the same mix" "$mix"
echo
for label in "redis, 1 server" "redis, 4 servers"; do
    awk -v s="$(cat "$work/$label.rps")" -v m="$mix" -v l="$label" \
        'BEGIN{printf "%-28s %.2f of redis-benchmark'"'"'s mix (goal: at least 0.33)\n", l, s/m}'
done

# Memory: both stores at half their peak for the whole soak, resident size sampled.
echo
echo "memory over ${soak}s at half the peak rate (resident set, MiB)"
rss() { awk '/VmRSS/{printf "%.1f", $2/1024}' "/proc/$1/status"; }
soak_one() {
    local label=$1 store=$2 name=$3 port pid
    port=$(start_server "$store" "$name")
    pid=$(cat "$work/$name.pid")
    "$load" --targets "127.0.0.1:$port" --threads "$connections" --players "$players" \
        --seconds "$soak" --rate "$(awk -v r="$(cat "$work/$label.rps")" 'BEGIN{printf "%d", r/2}')" \
        >"$work/$name.soak" &
    local loader=$! samples=""
    while kill -0 "$loader" 2>/dev/null; do
        samples="$samples $(rss "$pid")"
        sleep 30
    done
    wait "$loader" || true
    echo "$label:$samples  ($(cat "$work/$name.soak"))"
    stop_server "$name"
}
soak_one "sqlite, 1 server" "sqlite:$work/soak.db" soak-sqlite &
first=$!
soak_one "redis, 1 server" "redis://127.0.0.1:$redis_port" soak-redis &
second=$!
wait "$first" "$second"
