#!/bin/sh
# Installs what is needed, checks that every C++ file is formatted, builds
# warning-free with the address and undefined-behaviour sanitizers, and runs
# the whole test suite.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-format.sh
BUILD=${BUILD_DIR:-build/ci}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON
cmake --build "$BUILD" -j "$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$(pwd)/scripts/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 300
