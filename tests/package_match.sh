#!/usr/bin/env bash
# A player's project of its own, as a new user makes it: the project's files
# (tests/package/KIND/* and tests/package/player.cpp, which the README and
# docs/building-a-player.md show) copied into a folder of their own,
# configured, built and played for a short match.
#   subdirectory: the project takes this source tree with add_subdirectory
#     (STEP_AGENT_DIR), names its agent my_player, and plays its own build
#     of the sparring server;
#   player_only: the same project, its add_step_agent given PLAYER_ONLY (as
#     docs/building-a-player.md shows it): my_player alone is built, and nothing of the tools (the recorder's, the replay's
#     or the transcripts' libraries); it plays this build's sparring server;
#   installed: this build is installed into a prefix of its own; the project
#     finds it with find_package(step_agent 1), and nothing else of this
#     machine's (not nlohmann_json), and plays the installed sparring server,
#     whose transcript the installed match-report shows, and the installed
#     match-runner for two matches; asked for another major version, the
#     same project is refused;
#   make, meson: the same prefix, found with pkg-config, by a Makefile and
#     by a Meson project;
#   fetched: the project fetches a clone of this source tree (a file:// URL)
#     with FetchContent and plays its own build of the sparring server and
#     of match-runner, which it builds only when asked.
# The others name their agent `agent`, as this project names its own.
# CXX_FLAGS are the flags this build compiled with that a player must share
# (-stdlib=libc++, say), given to the project's compiler for every file and
# link.
#   package_match.sh KIND SOURCE_DIR BINARY_DIR WORK_DIR CXX_COMPILER [CXX_FLAGS]
set -eu
kind=$1 source_dir=$2 binary_dir=$3 work=$4 compiler=$5 flags=${6:-}
rm -rf "$work"
mkdir -p "$work/project"
project=${kind/player_only/subdirectory}
cp "$source_dir/tests/package/$project/"* "$source_dir/tests/package/player.cpp" "$work/project/"
if [ "$kind" = player_only ]; then
  sed -i 's/^\(add_step_agent(my_player SOURCES player.cpp\))$/\1 PLAYER_ONLY)/' \
    "$work/project/CMakeLists.txt"
  grep -q PLAYER_ONLY "$work/project/CMakeLists.txt" ||
    { echo "$kind: no add_step_agent to give PLAYER_ONLY"; exit 1; }
fi

fail() {
  echo "$kind: $*"
  exit 1
}

# A git repository holding this source tree as it is now, committed or not:
# what a clone of it would hold.
snapshot() {
  local repo=$1
  mkdir -p "$repo"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
      [ -e "$source_dir/$file" ] || continue  # deleted, not yet committed
      mkdir -p "$repo/$(dirname "$file")"
      cp -p "$source_dir/$file" "$repo/$file"
    done
  git -C "$repo" init -q
  git -C "$repo" add -A
  git -C "$repo" -c user.name=test -c user.email=test@localhost commit -q -m snapshot
}

# The cache of a consumer holds nothing of this project's but STEP_AGENT_...
own_cache_entries() {
  cmake -N -LA "$work/build" | grep -E '^[A-Za-z_]+:' | cut -d: -f1 |
    grep -Ev '^(CMAKE_|FETCHCONTENT_|STEP_AGENT_)' |
    grep -Ev '^(nlohmann_json|simdjson|Threads|Git|GIT)(_|$)' || true
}

