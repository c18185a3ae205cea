#!/usr/bin/env bash
# Builds and runs every test, four ways: the plain build (with a whole match
# under valgrind's memcheck), a bounded fuzz run, then the whole suite again
# under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer. Stops at the first failure.
#
#   tools/test.sh          everything, as CI runs it
#   tools/test.sh quick    the plain build only
#
# FUZZ_SECONDS sets the length of the fuzz run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

suite() {
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

fuzz() {
  echo "== fuzz"
  if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: the fuzz run needs clang and its libFuzzer runtime" >&2
    return 1
  fi
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target link_fuzz
  local found
  found=$(mktemp -d)
  build-fuzz/tests/fuzz/link_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -max_len=8192 \
    -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 "$found" tests/fuzz/corpus
  rm -rf "$found"
}

suite plain
[ "${1:-}" = quick ] && exit 0
fuzz
suite asan
suite tsan
