#!/usr/bin/env bash
# The Debian packages installed as a user of Debian 12 would: `apt-get install ./the.deb` in a
# throw-away root (a chroot that mmdebstrap makes from the Debian archive the machine uses,
# kept under build/ and made once), which brings their dependencies from the archive. Then:
# the installed menu entry and metainfo pass desktop-file-validate and appstreamcli; the game,
# run headless by an ordinary user, plays a few hundred frames, finds its font through
# fontconfig and draws a screenshot with it, and makes its data directory; the installed
# server answers on a free port and stops on SIGTERM; the unit's exposure is low; and
# `apt-get purge --autoremove` takes everything away again, leaving the root's packages as
# they were. The machine's own files are not touched (runs as root: chroot needs it).
# Usage: tests/install/package_test.sh PACKAGES_DIR ROOT_DIR
set -euo pipefail
packages=$(realpath "${1:?the folder of the .deb files}")
root=$(realpath -m "${2:?where the throw-away root is kept}")
game_deb=$(ls "$packages"/blockpuzzle_*.deb)
server_deb=$(ls "$packages"/blockpuzzle-leaderboard_*.deb)
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package: $*" >&2
    exit 1
}

# Runs a command inside the root, with a /proc of its own that goes when the command ends
# (a mount namespace of its own: nothing stays mounted if this script is killed).
in_root() {
    unshare --mount --mount-proc="$root/proc" chroot "$root" "$@"
}
apt_in_root() {
    in_root env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Use-Pty=0 "$@"
}

# The base root: Debian's essential packages and apt, from the archive and suite this machine
# uses (its own apt sources, given to mmdebstrap as they are).
if [ ! -f "$root/.made" ]; then
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    sources=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && grep -Eq '^[^#]*bookworm' "$f" && sources+=("$f")
    done
    [ ${#sources[@]} -gt 0 ] || fail "no apt source for Debian 12 (bookworm) on this machine"
    mmdebstrap --quiet --variant=apt --include=ca-certificates bookworm "$root" "${sources[@]}" ||
        fail "mmdebstrap could not make the root"
    # No service starts inside the root (there is no init to run one).
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    touch "$root/.made"
fi

# A run cut short may have left the packages in: they go first, so that this run starts clean.
for p in blockpuzzle blockpuzzle-leaderboard; do
    if in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
        apt_in_root purge --autoremove -y "$p" >/dev/null 2>&1
    fi
done
in_root dpkg-query -W -f='${Package} ${Version}\n' | sort >"$work/before"

mkdir -p "$root/tmp/packages"
cp "$game_deb" "$server_deb" "$root/tmp/packages/"
apt_in_root update || fail "apt-get update failed in the root"
apt_in_root install -y --no-install-recommends "/tmp/packages/$(basename "$game_deb")" \
    "/tmp/packages/$(basename "$server_deb")" >"$work/apt.log" 2>&1 ||
    fail "apt-get install failed: $(tail -20 "$work/apt.log")"

# The desktop's view of what is installed.
app=com.blockpuzzle.game
desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "the menu entry is refused"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" >"$work/appstream" ||
    fail "the metainfo is refused: $(cat "$work/appstream")"
exec_line=$(grep '^Exec=' "$root/usr/share/applications/$app.desktop")
[ -x "$root${exec_line#Exec=}" ] || fail "the menu entry starts ${exec_line#Exec=}, which is not installed"
for size in 16 48 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/$app.png" ] || fail "no $size px icon"
done

# The game, as an ordinary user with a home of their own and nothing of the build tree.
home=/tmp/player
rm -rf "${root:?}$home"
mkdir -p "$root$home"
chown 65534:65534 "$root$home"
as_player() {
    in_root setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=$home \
        PATH=/usr/games:/usr/bin:/bin ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy "$@"
}
as_player blockpuzzle --headless --autoplay --seed 3 --frames 300 --log $home/game.log \
    --screenshot $home/shot.png >"$work/game.out" 2>&1 ||
    fail "the installed game failed: $(cat "$work/game.out" "$root$home/game.log" 2>/dev/null)"
grep -q "^info Font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" "$root$home/game.log" ||
    fail "the installed game found no font: $(grep -i font "$root$home/game.log")"
file -b "$root$home/shot.png" | grep -q "PNG image data, 1080 x 1920" || fail "no screenshot"
[ -f "$root$home/.local/share/blockpuzzle/prefs.json" ] || fail "no data directory in the home"
cp "$root$home/shot.png" "$packages/installed-screenshot.png"  # for a look by eye

# The server on a free port of its own choosing (it prints the port), stopped as systemd does.
mkdir -p "$root/tmp/leaderboard"
chown 65534:65534 "$root/tmp/leaderboard"
# Started without a function or a subshell between, so that $! is the server itself.
unshare --mount --mount-proc="$root/proc" chroot "$root" setpriv --reuid=65534 --regid=65534 \
    --clear-groups /usr/sbin/blockpuzzle-leaderboard --listen 127.0.0.1:0 \
    --store sqlite:/tmp/leaderboard/scores.db >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/server.out" && break
    kill -0 "$server" 2>/dev/null || fail "the installed server ended: $(cat "$work/server.out")"
    sleep 0.1
done
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\) .*/\1/p' "$work/server.out")
[ -n "$port" ] || fail "the installed server did not say its port: $(cat "$work/server.out")"
health=$(curl -sS --max-time 10 "http://127.0.0.1:$port/health") || fail "no answer from the server"
grep -q '"status": *"ok"' <<<"$health" || fail "the server's health: $health"
kill -TERM "$server"
wait "$server" || fail "the server did not stop cleanly on SIGTERM (status $?)"
server=
systemd-analyze security --offline=true --root="$root" --threshold=20 \
    blockpuzzle-leaderboard.service >"$work/security" 2>&1 ||
    fail "the unit's exposure is above 2.0: $(tail -3 "$work/security")"
exposure=$(grep -o 'exposure level for blockpuzzle-leaderboard.service: [0-9.]*' "$work/security")

# Removed, they leave nothing of theirs and no dependency behind.
dpkg-deb -c "$game_deb" | awk '{ print $6 }' >"$work/files"
dpkg-deb -c "$server_deb" | awk '{ print $6 }' >>"$work/files"
apt_in_root purge --autoremove -y blockpuzzle blockpuzzle-leaderboard >"$work/apt.log" 2>&1 ||
    fail "apt-get purge failed: $(tail -20 "$work/apt.log")"
while read -r f; do
    f=${f#.}
    [ -z "$f" ] || [ -d "$root$f" ] || [ ! -e "$root$f" ] || fail "$f is left after the purge"
done <"$work/files"
in_root dpkg-query -W -f='${Package} ${Version}\n' | sort >"$work/after"
cmp -s "$work/before" "$work/after" ||
    fail "the purge left the root's packages changed: $(diff "$work/before" "$work/after" | grep '^[<>]')"
rm -rf "${root:?}$home" "$root/tmp/leaderboard" "$root/tmp/packages"
echo "package: installed, played, served ($exposure) and removed"
