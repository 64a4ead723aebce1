#!/usr/bin/env bash
# Builds kelvo32 and the demo site, starts the demo site on a free port of
# 127.0.0.1 and runs kelvo32 against it.  The demo site stops when kelvo32
# ends.  On a fresh Debian 12 machine it first installs what is missing.
#
#   ./run.sh                  build into ./build and run
#   BUILD_DIR=dir ./run.sh
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$KELVO_ROOT/scripts/deps.sh"

# Besides the build: the desktop plugins of Qt and the opener of links.
kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}" qt6-qpa-plugins xdg-utils

build=${BUILD_DIR:-$KELVO_ROOT/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target kelvo32 kelvo-demo-site --parallel "$jobs"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no desktop here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi

site_output=$(mktemp)
"$build/demo/kelvo-demo-site" --port 0 >"$site_output" &
site_pid=$!
stop_site() {
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
    rm -f "$site_output"
}
trap stop_site EXIT

# The demo site's first line is its base address.
base=
for _ in $(seq 100); do
    base=$(head -n 1 "$site_output")
    [ -n "$base" ] && break
    if ! kill -0 "$site_pid" 2>/dev/null; then
        echo "run.sh: the demo site did not start." >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$base" ]; then
    echo "run.sh: the demo site gave no address." >&2
    exit 1
fi
echo "Demo site at $base"

status=0
KELVO_SITE_URL=$base "$build/src/gui/app/kelvo32" || status=$?
exit "$status"
