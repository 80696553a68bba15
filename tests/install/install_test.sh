#!/usr/bin/env bash
# What `make install` puts under DESTDIR/PREFIX, checked as a desktop and an administrator
# would meet it: every file in its standard place and nothing else; the menu entry
# and the metainfo valid for desktop-file-validate and appstreamcli and naming what is
# installed; each icon of its folder's size; the metainfo's screenshot as large as it says;
# every option of both programs in their man pages, which render without warnings; the
# server's unit accepted by systemd and naming the installed program.
# Usage: tests/install/install_test.sh DESTDIR PREFIX BUILD_DIR
set -euo pipefail
dest=$(realpath "${1:?DESTDIR}")
prefix=${2:?PREFIX}
build=$(realpath "${3:?build directory}")
root=$dest$prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "install: $*" >&2
    failures=$((failures + 1))
}

app=com.blockpuzzle.game
sizes=(16 22 24 32 48 64 128 256 512)
expected=(
    bin/blockpuzzle sbin/blockpuzzle-leaderboard
    share/applications/$app.desktop share/metainfo/$app.metainfo.xml
    share/man/man6/blockpuzzle.6.gz share/man/man8/blockpuzzle-leaderboard.8.gz
    share/doc/blockpuzzle/copyright share/doc/blockpuzzle/changelog.gz
    share/doc/blockpuzzle-leaderboard/copyright share/doc/blockpuzzle-leaderboard/changelog.gz
    lib/systemd/system/blockpuzzle-leaderboard.service etc/default/blockpuzzle-leaderboard
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x$size/apps/$app.png"); done
for f in "${expected[@]}"; do
    [ -f "$root/$f" ] || fail "$prefix/$f is missing"
done
[ -x "$root/bin/blockpuzzle" ] && [ -x "$root/sbin/blockpuzzle-leaderboard" ] ||
    fail "the programs are not executable"
# Those are all that is installed: nothing else, and nothing under another prefix.
installed=$(find "$dest" -type f | sort)
listed=$(for f in "${expected[@]}"; do echo "$root/$f"; done | sort)
[ "$installed" = "$listed" ] ||
    fail "other files than expected: $(diff <(echo "$listed") <(echo "$installed") | grep '^[<>]')"

# The menu entry and the metainfo.
desktop=$root/share/applications/$app.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" >"$work/appstream" 2>&1 ||
    fail "appstreamcli refused the metainfo: $(cat "$work/appstream")"
grep -qx "Exec=$prefix/bin/blockpuzzle" "$desktop" || fail "the menu entry starts $(grep ^Exec= "$desktop")"
grep -qx "Icon=$app" "$desktop" || fail "the menu entry's icon is $(grep ^Icon= "$desktop")"
grep -q "Categories=Game;LogicGame;" "$desktop" || fail "the menu entry is not a logic game"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" \
    "$root/share/metainfo/$app.metainfo.xml" || fail "the metainfo launches another entry"

for size in "${sizes[@]}"; do
    icon=$root/share/icons/hicolor/${size}x$size/apps/$app.png
    file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is $(file -b "$icon")"
done

# The screenshot the metainfo names is the one the headless program took, at its size.
image=$(grep -o '<image[^>]*>[^<]*' "$root/share/metainfo/$app.metainfo.xml")
shot=$build/desktop/screenshots/${image##*/}
width=$(sed 's/.*width="\([0-9]*\)".*/\1/' <<<"$image")
height=$(sed 's/.*height="\([0-9]*\)".*/\1/' <<<"$image")
file -b "$shot" | grep -q "PNG image data, $width x $height," ||
    fail "the screenshot $shot is not a $width x $height PNG: $(file -b "$shot" 2>&1)"

# Every option the programs take is in their man pages, which render cleanly.
check_manual() {  # PROGRAM PAGE
    local option
    for option in $("$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        zcat "$2" | grep -q -- "${option//-/\\\\-}" || fail "$(basename "$2") lacks $option"
    done
    MANWIDTH=80 man --warnings -l "$2" 2>"$work/man" >/dev/null
    [ ! -s "$work/man" ] || fail "$(basename "$2") renders with warnings: $(cat "$work/man")"
}
check_manual "$root/bin/blockpuzzle" "$root/share/man/man6/blockpuzzle.6.gz"
check_manual "$root/sbin/blockpuzzle-leaderboard" "$root/share/man/man8/blockpuzzle-leaderboard.8.gz"

# The unit starts the installed server with the installed settings, and systemd takes it
# without a word (verify warns but succeeds on an unknown key). It is checked at DESTDIR's
# paths, where the program is.
unit=$root/lib/systemd/system/blockpuzzle-leaderboard.service
grep -Eq "^ExecStart=$prefix/sbin/blockpuzzle-leaderboard( |\$)" "$unit" || fail "the unit starts $(grep ^ExecStart= "$unit")"
grep -qx "EnvironmentFile=-$(realpath -m "$prefix/etc")/default/blockpuzzle-leaderboard" "$unit" ||
    fail "the unit reads $(grep ^EnvironmentFile= "$unit")"
sed "s|^ExecStart=$prefix|ExecStart=$root|" "$unit" >"$work/blockpuzzle-leaderboard.service"
systemd-analyze verify --man=no "$work/blockpuzzle-leaderboard.service" >"$work/verify" 2>&1 || true
[ ! -s "$work/verify" ] || fail "systemd-analyze verify: $(cat "$work/verify")"

[ "$failures" -eq 0 ] || exit 1
