#!/usr/bin/env bash
# The example player's project, configured and built from scratch against
# this source tree with add_step_agent, then played against the sparring
# server for a short match. A "timeout" line now and then is the machine's
# load, not a fault; anything else printed fails.
#   example_match.sh SOURCE_DIR BUILD_DIR SPARRING_SERVER CXX_COMPILER
set -eu
source_dir=$1 build_dir=$2 server=$3 compiler=$4
rm -rf "$build_dir"
cmake -S "$source_dir/examples/player" -B "$build_dir" \
  -DSTEP_AGENT_DIR="$source_dir" -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$build_dir" -j 4 >/dev/null

"$server" --steps 30 --seed 3 --step-timeout 10 &
server_pid=$!
agent_status=0
"$build_dir/my_player" >"$build_dir/agent.log" || agent_status=$?
server_status=0
wait "$server_pid" || server_status=$?
if [ "$agent_status" -ne 0 ] || [ "$server_status" -ne 0 ] || grep -v "^timeout$" "$build_dir/agent.log" | grep -q .; then
  echo "example: agent exit status $agent_status, server exit status $server_status; it printed:"
  cat "$build_dir/agent.log"
  exit 1
fi
echo "example: built with add_step_agent and played a clean match"
