#!/usr/bin/env bash
# make bench-server: the leaderboard server under the load generator with a game's mix of calls
# (40 % own entry, 40 % top 10, 10 % score report, 10 % sign-up), on Redis with one and four
# server processes and on SQLite, beside redis-benchmark on the same Redis for the commands
# that do the same work; the cost of a rank read on SQLite for the first and the last ranked;
# the memory of 10,000 idle connections; verified rounds, their check beside the rules alone and
# their sending beside plain score reports; the memory under steady load over a long run.
#   bench/run.sh BUILD_DIR   (SECONDS_PER_RUN, SOAK_SECONDS, CONNECTIONS, PLAYERS, IDLE set the sizes)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${SECONDS_PER_RUN:-15}
soak=${SOAK_SECONDS:-300}
connections=${CONNECTIONS:-32}
players=${PLAYERS:-100000}
idle=${IDLE:-10000}
server="$build/blockpuzzle-leaderboard"
load="$build/leaderboard_load"
rounds="$build/leaderboard_rounds"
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
ulimit -n "$(ulimit -Hn)"

stop_server() { kill "$(cat "$work/$1.pid")"; rm -f "$work/$1.pid"; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts a server on the given store; prints its port.
start_server() {
    local store=$1 name=$2
    "$server" --listen 127.0.0.1:0 --store "$store" --signups-per-minute 0 --writes-per-second 0 \
        --auth-failures-per-minute 0 --max-connections-per-address 0 --max-connections 50000 \
        --idle-seconds 120 >"$work/$name.out" 2>"$work/$name.err" &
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
rss() { awk '/VmRSS/{printf "%.1f", $2/1024}' "/proc/$1/status"; }

# Peak load, then half the peak rate for its latency, with the same players.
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
    field p99_ms "$half" >"$work/$label.half"
}

redis_port=$(free_port)
mkdir -p "$work/redis"
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work/redis" --save "" \
    --appendonly yes --appendfsync always --daemonize no >"$work/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done

echo "leaderboard server: $connections keep-alive connections, $players players, ${seconds}s a run,"
echo "40 % own entry, 40 % top 10, 10 % score report, 10 % sign-up (Redis with appendfsync always)"
echo
printf '%-28s %10s %9s %9s   %12s %9s\n' "configuration" "req/s" "p50 ms" "p99 ms" "p99 at half" "errors"
one=$(start_server "redis://127.0.0.1:$redis_port" redis1)
measure "redis, 1 server" "127.0.0.1:$one"
stop_server "redis1"
redis-cli -p "$redis_port" flushall >/dev/null

# The same work straight to the same Redis, right after the one server (on a shared machine
# the load changes from minute to minute): an own entry is a ZREVRANK, the top page a
# ZREVRANGE of 10 with scores, a report a ZADD GT, a sign-up a SET NX.
bench() { redis-benchmark -p "$redis_port" -c "$connections" -n 200000 -r "$players" --csv "$@" |
    tail -1 | tr -d '"' | cut -d, -f2,5,7; }
zrank=$(bench ZREVRANK bench:scores m:__rand_int__)
zrange=$(bench ZREVRANGE bench:scores 0 9 WITHSCORES)
zadd=$(bench ZADD bench:scores GT __rand_int__ m:__rand_int__)
setnx=$(bench SET bench:player:__rand_int__ h NX)
redis-cli -p "$redis_port" flushall >/dev/null

targets=""
for i in 1 2 3 4; do
    port=$(start_server "redis://127.0.0.1:$redis_port" "redis4-$i")
    targets="$targets${targets:+,}127.0.0.1:$port"
done
measure "redis, 4 servers" "$targets"
for i in 1 2 3 4; do stop_server "redis4-$i"; done

sqlite_port=$(start_server "sqlite:$work/scores.db" sqlite)
measure "sqlite, 1 server" "127.0.0.1:$sqlite_port"
stop_server "sqlite"

echo
printf '%-28s %10s %9s %9s\n' "redis-benchmark" "req/s" "p50 ms" "p99 ms"
for pair in "ZREVRANK:$zrank" "ZREVRANGE 0 9:$zrange" "ZADD GT:$zadd" "SET NX:$setnx"; do
    IFS=, read -r rps p50 p99 <<<"${pair#*:}"
    printf '%-28s %10.0f %9s %9s\n' "${pair%%:*}" "$rps" "$p50" "$p99"
done
mix=$(awk -v a="${zrank%%,*}" -v b="${zrange%%,*}" -v c="${zadd%%,*}" -v d="${setnx%%,*}" \
    'BEGIN{printf "%.0f", 1/(0.4/a + 0.4/b + 0.1/c + 0.1/d)}')
printf '%-28s %10s\n' "the same mix" "$mix"
echo
for label in "redis, 1 server" "redis, 4 servers" "sqlite, 1 server"; do
    awk -v s="$(cat "$work/$label.rps")" -v m="$mix" -v h="$(cat "$work/$label.half")" -v l="$label" \
        'BEGIN{printf "%-28s %.2f of redis-benchmark'"'"'s mix; p99 at half the peak %s ms\n", l, s/m, h}'
done
echo "goals (redis, 1 server): at least 0.50 of the mix, p99 at half the peak at most 10 ms"

# A rank read on SQLite: the player ranked first beside the one ranked last.
echo
rank_port=$(start_server "sqlite:$work/ranks.db" ranks)
out=$("$load" --targets "127.0.0.1:$rank_port" --threads "$connections" --players "$players" --ranks yes)
stop_server ranks
awk -v f="$(field first_us "$out")" -v l="$(field last_us "$out")" -v n="$players" \
    'BEGIN{printf "sqlite own-entry read: rank 1 %.1f us, rank %d %.1f us (%.2f of rank 1)\n", f, n, l, l/f}'

# Idle connections: the server's memory holding them, beside the same server idle.
echo
idle_port=$(start_server "redis://127.0.0.1:$redis_port" idle)
idle_pid=$(cat "$work/idle.pid")
floor=$(rss "$idle_pid")
"$load" --targets "127.0.0.1:$idle_port" --idle "$idle" --seconds 10 >"$work/idle.txt" &
loader=$!
for _ in $(seq 50); do grep -q "idle open" "$work/idle.txt" && break; sleep 0.2; done
sleep 2
held=$(rss "$idle_pid")
open=$(curl -s "127.0.0.1:$idle_port/metrics" | awk '/^leaderboard_open_connections /{print $2}')
wait "$loader" || true
stop_server idle
echo "$(cat "$work/idle.txt"), the server counting $open: $held MiB beside $floor MiB idle (goal: at most 100 MiB)"

# Verified rounds: the check of a record in one process, then daily rounds sent with their
# tickets through a server on each store, beside score reports on the same server.
echo
"$rounds" --rounds 200
for store in "sqlite:$work/rounds.db" "redis://127.0.0.1:$redis_port"; do
    echo
    echo "${store%%:*}:"
    "$server" --listen 127.0.0.1:0 --store "$store" --tickets-per-hour 0 --writes-per-second 0 \
        >"$work/rounds.out" 2>"$work/rounds.err" &
    pids+=($!)
    echo $! >"$work/rounds.pid"
    for _ in $(seq 100); do grep -q listening "$work/rounds.out" && break; sleep 0.1; done
    port=$(sed -E 's/.*:([0-9]+) .*/\1/' "$work/rounds.out")
    "$rounds" --target "127.0.0.1:$port" --seconds "$((seconds / 3 + 1))" --threads 8
    stop_server rounds
done

# Memory: both stores at half their peak for the whole soak, resident size sampled.
echo
echo "memory over ${soak}s at half the peak rate (resident set, MiB)"
soak_one() {
    local label=$1 store=$2 name=$3 port pid
    port=$(start_server "$store" "$name")
    pid=$(cat "$work/$name.pid")
    "$load" --targets "127.0.0.1:$port" --threads "$connections" --players 10000 \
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