# This build installed into a prefix of the test's own, or the prefix
# STEP_AGENT_PREFIX names (where a package is installed: BINARY_DIR is then
# unused); found by pkg-config too.
prefix=${STEP_AGENT_PREFIX:-$work/prefix}
install_prefix() {
  [ -n "${STEP_AGENT_PREFIX:-}" ] || cmake --install "$binary_dir" --prefix "$prefix" >/dev/null
  server=$prefix/bin/sparring-server
  local pc
  pc=$(find "$prefix" -name step_agent.pc)
  [ -n "$pc" ] || fail "no step_agent.pc in $prefix"
  export PKG_CONFIG_PATH=${pc%/*}
}

# A project that pkg-config finds the package for, built into $work/build
# with its own tool.
built_without_cmake() {
  case "$kind" in
    make) cp -r "$work/project" "$work/build" && make -C "$work/build" CXX="$compiler${flags:+ $flags}" ;;
    meson) CXX="$compiler${flags:+ $flags}" meson setup "$work/build" "$work/project" &&
      meson compile -C "$work/build" ;;
  esac >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the project did not build"; }
}

configure=(-DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags")
. "$source_dir/tests/compiler_cache.sh"
use_compiler_cache "$(dirname "$work")/compiler-cache"
# The two kinds that compile the kit's libraries from source do it at -O0,
# with no debug information (build type None, as Debian's packaging builds:
# the flags given and no others): they test how a project takes the kit in
# (its targets, its options, its cache), not optimised code, which the
# suite's own builds test, and -O0 costs a third less CPU than the -O2 a
# project gets where it chooses no build type. The example player's project
# (tests/example_match.sh) and player_only keep that default.
unoptimised=(-DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="${flags:+$flags }-O0")
player=agent runner=""
case "$kind" in
  subdirectory)
    configure+=(-DSTEP_AGENT_DIR="$source_dir" "${unoptimised[@]}")
    player=my_player
    server=$work/build/step_agent/programs/sparring/sparring-server
    ;;
  player_only)
    configure+=(-DSTEP_AGENT_DIR="$source_dir")
    player=my_player
    server=$binary_dir/programs/sparring/sparring-server
    ;;
  installed)
    install_prefix
    configure+=(-DCMAKE_PREFIX_PATH="$prefix")
    runner=$prefix/bin/match-runner
    ;;
  make | meson)
    install_prefix
    ;;
  fetched)
    snapshot "$work/repo"
    configure+=("${unoptimised[@]}" -DSTEP_AGENT_REPOSITORY="file://$work/repo"
                -DSTEP_AGENT_TAG="$(git -C "$work/repo" rev-parse HEAD)")
    server=$work/build/_deps/step_agent-build/programs/sparring/sparring-server
    runner=$work/build/_deps/step_agent-build/programs/match-runner/match-runner
    ;;
  *) fail "no such kind" ;;
esac
if [ "$kind" = make ] || [ "$kind" = meson ]; then
  built_without_cmake
else
  cmake -S "$work/project" -B "$work/build" "${configure[@]}" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "the project did not configure"; }
  cmake --build "$work/build" -j 4 >"$work/build.log" ||
    { cat "$work/build.log"; fail "the project did not build"; }
fi
if [ "$kind" = player_only ]; then
  [ -x "$work/build/$player" ] || fail "no $player after the build"
  built=$(cd "$work/build" && find . -name "$player-re*" -o -name 'libstep_agent_*.a' |
    grep -Ev '/libstep_agent_(link|loop)\.a$' || true)
  [ -z "$built" ] || fail "PLAYER_ONLY built more than the player: $built"
  "$source_dir/tests/short_match.sh" "$kind" "$server" "$work/build/$player" "$work/agent.log"
  echo "$kind: a project of its own built $player alone and played a clean match"
  exit 0
fi
for program in "$player" "$player-recorder" "$player-replay"; do
  [ -x "$work/build/$program" ] || fail "no $program after the build"
done

if [ "$kind" = subdirectory ]; then
  cmake --build "$work/build" -j 4 --target step_agent_sparring_server >>"$work/build.log" ||
    { cat "$work/build.log"; fail "the sparring server did not build"; }
fi
if [ "$kind" = fetched ]; then
  leaked=$(own_cache_entries)
  [ -z "$leaked" ] || fail "cache entries of its own in the consumer's cache: $leaked"
  for program in "$server" "$runner" \
    "$work/build/_deps/step_agent-build/programs/match-report/match-report"; do
    [ ! -e "$program" ] || fail "$program was built without being asked for"
  done
  # The runner brings the sparring server it plays.
  cmake --build "$work/build" -j 4 --target step_agent_match_runner >>"$work/build.log" ||
    { cat "$work/build.log"; fail "match-runner did not build"; }
fi

"$source_dir/tests/short_match.sh" "$kind" "$server" "$work/build/$player" "$work/agent.log" \
  --transcript "$work/match.jsonl"
if [ "$kind" = installed ]; then
  ! cmake -N -LA "$work/build" | grep -q '^nlohmann_json_DIR' ||
    fail "the package had its user's project look for nlohmann_json"
  "$prefix/bin/match-report" "$work/match.jsonl" -o "$work/match.html" ||
    fail "the installed match-report made no page"
  "$prefix/bin/match-compare" "$work/match.jsonl" "$work/match.jsonl" >"$work/compare.log" ||
    { cat "$work/compare.log"; fail "the installed match-compare compared no runs"; }
  mkdir "$work/major"
  sed 's/find_package(step_agent 1 CONFIG/find_package(step_agent 2 CONFIG/' \
    "$work/project/CMakeLists.txt" >"$work/major/CMakeLists.txt"
  cp "$work/project/player.cpp" "$work/major/"
  if cmake -S "$work/major" -B "$work/major/build" "${configure[@]}" >"$work/major.log" 2>&1 ||
    ! grep -q 'compatible with requested version "2"' "$work/major.log"; then
    cat "$work/major.log"
    fail "version 2 asked for, the package was not refused for its version"
  fi
fi
"$work/build/$player-replay" "$work/match.jsonl" >"$work/replay.log" ||
  { cat "$work/replay.log"; fail "its replay found fault with the match"; }
# The installed and the fetched match-runner play the project's agent for a
# row of two matches.
if [ -n "$runner" ]; then
  "$runner" --agent "$work/build/$player" --matches 2 --seed 1 --steps 10 >"$work/runner.log" 2>&1 ||
    { cat "$work/runner.log"; fail "match-runner did not play its two matches"; }
  grep -q '^all 2 matches: 20 states, ' "$work/runner.log" ||
    { cat "$work/runner.log"; fail "match-runner told no row of two matches"; }
fi
echo "$kind: a project of its own built $player, $player-recorder and $player-replay and played a clean match"
