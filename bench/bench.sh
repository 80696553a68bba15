#!/usr/bin/env bash
# `make bench`: the headless figures, each beside its floor measured in the same run, and
# whether its goal is met.
#   frame_bench         CPU time of a headless frame and of software drawing (see its header)
#   instructions        of a headless autoplay frame, counted by callgrind over frames 3,000 to
#                       6,000 (the start-up's one-off work left out), beside the empty
#                       engine's; goal: at most 20,000
#   saves               fast-forward autoplay (10,000 fixed frames): the store's writes and the
#                       syncs of every file, and its wall time with the data on disk beside
#                       on tmpfs; goals: one pair of syncs a store write, and the disk costing
#                       no more than a tenth over tmpfs
#   scroll_bench        CPU time of a frame of the leaderboard screen while its list scrolls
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
    game=$(( $(count --headless-only $((2 * n))) - $(count --headless-only $n) ))
    empty=$(( $(count --empty-only $((2 * n))) - $(count --empty-only $n) ))
    awk -v g="$game" -v e="$empty" -v n=$n 'BEGIN {
        printf "instructions per headless frame    %10.0f   %6.2fx the floor (the engine with no scene: %.0f)  goal 20000  %s\n",
               g / n, g / e, e / n, (g / n <= 20000 ? "met" : "MISSED") }'
else
    echo "instructions per headless frame    (valgrind is not installed)"
fi

data=$(mktemp -d)
shm=$(mktemp -d /dev/shm/bench-XXXXXX 2>/dev/null || mktemp -d)
disk=$(mktemp -d "$build/bench-data-XXXXXX")
trap 'rm -rf "$data" "$shm" "$disk"' EXIT

# Saves: what the store writes in fast-forward play, and what the disk costs it.
ff=(--headless --autoplay --seed 1 --frames 10000)
if command -v strace >/dev/null; then
    strace -f -qq -e trace=fsync,fdatasync,rename -o "$data/strace" \
        "$build/blockpuzzle-headless" "${ff[@]}" --data-dir "$data/saves" >/dev/null 2>&1 || true
    writes=$(grep -c 'rename(".*prefs.json.tmp"' "$data/strace" || true)
    others=$(grep 'rename(' "$data/strace" | grep -vc 'prefs.json.tmp' || true)
    syncs=$(grep -cE '(fsync|fdatasync)\(' "$data/strace" || true)
    awk -v w="$writes" -v o="$others" -v s="$syncs" 'BEGIN {
        printf "saves in 10000 fast-forward frames  %d store writes, %d other files written, %d syncs in all  goal 2 syncs a write  %s\n",
               w, o, s, (s <= 2 * (w + o) ? "met" : "MISSED") }'
else
    echo "saves in 10000 fast-forward frames  (strace is not installed)"
fi
walltime() {  # DIR: milliseconds of the fast-forward run with its data there
    local start end
    rm -rf "$1/run"
    start=$(date +%s%N)
    "$build/blockpuzzle-headless" "${ff[@]}" --data-dir "$1/run" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
on_disk=$(for _ in 1 2 3; do walltime "$disk"; done | median)
on_shm=$(for _ in 1 2 3; do walltime "$shm"; done | median)
awk -v d="$on_disk" -v t="$on_shm" 'BEGIN {
    printf "fast-forward 10000 frames, data on disk %6d ms   %6.2fx the floor (data on tmpfs: %d ms)  goal 1.1x  %s\n",
           d, (t > 0 ? d / t : 0), t, (t > 0 && d <= 1.1 * t ? "met" : "MISSED") }'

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
