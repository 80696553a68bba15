#!/usr/bin/env bash
# The desktop window on virtual screens (Xvfb) under a real window manager (openbox), read
# back from the X server as the window manager left it (xwininfo, _NET_FRAME_EXTENTS), not
# from what the game asked for:
#   - the first window on a 1366x768 and a 3840x2160 screen: 9:16, as tall as the screen holds
#     with its frame, centred, the frame wholly on the screen;
#   - moved and resized by the player, it comes back there at the next start; F11 and back
#     leaves that place as it was; a damaged place file gives the first window again;
#   - left partly off a 4K screen, it comes back wholly on it; opened with that place on the
#     laptop's screen, it is shrunk in its own shape onto it.
# Usage: tests/window/placement.sh GAME
set -euo pipefail
game=$(realpath "${1:?the game program}")
work=$(mktemp -d)
xvfb=
wm=
player=
cleanup() {
    for pid in $player $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

fail() {
    echo "window placement: $*" >&2
    [ -f "$work/game.log" ] && sed 's/^/  game: /' "$work/game.log" >&2
    exit 1
}

# Polls COMMAND... every tenth of a second until it succeeds, for at most 15 seconds.
wait_for() {
    local i
    for i in $(seq 150); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A virtual screen of WxH on a display number the server picks itself, with openbox on it.
start_screen() {
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    local number
    read -r -t 15 number <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    exec 3<&-
    export DISPLAY=":$number"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 2>/dev/null ||
        fail "openbox did not start: $(cat "$work/openbox.log")"
    read -r _ _ screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print 0, 0, w, h }')
}

stop_screen() {
    kill "$wm" "$xvfb" 2>/dev/null || true
    wait "$wm" "$xvfb" 2>/dev/null || true
    wm= xvfb=
}

# Starts the game on DATA and waits for its window to be mapped with its frame.
open_game() {
    "$game" --data-dir "$1" --log "$work/game.log" >/dev/null 2>&1 &
    player=$!
    window=$(wait_for xdotool search --onlyvisible --pid "$player" --name "Block Puzzle" |
        head -1) || fail "no window appeared"
    wait_for sh -c "xprop -id $window _NET_FRAME_EXTENTS | grep -q =" ||
        fail "openbox gave the window no frame"
}

# Ends the game as a window manager's close does (SDL takes SIGTERM as a quit) and waits.
close_game() {
    kill -TERM "$player"
    wait "$player" || fail "the game ended with status $?"
    player=
}

# The window's area and frame as the X server has them now: x y w h top bottom left right.
geometry() {
    local left right top bottom
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed 's/.*= //; s/,//g')
    xwininfo -id "$window" | awk -v t="$top" -v b="$bottom" -v l="$left" -v r="$right" '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print x, y, w, h, t, b, l, r }'
}

# True when the window is WxH with its area's top-left at X,Y (any of them "-": not checked).
is_at() {
    local x y w h _
    read -r x y w h _ < <(geometry)
    [[ $1 == - || $x == "$1" ]] && [[ $2 == - || $y == "$2" ]] &&
        [[ $3 == - || $w == "$3" ]] && [[ $4 == - || $h == "$4" ]]
}

# True when the window and its frame lie wholly on the screen.
on_screen() {
    local x y w h t b l r
    read -r x y w h t b l r < <(geometry)
    ((x - l >= 0 && y - t >= 0 && x + w + r <= screen_w && y + h + b <= screen_h))
}

# The first window: 9:16 (the width rounded down), as tall as the screen holds with the frame,
# centred (a point either way).
is_first_window() {
    local x y w h t b l r
    read -r x y w h t b l r < <(geometry)
    on_screen && ((h == screen_h - t - b && w == h * 9 / 16)) &&
        (((x - l) - (screen_w - x - w - r) <= 1 && (screen_w - x - w - r) - (x - l) <= 1))
}

describe() {
    local x y w h t b l r
    read -r x y w h t b l r < <(geometry)
    echo "${w}x${h} at $x,$y (frame $t $b $l $r) on ${screen_w}x${screen_h}"
}

# Moves the window's frame to X,Y and makes its area WxH, as a player's drag would, and waits
# until it is there; `moved` is then where its area is: "x y w h" (the frame's size is the
# window manager's theme's).
move_to() {
    local _ t l
    xdotool windowsize --sync "$window" "$3" "$4" windowmove --sync "$window" "$1" "$2" ||
        fail "xdotool could not move the window"
    read -r _ _ _ _ t _ l _ < <(geometry)
    moved="$(($1 + l)) $(($2 + t)) $3 $4"
    wait_for is_at $moved || fail "the move did not take: $(describe)"
}

# 1. A laptop's screen: the first window, then the player's place, kept across a start.
start_screen 1366x768
open_game "$work/laptop"
wait_for is_first_window || fail "first window: $(describe)"
echo "window placement: first window $(describe)"
move_to 200 40 450 700
# Full screen and back: the place kept is the window's, not the screen's.
xdotool windowactivate --sync "$window" key F11
wait_for is_at 0 0 1366 768 || fail "F11 gave no full screen: $(describe)"
xdotool key F11
wait_for is_at $moved || fail "F11 again did not restore the window: $(describe)"
close_game
open_game "$work/laptop"
wait_for is_at $moved || fail "the window did not come back where it was: $(describe)"
close_game
# A damaged place file: the first window again.
echo '{"x": 201, "y":' >"$work/laptop/window.json"
open_game "$work/laptop"
wait_for is_first_window || fail "after a damaged file: $(describe)"
close_game
stop_screen

# 2. A 4K screen: the first window, then left hanging off the bottom right.
start_screen 3840x2160
open_game "$work/4k"
wait_for is_first_window || fail "first window: $(describe)"
echo "window placement: first window $(describe)"
move_to 3000 1000 1000 1800
close_game
open_game "$work/4k"
wait_for is_at - - 1000 1800 || fail "the window's size was not kept: $(describe)"
wait_for on_screen || fail "the window came back partly off the screen: $(describe)"
echo "window placement: left partly off the screen, back as $(describe)"
move_to 3000 1000 1000 1800
close_game
stop_screen

# 3. That place on the laptop's screen: shrunk in its own shape (1000:1800) and on the screen.
start_screen 1366x768
open_game "$work/4k"
wait_for on_screen || fail "a 4K place on the laptop: $(describe)"
read -r _ _ w h t b _ < <(geometry)
((h == screen_h - t - b && w == h * 1000 / 1800)) || fail "a 4K place on the laptop: $(describe)"
echo "window placement: a 4K place on the laptop, $(describe)"
close_game
stop_screen
