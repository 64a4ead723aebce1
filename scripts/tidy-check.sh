#!/usr/bin/env bash
# Runs the project's clang-tidy checks (.clang-tidy) over every C++ source
# of the tree that the build compiles, in parallel, from the build folder's
# compile_commands.json; fails on any finding.  Without clang-tidy (or
# run-clang-tidy) it says so and passes.  The generated sources of the build
# (moc, resources) are not checked.
#
#   scripts/tidy-check.sh [build folder]     (default: build)
#   KELVO_TIDY_JOBS=n scripts/tidy-check.sh  (default: every core)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tidy=${CLANG_TIDY:-clang-tidy}
runner=${RUN_CLANG_TIDY:-run-clang-tidy}

for tool in "$tidy" "$runner"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "tidy-check: $tool is not installed; the sources are not checked" >&2
        exit 0
    fi
done
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy-check: no $build/compile_commands.json; configure the build first" >&2
    exit 1
fi

jobs=${KELVO_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if "$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j "$jobs" -quiet \
    "^$root/(src|tests|bench|fuzz|demo|packaging)/.*\.cpp$" >"$log" 2>&1; then
    echo "tidy-check: the sources pass the checks of .clang-tidy"
    exit 0
fi
grep -E "(warning|error):|^Error" "$log" | sort -u >&2 || cat "$log" >&2
echo "tidy-check: findings above (checks in .clang-tidy)" >&2
exit 1
