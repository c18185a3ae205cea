#!/usr/bin/env bash
# Builds and runs every test: the plain build (with a whole match under
# valgrind's memcheck); a series over a one-node Slurm cluster, from the
# plain build's installed kit; the plain suite again with the example player
# in the shipped agent (the tests must not depend on its player); the Debian
# package, checked, installed, used and removed; the whole suite
# again cross-built for big-endian s390x and for aarch64, under qemu-user; the
# Windows agent, cross-built with mingw-w64, through the end-to-end tests under
# wine; a bounded fuzz run; the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, and under ThreadSanitizer; the whole suite
# again built with clang and libc++ around the POSIX port of the timers and
# scheduler (the toolchain and the port of macOS and the BSDs); then the
# 32-bit builds: the i686 Linux suite, natively, and the 32-bit Windows
# agent through the end-to-end tests under 32-bit wine. Stops at the first
# failure.
#
#   tools/test.sh          everything, as CI runs it
#   tools/test.sh quick    the plain build only
#
# Packages the tests need and the machine lacks are installed first
# (tools/install-deps.sh). FUZZ_SECONDS sets the length of the fuzz run of
# the agent's message reading (default 60), TRANSCRIPT_FUZZ_SECONDS that of
# the transcript reader (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# Fails, naming the missing tool and what needs it, unless every tool after
# the first argument is on PATH.
require() {
  local needs=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool not found: $needs" >&2
      return 1
    fi
  done
}

# A test that failed runs once more before it fails the stage: the tests
# that make a worker late on purpose do it by a margin of milliseconds, and a
# loaded machine (the suite runs its matches side by side) can wake the loop
# later than that. A fault fails both runs.
RETRY=(--repeat until-pass:2)

# Most tests spend their time waiting (a match's states come 40 ms apart in
# real time): two cores ran the plain suite at 46 % of their time with one
# test a core. Two tests more than the cores keep them busy: 77 s in place
# of 124 s there, with no test run a second time.
test_jobs=$((jobs + 2))

suite() {
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$test_jobs" "${RETRY[@]}"
}

# A series of matches over a one-node Slurm cluster the test starts itself,
# from the kit installed out of the plain build; alone in namespaces of its
# own (the test enters them: it needs root).
cluster() {
  echo "== cluster"
  require "the cluster test needs Slurm and munge (slurmctld, slurmd, slurm-client, munge)" \
    slurmctld slurmd sbatch munged mungekey unshare
  tests/cluster/series_test.sh build
}

# The whole suite with another player in build/agent: the tests of the stock
# player use their own build of it, so nothing may change. The plain build
# serves, since only build/agent and its recorder and replay differ: they are
# built again around the example player, and around the stock one after.
other_player() {
  local status=0
  echo "== another player (STEP_AGENT_PLAYER=examples/player/player.cpp)"
  cmake --preset plain -DSTEP_AGENT_PLAYER=examples/player/player.cpp >/dev/null
  cmake --build --preset plain -j "$jobs"
  ctest --preset plain -j "$test_jobs" "${RETRY[@]}" || status=$?
  cmake --preset plain -DSTEP_AGENT_PLAYER= >/dev/null
  cmake --build --preset plain -j "$jobs"
  return "$status"
}

# The Debian package (the deb preset, then cpack): lintian's verdict, and
# installed into a scratch root, built against, played and removed
# (tests/package_deb.sh).
debian() {
  echo "== deb"
  require "the Debian package needs dpkg-dev, lintian, pkg-config and ninja-build" \
    dpkg-shlibdeps lintian pkg-config ninja
  # The preset builds with Ninja: a tree another generator made is made anew.
  grep -qs '^CMAKE_GENERATOR:INTERNAL=Ninja$' build-deb/CMakeCache.txt || rm -rf build-deb
  cmake --preset deb >/dev/null
  cmake --build --preset deb -j "$jobs"
  rm -f build-deb/step-agent_*.deb
  (cd build-deb && cpack >/dev/null)
  tests/package_deb.sh build-deb/step-agent_*.deb "$PWD" build-deb/package-test c++
}

# A cross build's own unit and end-to-end tests, run under qemu-user (the
# presets' toolchain files name it).
cross() {
  require "the $1 build needs g++-$1-linux-gnu and qemu-user" "$1-linux-gnu-g++" "qemu-$1"
  suite "$1"
}

fuzz() {
  echo "== fuzz"
  require "the fuzz run needs clang and its libFuzzer runtime" clang++
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target link_fuzz transcript_fuzz
  # Each run is one process on one core: with two cores or more they run
  # side by side, each into a log of its own, shown when both are done.
  local logs status=0 other=0
  logs=$(mktemp -d)
  transcript_run() {
    fuzz_one transcript_fuzz "${TRANSCRIPT_FUZZ_SECONDS:-20}" tests/fuzz/transcript_corpus \
      -dict=tests/fuzz/transcript.dict >"$logs/transcript" 2>&1
  }
  if [ "$jobs" -ge 2 ]; then transcript_run & fi
  fuzz_one link_fuzz "${FUZZ_SECONDS:-60}" tests/fuzz/corpus >"$logs/link" 2>&1 || status=$?
  if [ "$jobs" -ge 2 ]; then wait $! || other=$?; else transcript_run || other=$?; fi
  echo "== link_fuzz"
  cat "$logs/link"
  echo "== transcript_fuzz"
  cat "$logs/transcript"
  rm -rf "$logs"
  [ "$status" -eq 0 ] && [ "$other" -eq 0 ]
}

