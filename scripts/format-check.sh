#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of
# it with the project's .clang-format.  Layouts differ between clang-format
# releases, so the check holds for the one the project formats with
# (clang-format 14, Debian 12's); with another one it says so and passes.
#
#   scripts/format-check.sh            check every tracked .cpp and .h file
#   scripts/format-check.sh --fix      format them in place instead
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
formatter=${CLANG_FORMAT:-clang-format}
wanted=14

if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "format-check: $formatter is not installed; the layout is not checked" >&2
    exit 0
fi
version=$("$formatter" --version | sed -n 's/.*version \([0-9][0-9]*\).*/\1/p' | head -n 1)
if [ "$version" != "$wanted" ]; then
    echo "format-check: $formatter is version ${version:-unknown}, not $wanted; the layout is not checked" >&2
    exit 0
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi

if ! report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1); then
    echo "format-check: these files differ from the project's layout (scripts/format-check.sh --fix formats them):" >&2
    grep -o '^[^:]*\.\(cpp\|h\):' <<<"$report" | sort -u | sed 's/:$//; s/^/  /' >&2
    exit 1
fi
echo "format-check: ${#files[@]} files follow the project's layout"
