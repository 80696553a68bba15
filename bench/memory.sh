#!/usr/bin/env bash
# `make bench-memory`: peak resident memory of the optimised headless game in autoplay over a
# long run (FRAMES, 3,000,000 by default), beside its floor measured in the same run: the same
# program's peak over a run a hundred times shorter. Memory that stays flat shows as the same
# ratio at a tenth of the run and at the whole of it, and a growth per million frames near 0.
# Usage: bench/memory.sh BUILD_DIR [FRAMES]
set -euo pipefail
build=${1:?build directory}
frames=${2:-3000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kb() {  # the peak resident size of one autoplay run of $1 frames, in KB
    /usr/bin/time -f %M -o "$work/kb" "$build/blockpuzzle-headless" --headless --autoplay \
        --seed 5 --frames "$1" --data-dir "$work/data-$1" >/dev/null 2>&1
    cat "$work/kb"
}
floor_frames=$((frames / 100))
tenth_frames=$((frames / 10))
floor=$(peak_kb "$floor_frames")
tenth=$(peak_kb "$tenth_frames")
whole=$(peak_kb "$frames")
awk -v f="$floor" -v t="$tenth" -v w="$whole" -v ff="$floor_frames" -v tf="$tenth_frames" \
    -v wf="$frames" 'BEGIN {
    printf "peak memory, autoplay %9d frames %8d KB   (the floor)\n", ff, f
    printf "peak memory, autoplay %9d frames %8d KB   %6.2fx the floor\n", tf, t, t / f
    printf "peak memory, autoplay %9d frames %8d KB   %6.2fx the floor\n", wf, w, w / f
    printf "growth from %d to %d frames      %8.0f KB per million frames (goal: 0)\n",
           tf, wf, (w - t) / ((wf - tf) / 1e6) }'
