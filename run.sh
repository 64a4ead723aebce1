#!/usr/bin/env bash
# Builds kelvo32 and the demo site, starts the demo site on a free port of
# 127.0.0.1 and runs kelvo32 against it.  The demo site stops when kelvo32
# ends.  On a fresh Debian 12 machine it first installs what is missing.
#
#   ./run.sh                  build into ./build and run
#   BUILD_DIR=dir ./run.sh
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The window needs a desktop; say so before a minute of building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'MESSAGE'
run.sh: kelvo32 needs a desktop, and there is none here (neither DISPLAY
nor WAYLAND_DISPLAY is set).  Run it from a terminal of your desktop
session, or over "ssh -X".  On a machine without a desktop, start a virtual
one first (Debian packages xvfb and openbox), for example:

    Xvfb :99 -screen 0 1280x1024x24 &
    DISPLAY=:99 openbox --sm-disable &
    DISPLAY=:99 ./run.sh
MESSAGE
    exit 1
fi

source "$KELVO_ROOT/scripts/deps.sh"

# Besides the build: the desktop plugins of Qt and the opener of links.
kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}" qt6-qpa-plugins xdg-utils

build=${BUILD_DIR:-$KELVO_ROOT/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target kelvo32 kelvo-demo-site --parallel "$jobs"

kelvo_start_demo_site "$build/demo/kelvo-demo-site"
echo "Demo site at $KELVO_DEMO_SITE_URL"

status=0
KELVO_SITE_URL=$KELVO_DEMO_SITE_URL "$build/src/gui/app/kelvo32" || status=$?
exit "$status"