# fuzz_one TARGET SECONDS CORPUS [OPTIONS...]: new finds go to a scratch
# folder, so the seed corpus stays as it is in the repository.
fuzz_one() {
  local target=$1 seconds=$2 corpus=$3 found status=0
  shift 3
  found=$(mktemp -d)
  build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=8192 \
    -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 "$@" "$found" "$corpus" ||
    status=$?
  rm -rf "$found"
  return "$status"
}

# The end-to-end tests that make sense for a Windows agent (the late-worker
# ones need a Linux test build; the peak-memory one skips itself under a
# launcher).
WINDOWS_TESTS='Agent.*:CutStream.*:Sparring.EveryFault*:Sparring.Transcript*'

# wine_prefix ARCH DIR: a wine prefix of the test run's own for one Windows
# architecture (win64 or win32), never the user's ~/.wine. wine cannot mix
# architectures in one prefix, and a prefix made while only 64-bit wine was
# installed no longer starts once 32-bit wine is ("could not load
# kernel32.dll"), so a prefix that does not start is made again from scratch.
wine_prefix() {
  export WINEDEBUG=-all WINEARCH=$1 WINEPREFIX="$PWD/$2"
  wineboot -i >/dev/null 2>&1 && return 0  # the first start builds the prefix
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 && return 0
  echo "wine cannot make a $1 prefix in $2 (32-bit Windows needs wine32:i386)" >&2
  return 1
}

# wine_loader ARCH: the command that runs a Windows program of ARCH in the
# process it starts. Where 32-bit wine is installed, `wine` is its loader and
# hands a 64-bit program to another process (start.exe /exec), which the
# tests would then wait for and stop in place of the agent; Debian keeps the
# 64-bit loader out of PATH.
wine_loader() {
  local loader
  if [ "$1" = win64 ]; then
    for loader in wine64 /usr/lib/wine/wine64; do
      if command -v "$loader" >/dev/null; then echo "$loader"; return; fi
    done
  fi
  echo wine
}

# windows_e2e PRESET COMPILER ARCH: cross-builds the Windows agent and runs
# the end-to-end tests with it under wine, in a prefix of ARCH of its own.
windows_e2e() {
  local preset=$1 status=0
  echo "== $preset"
  require "the $preset build needs mingw-w64 and wine" "$2" wine wineboot wineserver
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  wine_prefix "$3" "build-$preset/wine-$3"
  E2E_AGENT_LAUNCHER="$(wine_loader "$3")" E2E_WINDOWS_AGENT="build-$preset/agent.exe" \
    build/tests/e2e_tests --gtest_filter="$WINDOWS_TESTS" || status=$?
  wineserver -k 2>/dev/null || true
  return "$status"
}

windows() { windows_e2e windows x86_64-w64-mingw32-g++-posix win64; }

# The whole suite with clang, libc++ and the POSIX wait port, which its
# configure chooses; GoogleTest is built for it from Debian's sources, as
# Debian's own is built with libstdc++.
posix_libcxx() {
  require "the posix-libcxx build needs clang, libc++ and GoogleTest's sources (clang libc++-dev libc++abi-dev googletest)" clang++
  suite posix-libcxx
}

# The i686 Linux build's unit and end-to-end tests, run natively: the
# toolchain file names no emulator while the i386 runtime is installed.
linux_i686() {
  require "the i686 Linux build needs g++-i686-linux-gnu" i686-linux-gnu-g++
  suite linux-i686
}

# The 32-bit Windows agent through the end-to-end tests under 32-bit wine.
windows_i686() { windows_e2e windows-i686 i686-w64-mingw32-g++-posix win32; }

# The machine's load average (1, 5 and 15 minutes), where the system says.
load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }

# stage NAME COMMAND...: runs one stage, then says how long it took and how
# loaded the machine was.
stage() {
  local name=$1 began=$SECONDS
  shift
  "$@"
  echo "== $name took $(((SECONDS - began) / 60)) min $(((SECONDS - began) % 60)) s (load $(load))"
}

tools/install-deps.sh "${1:-}"
echo "== $jobs cores for the builds and the tests (nproc); load $(load)"
stage plain suite plain
[ "${1:-}" = quick ] && exit 0
stage cluster cluster
stage "another player" other_player
stage deb debian
stage s390x cross s390x
stage aarch64 cross aarch64
stage windows windows
stage fuzz fuzz
stage asan suite asan
stage tsan suite tsan
stage posix-libcxx posix_libcxx
stage linux-i686 linux_i686
stage windows-i686 windows_i686
echo "== every stage took $((SECONDS / 60)) min $((SECONDS % 60)) s"
