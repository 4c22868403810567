#!/bin/sh
# Builds every libFuzzer target with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 60) on its seed corpus. A crash stops the script with
# the reproducer left in the build directory.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD=${BUILD_DIR:-build/fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
BUILD=$(cd "$BUILD" && pwd)
status=0
ROOT=$(pwd)
for target in "$BUILD"/fuzz/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  target=$(realpath "$target")
  work="$BUILD/corpus/$name"
  mkdir -p "$work"
  # Seeds: fuzz/corpus/<target>/ or, failing that, fuzz/corpus/<area>/ for a
  # target named <area>_<reader>.
  seeds="$ROOT/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds="$ROOT/fuzz/corpus/${name%%_*}"
  echo "== $name for ${SECONDS_EACH}s"
  if [ -d "$seeds" ]; then set -- "$work" "$seeds"; else set -- "$work"; fi
  (cd "$BUILD" && "$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 \
      -timeout=10 "$@" >"$BUILD/$name.log" 2>&1) || { status=1; tail -30 "$BUILD/$name.log"; }
  tail -2 "$BUILD/$name.log"
done
exit $status
