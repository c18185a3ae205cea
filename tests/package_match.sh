#!/usr/bin/env bash
# A player's project of its own, as a new user makes it: the project's files
# (tests/package/KIND/CMakeLists.txt and tests/package/player.cpp, which the
# README and docs/building-a-player.md show) copied into a folder of their
# own, configured, built and played for a short match.
#   subdirectory: the project takes this source tree with add_subdirectory
#     (STEP_AGENT_DIR), names its agent my_player, and plays its own build
#     of the sparring server;
#   installed: this build is installed into a prefix of its own; the project
#     finds it with find_package(step_agent) and plays the installed
#     sparring server, whose transcript the installed match-report shows,
#     and the installed match-runner for two matches;
#   fetched: the project fetches a clone of this source tree (a file:// URL)
#     with FetchContent and plays its own build of the sparring server and
#     of match-runner, which it builds only when asked.
# The other two name their agent `agent`, as this project names its own.
#   package_match.sh KIND SOURCE_DIR BINARY_DIR WORK_DIR CXX_COMPILER
set -eu
kind=$1 source_dir=$2 binary_dir=$3 work=$4 compiler=$5
rm -rf "$work"
mkdir -p "$work/project"
cp "$source_dir/tests/package/$kind/CMakeLists.txt" "$source_dir/tests/package/player.cpp" \
  "$work/project/"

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
    grep -Ev '^(nlohmann_json|Threads|Git|GIT)(_|$)' || true
}

configure=(-DCMAKE_CXX_COMPILER="$compiler")
player=agent runner=""
case "$kind" in
  subdirectory)
    configure+=(-DSTEP_AGENT_DIR="$source_dir")
    player=my_player
    server=$work/build/step_agent/programs/sparring/sparring-server
    ;;
  installed)
    cmake --install "$binary_dir" --prefix "$work/prefix" >/dev/null
    configure+=(-DCMAKE_PREFIX_PATH="$work/prefix")
    server=$work/prefix/bin/sparring-server
    runner=$work/prefix/bin/match-runner
    ;;
  fetched)
    snapshot "$work/repo"
    configure+=(-DSTEP_AGENT_REPOSITORY="file://$work/repo"
                -DSTEP_AGENT_TAG="$(git -C "$work/repo" rev-parse HEAD)")
    server=$work/build/_deps/step_agent-build/programs/sparring/sparring-server
    runner=$work/build/_deps/step_agent-build/programs/match-runner/match-runner
    ;;
  *) fail "no such kind" ;;
esac
cmake -S "$work/project" -B "$work/build" "${configure[@]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "the project did not configure"; }
cmake --build "$work/build" -j 4 >"$work/build.log" ||
  { cat "$work/build.log"; fail "the project did not build"; }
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
  "$work/prefix/bin/match-report" "$work/match.jsonl" -o "$work/match.html" ||
    fail "the installed match-report made no page"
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
