#!/usr/bin/env bash
# The long run: builds the long-run tool and the demo site, serves the demo
# site on a free port of 127.0.0.1 and runs one headless run over many
# numbers with every picture type on, printing the resident size every
# 1,000 numbers, the pages and pictures saved and the wall time.  Then a
# second, short run against a hostile site (the demo site's rule served by
# the tool itself, with an endless picture and an endless page in the range)
# that prints the peak resident size and fails when it passes three times
# the largest picture or when an endless answer is not refused.
#
#   scripts/longrun.sh [numbers]           20,000 numbers, normal build (build-faults)
#   scripts/longrun.sh --leaks [numbers]   1,000 numbers in the sanitizer build
#                                          (build-asan): LeakSanitizer reports
#                                          any leak at the end and fails
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KELVO_ROOT/scripts/deps.sh"
kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}"

leaks=0
if [ "${1:-}" = "--leaks" ]; then
    leaks=1
    shift
fi
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$leaks" -eq 1 ]; then
    numbers=${1:-1000}
    every=100
    build=${ASAN_BUILD_DIR:-$KELVO_ROOT/build-asan}
    cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_SANITIZE=ON -DKELVO_BUILD_BENCHMARKS=ON >/dev/null
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS=suppressions=$KELVO_ROOT/scripts/lsan-suppressions.txt:print_suppressions=1
else
    numbers=${1:-20000}
    every=1000
    build=${LONGRUN_BUILD_DIR:-$KELVO_ROOT/build-faults}
    cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target kelvo-longrun kelvo-demo-site

kelvo_start_demo_site "$build/demo/kelvo-demo-site"
"$build/bench/longrun/kelvo-longrun" --site "$KELVO_DEMO_SITE_URL" --numbers "$numbers" --every "$every"
echo
"$build/bench/longrun/kelvo-longrun" --hostile --numbers 200 --every 50
