#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and run.
# Idempotent: only what dpkg reports missing is installed.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    clang-14 libc++-14-dev libc++abi-14-dev libclang-rt-14-dev
    libgtest-dev libgmock-dev
    nlohmann-json3-dev
    libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
    libopenal-dev
    libssl-dev openssl
    fonts-dejavu-core libfontconfig-dev
    libboost-dev libhiredis-dev libsqlite3-dev redis-server libcurl4-openssl-dev nginx systemd
    emscripten chromium fonttools
    # `make install`, `make package` and their tests: the validators of what a desktop reads,
    # CPack's dependency finder, a throw-away Debian root, and virtual screens with a window
    # manager for the window's placement.
    dpkg-dev desktop-file-utils appstream man-db systemd file curl mmdebstrap
    xvfb xauth openbox xdotool x11-utils
)
# `setup.sh bench`: what the benchmarks need besides (a virtual display with Mesa's software
# OpenGL, a pointer driver, an instruction counter, a peak-memory meter, a system-call tracer).
if [ "${1:-}" = bench ]; then
    packages+=(xvfb xauth xdotool libgl1-mesa-dri valgrind time strace)
fi
# Node may come from elsewhere than Debian (with its own npm): only ask for Debian's where missing.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" | grep -q '^Status: install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Two setups at once wait for each other instead of failing on dpkg's lock.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser build's JavaScript packages, exactly as the committed lock file names them.
cd "$(dirname "$0")/.."
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.setup-lock; then
    echo "setup: installing the npm packages of package-lock.json"
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.setup-lock
fi
