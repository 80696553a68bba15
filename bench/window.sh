#!/usr/bin/env bash
# `make bench-window`: the window's figures under Xvfb, each beside a floor program
# (bench/floor_window.cpp) measured in the same run, on the same display:
#   CPU, start screen and idle round   beside the floor that only waits for events
#   CPU and frame rate in autoplay     beside the floor presenting one cached texture at 60 Hz,
#                                      in pure software and with OpenGL on Mesa's rasteriser
#   window made to first frame         beside the floor's first frame (medians of RUNS)
#   peak memory in autoplay            beside the cached-texture floor's, and after 20 s of it
#   launch to the second frame         instructions of all threads (callgrind), with a sound
#                                      device (SDL's dummy driver) and without one
# CPU is the program's own (user + system) over SECONDS after a warm-up, as a share of a core.
# Each row says whether the issue's goal is met.
# Usage: bench/window.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
seconds=${SECONDS_PER_CASE:-10}
warmup=${WARMUP:-3}
runs=${RUNS:-5}

if [ -z "${BENCH_WINDOW_INSIDE:-}" ]; then
    # Our own display; others may be running theirs.
    BENCH_WINDOW_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game="$build/blockpuzzle"
floor="$build/floor_window"
export ALSOFT_DRIVERS=null  # no sound device here; the game runs silent as it would
software=(env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
opengl=(env SDL_RENDER_DRIVER=opengl LIBGL_ALWAYS_SOFTWARE=1)
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run NAME SETUP... -- COMMAND...: starts it, warms up (SETUP runs then: clicks), measures
# its CPU share over $seconds, records its peak memory, and stops it.
run() {
    local name=$1 setup=()
    shift
    while [ "$1" != -- ]; do setup+=("$1"); shift; done
    shift
    "$@" >"$work/$name.out" 2>&1 &
    local pid=$!
    sleep "$warmup"
    [ ${#setup[@]} -gt 0 ] && "${setup[@]}"
    local before after
    before=$(cpu_ticks $pid)
    sleep "$seconds"
    after=$(cpu_ticks $pid)
    peak_kb $pid >"$work/$name.kb"
    kill -TERM $pid
    wait $pid 2>/dev/null || true
    awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" \
        'BEGIN { printf "%.1f\n", 100 * t / hz / s }' >"$work/$name.cpu"
}

# Clicks Play on the game's window (the button's centre: half its width, 610/960 of its height,
# whatever size the window was given to fit the display), to start a round that nobody plays.
click_play() {
    local window WIDTH HEIGHT
    window=$(xdotool search --sync --onlyvisible --name "Block Puzzle" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT * 610 / 960)) click 1
    sleep 1
}

row() {  # FIGURE VALUE UNIT FLOOR_VALUE FLOOR_NAME [GOAL_RATIO]
    awk -v f="$1" -v v="$2" -v u="$3" -v fl="$4" -v n="$5" -v g="${6:-}" 'BEGIN {
        verdict = g == "" ? "" : sprintf("  goal %sx %s", g, (fl > 0 && v <= g * fl) ? "met" : "MISSED")
        printf "%-46s %8s %-4s floor %8s %-4s %7s  %s%s\n", f, v, u, fl, u,
               (fl > 0 ? sprintf("%.2fx", v / fl) : "-"), n, verdict }'
}

game_args=(--data-dir "$work/data" --log "$work/game.log")

run floor_wait -- "${software[@]}" "$floor" wait
run floor_cached -- "${software[@]}" "$floor" cached
run start_screen -- "${software[@]}" "$game" "${game_args[@]}"
rm -rf "$work/data"
run idle_round click_play -- "${software[@]}" "$game" "${game_args[@]}"
rm -rf "$work/data"
run autoplay -- "${software[@]}" "$game" --autoplay "${game_args[@]}"
cp "$work/game.log" "$work/autoplay.log"
rm -rf "$work/data"
seconds=$((20 - warmup)) run autoplay20 -- "${software[@]}" "$game" --autoplay "${game_args[@]}"
run floor_cached_gl -- "${opengl[@]}" "$floor" cached
rm -rf "$work/data"
run autoplay_gl -- "${opengl[@]}" "$game" --autoplay "${game_args[@]}"
cp "$work/game.log" "$work/autoplay_gl.log"

# Frames a second in autoplay: stepped, and drawn, from the game's closing log line.
fps() {
    sed -n 's/.*Window closes after \([0-9]*\) frames in \([0-9]*\) s, \([0-9]*\) of them drawn.*/\1 \2 \3/p' "$1" |
        awk -v w="$warmup" '{ printf "%.0f %.0f\n", $1 / $2, $3 / $2 }'
}

starts() {  # the game's first frame and its first frame of the scene, RUNS times
    for i in $(seq "$runs"); do
        rm -rf "$work/first"
        "${software[@]}" "$game" --frames 2 --data-dir "$work/first" --log "$work/first$i.log" \
            >/dev/null 2>&1 || true
    done
}
first_game() {  # PATTERN
    for i in $(seq "$runs"); do sed -n "s/.*$1 \([0-9]*\) ms.*/\1/p" "$work/first$i.log"; done |
        median
}
first_floor() {
    for _ in $(seq "$runs"); do
        timeout 3 "${software[@]}" "$floor" wait 2>/dev/null |
            sed -n 's/First frame shown \([0-9]*\) ms.*/\1/p' || true
    done | median
}

echo "Window figures under Xvfb, ${seconds} s a case after ${warmup} s; CPU as a share of a core"
echo
c() { cat "$work/$1.cpu"; }
row "CPU, start screen (software)" "$(c start_screen)" % "$(c floor_wait)" "waiting floor"
row "CPU, idle round (software)" "$(c idle_round)" % "$(c floor_wait)" "waiting floor"
row "CPU, autoplay (software)" "$(c autoplay)" % "$(c floor_cached)" "cached-texture floor" 2
read -r stepped drawn < <(fps "$work/autoplay.log")
echo "    autoplay frames a second (software): $stepped stepped, $drawn drawn"
row "CPU, autoplay (OpenGL, software rasteriser)" "$(c autoplay_gl)" % "$(c floor_cached_gl)" \
    "cached-texture floor"
read -r stepped drawn < <(fps "$work/autoplay_gl.log")
echo "    autoplay frames a second (OpenGL): $stepped stepped, $drawn drawn"
starts
floor_first=$(first_floor)
row "window made to first frame (software)" "$(first_game "First frame shown")" ms \
    "$floor_first" "waiting floor"
row "window made to the scene's first frame" "$(first_game "The scene shown")" ms \
    "$floor_first" "waiting floor" 2
row "peak memory, autoplay (software)" "$(cat "$work/autoplay.kb")" KB \
    "$(cat "$work/floor_cached.kb")" "cached-texture floor" 2
awk -v k="$(cat "$work/autoplay20.kb")" 'BEGIN {
    printf "%-46s %8d KB   goal 30720 KB  %s\n", "peak memory, 20 s of autoplay (software)", k,
           (k <= 30720 ? "met" : "MISSED") }'

# Instructions from the launch to the second frame, every thread, with and without a sound
# device (the floor: the waiting window's own, to its exit).
launch() {  # AUDIO_DRIVER
    rm -rf "$work/launch"
    SDL_AUDIODRIVER=$1 "${software[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
        "$game" --frames 2 --data-dir "$work/launch" >/dev/null 2>&1 || true
    awk '/^(summary|totals):/ { print $2; exit }' "$work/cg"
}
if command -v valgrind >/dev/null; then
    for audio in dummy none; do
        n=$(launch $audio)
        what=$([ $audio = dummy ] && echo "with a sound device" || echo "without a sound device")
        awk -v n="$n" -v w="$what" 'BEGIN {
            printf "%-46s %8.0f M    goal 150 M  %s\n", "launch to the second frame, " w, n / 1e6,
                   (n <= 150e6 ? "met" : "MISSED") }'
    done
fi
