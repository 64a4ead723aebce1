#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz, makes the seed
# corpus from demo-site pages and runs every target for a bounded time, all
# targets at once, then prints each one's executions and findings.
#
#   scripts/fuzz.sh [seconds]       600 seconds per target unless given
#
# Corpora grow in build-fuzz/corpus/<target>; a finding (crash, leak, broken
# property, timeout) lands in build-fuzz/findings/<target>/ and makes the
# script fail.  Keep a fixed finding as a regression input under
# fuzz/regressions/<target>/, which the normal test run feeds through the
# same entry point.
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KELVO_ROOT/scripts/deps.sh"
kelvo_require_packages "${KELVO_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

seconds=${1:-600}
build=${FUZZ_BUILD_DIR:-$KELVO_ROOT/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
targets=(scan rewrite links net search zim)

# The demo site library needs Qt Gui, which the top level looks for with the
# program on; only the fuzz targets are built.
CC=clang CXX=clang++ cmake -S "$KELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVO_BUILD_FUZZERS=ON -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target kelvo-fuzz-seeds "${targets[@]/#/kelvo-fuzz-}"

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/kelvo-fuzz-seeds" "$seeds" 40
cp "$KELVO_ROOT"/fuzz/seeds/* "$seeds"/

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:print_stacktrace=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

pids=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    regressions=()
    [ -d "$KELVO_ROOT/fuzz/regressions/$target" ] && regressions=("$KELVO_ROOT/fuzz/regressions/$target")
    # The network target takes raw answers, not pages.
    target_seeds=$seeds
    [ "$target" = net ] && target_seeds=$KELVO_ROOT/fuzz/net-seeds
    echo "fuzzing $target for $seconds s (log: $build/fuzz-$target.log)"
    "$build/fuzz/kelvo-fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$target_seeds" "${regressions[@]}" >"$build/fuzz-$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    result=0
    wait "${pids[$i]}" || result=$?
    log=$build/fuzz-$target.log
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    corpus_size=$(find "$build/corpus/$target" -type f | wc -l)
    found=$(find "$build/findings/$target" -type f | wc -l)
    echo "$target: exit $result, $executions executions in $seconds s, corpus $corpus_size inputs, findings $found"
    if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
        status=1
        grep -E 'ERROR|property broken|SUMMARY' "$log" | head -20 || true
    fi
done
exit "$status"
