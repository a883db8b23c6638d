#!/usr/bin/env bash
# Fails (exit 1) on every tracked C++ file that clang-format would change, listing them
# with the command that formats them (run by CTest as SourceFormat).
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_format.sh: $(pwd) is not a git checkout" >&2
    exit 2
fi
fmt=$(command -v clang-format-14 || command -v clang-format) || {
    echo "check_format.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 2
}
export fmt
bad=$(git ls-files -z -- '*.cpp' '*.h' '*.c' '*.hpp' |
    xargs -0 -r -P "$(nproc)" -n 16 sh -c 'for f; do
        [ -f "$f" ] || continue
        "$fmt" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"
    done' sh | sort)
if [ -n "$bad" ]; then
    echo "These files are not formatted; run: clang-format -i <file>"
    printf '  %s\n' $bad
    exit 1
fi
