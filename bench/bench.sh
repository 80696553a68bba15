#!/usr/bin/env bash
# `make bench`: the headless figures, each beside its floor measured in the same run.
#   frame_bench         CPU time of a headless frame and of software drawing (see its header)
#   scroll_bench        CPU time of a frame of the leaderboard screen while its list scrolls
#   instructions        of a headless frame and of the empty engine's, counted by callgrind
#   start               wall time of `--headless --frames 1`, beside the same program's --help
# Usage: bench/bench.sh BUILD_DIR [FRAMES]
set -euo pipefail
build=${1:?build directory}
frames=${2:-20000}
runs=${RUNS:-7}

SDL_VIDEODRIVER=dummy "$build/frame_bench" "$frames"
echo
SDL_VIDEODRIVER=dummy "$build/scroll_bench"
echo

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if command -v valgrind >/dev/null; then
    count() {  # instructions inside Engine::Step over N frames of a loop
        local out
        out=$(mktemp)
        SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --callgrind-out-file="$out" \
            --collect-atstart=no --toggle-collect='eng::Engine::Step(float)' \
            "$build/frame_bench" "$1" "$2" >/dev/null 2>&1
        awk '/^(summary|totals):/ { print $2; exit }' "$out"
        rm -f "$out"
    }
    n=3000
    game=$(count --headless-only $n)
    empty=$(count --empty-only $n)
    awk -v g="$game" -v e="$empty" -v n=$n 'BEGIN {
        printf "instructions per headless frame    %10.0f   %6.2fx the floor (the engine with no scene: %.0f)\n",
               g / n, g / e, e / n }'
else
    echo "instructions per headless frame    (valgrind is not installed)"
fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
wall() {  # milliseconds of one run of the headless program
    local start end
    start=$(date +%s%N)
    "$build/blockpuzzle-headless" "$@" --data-dir "$data/run" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
start=$(for _ in $(seq "$runs"); do rm -rf "$data/run"; wall --headless --frames 1; done | median)
floor=$(for _ in $(seq "$runs"); do wall --help; done | median)
awk -v s="$start" -v f="$floor" 'BEGIN {
    printf "headless start to exit, --frames 1 %7d ms   %6.2fx the floor (the same program'"'"'s --help: %d ms; goal 50 ms)\n",
           s, (f > 0 ? s / f : 0), f }'

# The rules checking recorded rounds (what a server or a replay does), beside the headless
# game making its moves: moves a second of each, on one core.
"$build/verify_bench"
log="$data/moves.log"
begin=$(date +%s%N)
"$build/blockpuzzle-headless" --headless --autoplay --seed 3 --frames 20000 --data-dir "$data/moves" \
    --log "$log" >/dev/null 2>&1 || true
end=$(date +%s%N)
made=$(grep -c '^info Adhesion with ' "$log" || true)
verified=$("$build/verify_bench" 50 | awk '/moves verified per second/ { print $7 }')
awk -v m="$made" -v ns=$((end - begin)) -v v="$verified" 'BEGIN {
    rate = m / (ns / 1e9)
    printf "moves made per second, headless    %10.0f   the rules verify %.0fx as fast\n", rate, v / rate }'
