#!/usr/bin/env bash
# The example player's project, configured and built from scratch against
# this source tree with add_step_agent, then played against the sparring
# server for a short match. Configured without the tree, it must say what to
# set. CXX_FLAGS: this build's own (-stdlib=libc++, say), which the player's
# build shares.
#   example_match.sh SOURCE_DIR BUILD_DIR SPARRING_SERVER CXX_COMPILER [CXX_FLAGS]
set -eu
source_dir=$1 build_dir=$2 server=$3 compiler=$4 flags=${5:-}
rm -rf "$build_dir"
. "$source_dir/tests/compiler_cache.sh"
use_compiler_cache "$(dirname "$build_dir")/compiler-cache"
wanted='Set STEP_AGENT_DIR to the step agent'
if said=$(cmake -S "$source_dir/examples/player" -B "$build_dir" -DSTEP_AGENT_DIR= 2>&1) ||
   ! grep -q "$wanted" <<<"$said"; then
  echo "example: configured without the tree, it did not say \"$wanted\"; it said:"
  echo "$said"
  exit 1
fi
rm -rf "$build_dir"
cmake -S "$source_dir/examples/player" -B "$build_dir" \
  -DSTEP_AGENT_DIR="$source_dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build_dir" -j 4 >/dev/null

"$source_dir/tests/short_match.sh" example "$server" "$build_dir/my_player" "$build_dir/agent.log"
echo "example: built with add_step_agent and played a clean match"
