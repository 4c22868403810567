#!/bin/sh
# Fails when a C++ file of the tree is not formatted by .clang-format.
# Run clang-format -i on the files it names to mend them.
set -e
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.cc' '*.h')
else
    files=$(find . -path ./build -prune -o \( -name '*.cc' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files
echo "check-format: every C++ file is formatted"
