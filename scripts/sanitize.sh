#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer into build-asan and runs it.  Any error the sanitizers
# find fails its test: they halt at the first error with a stack trace.
#
#   scripts/sanitize.sh [ctest options...]     e.g. -R 'Fault'
#
# Leaks are suppressed only inside third-party libraries (see
# lsan-suppressions.txt beside this script), never in the program's code.
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KELVO_ROOT/scripts/deps.sh"
kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}"

build=${ASAN_BUILD_DIR:-$KELVO_ROOT/build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_SANITIZE=ON -DKELVO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$KELVO_ROOT/scripts/lsan-suppressions.txt:print_suppressions=1
# Sanitized tests run several times slower: a longer limit per test.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 "$@"
