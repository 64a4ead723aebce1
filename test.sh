#!/usr/bin/env bash
# Builds the project, runs every test, builds kelvo32 without the window and
# runs the command-line tests against it, and checks the Debian packages
# (scripts/package-check.sh).  On a fresh Debian 12 machine it first
# installs the Debian packages that are missing.
#
#   ./test.sh            build into ./build (the build without the window
#                        into ./build/without-window) and run the tests
#   BUILD_DIR=dir ./test.sh
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$KELVO_ROOT/scripts/deps.sh"

kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}" "${KELVO_CHECK_PACKAGES[@]}"

# The layout of the sources first: it takes a second and fails early.
"$KELVO_ROOT/scripts/format-check.sh"
# The places the architecture notes list (pump points, stop reads) against
# the markers in the code, and the copy's names in their one unit.
"$KELVO_ROOT/scripts/places-check.sh"

build=${BUILD_DIR:-$KELVO_ROOT/build}
kelvo_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WARNINGS_AS_ERRORS=ON
# The clang-tidy checks of .clang-tidy over the sources the build compiled.
"$KELVO_ROOT/scripts/tidy-check.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 300

# kelvo32 built without the window (Qt Core, no Qt Gui or Widgets): only the
# command-line tests and what they need.
no_window=$build/without-window
cmake -S "$KELVO_ROOT" -B "$no_window" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WARNINGS_AS_ERRORS=ON \
    -DKELVO_GUI=OFF -DKELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$no_window" --parallel "$(nproc 2>/dev/null || echo 2)" --target test_cli
if readelf -d "$no_window/src/cli/app/kelvo32" | grep -E 'NEEDED.*(Qt6Gui|Qt6Widgets|libX|libxcb|libGL)'; then
    echo "kelvo32 built without the window links a display library" >&2
    exit 1
fi
ctest --test-dir "$no_window/tests/cli" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 300

# The Debian packages: built, and as root on Debian installed, validated,
# started (window and command line) and removed again.
"$KELVO_ROOT/scripts/package-check.sh" "$build"
