#!/bin/sh
# Fails when a C++ file of the tree is not formatted by .clang-format.
# Run clang-format -i on the files it names to mend them.
set -e
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cc' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files
echo "check-format: every C++ file is formatted"
