#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a plain build, and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the
# first error).  Installs what it needs first.  Exit status 0 only when every
# test of both passes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

for config in plain sanitize; do
  dir=build/$config
  sanitize=OFF
  [ "$config" = sanitize ] && sanitize=ON
  echo "=== $config build ==="
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPEECHKIT_SANITIZE=$sanitize -DSPEECHKIT_REQUIRE_ALL=ON
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
echo "=== all tests passed (plain and sanitized) ==="
