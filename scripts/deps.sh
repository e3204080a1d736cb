#!/bin/sh
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -eu

PACKAGES="cmake ninja-build g++ clang pkg-config libclang-rt-14-dev
libgtest-dev libgmock-dev libbenchmark-dev
nlohmann-json3-dev libpugixml-dev libsqlite3-dev sqlite3 libpq-dev postgresql haproxy python3 curl libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libboost-dev libxml2-dev
libglm-dev libcli11-dev libfmt-dev libfreetype-dev zlib1g-dev librsvg2-dev
libsdl2-dev libgles-dev libegl-dev libgl-dev fonts-dejavu-core fonts-nanum
xvfb xauth libgl1-mesa-dri libnotify-dev dbus dbus-daemon xdg-utils xdg-user-dirs
emscripten libstb-dev librsvg2-bin chromium"

# Extra packages for the desktop test run (screenshots under a virtual display).
if [ "${HERDHOP_DEPS_EXTRA:-}" != "" ]; then
    PACKAGES="$PACKAGES $HERDHOP_DEPS_EXTRA"
fi

# Node.js and npm (the browser tests' driver) may come from elsewhere than Debian, with npm
# bundled, where Debian's npm package would conflict: only ask for them when the commands are missing.
command -v node >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs"
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing missing packages:$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            SUDO="sudo"
        else
            echo "error: packages missing ($missing) and not running as root; install them first" >&2
            exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The browser tests' driver (playwright-core, with the system's chromium: it downloads no browser).
web_tests="$(dirname "$0")/../tests/web"
if [ ! -d "$web_tests/node_modules/playwright-core" ] && command -v npm >/dev/null 2>&1; then
    echo "Installing the browser tests' driver (npm ci in tests/web)"
    (cd "$web_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

# The sign-in tests' OpenID provider (oidc-provider, run with the system's Node.js on loopback).
oidc_tests="$(dirname "$0")/../tests/oidc"
if [ ! -d "$oidc_tests/node_modules/oidc-provider" ] && command -v npm >/dev/null 2>&1; then
    echo "Installing the sign-in tests' provider (npm ci in tests/oidc)"
    (cd "$oidc_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
