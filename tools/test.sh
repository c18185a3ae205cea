#!/usr/bin/env bash
# Builds the agent and its tests, then runs every test. Extra arguments go to
# ctest (for example -R Agent to run some of them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DAGENT_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" "$@"
