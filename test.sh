#!/usr/bin/env bash
# Builds the project, runs every test and checks the Debian package
# (scripts/package-check.sh).  On a fresh Debian 12 machine it first
# installs the Debian packages that are missing.
#
#   ./test.sh            build into ./build and run the tests
#   BUILD_DIR=dir ./test.sh
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$KELVO_ROOT/scripts/deps.sh"

kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}" "${KELVO_CHECK_PACKAGES[@]}"

# The layout of the sources first: it takes a second and fails early.
"$KELVO_ROOT/scripts/format-check.sh"

build=${BUILD_DIR:-$KELVO_ROOT/build}
kelvo_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WARNINGS_AS_ERRORS=ON
# The clang-tidy checks of .clang-tidy over the sources the build compiled.
"$KELVO_ROOT/scripts/tidy-check.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 300

# The Debian package: built, and as root on Debian installed, validated,
# started (window and command line) and removed again.
"$KELVO_ROOT/scripts/package-check.sh" "$build"
