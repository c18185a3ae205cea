#!/usr/bin/env bash
# A 200-step match of the sparring server against the agent under valgrind's
# memcheck: any invalid read or write, or memory definitely lost, fails it.
# AGENT is the stock player's, so the server holds it to that player's rule.
#   valgrind_match.sh AGENT SPARRING_SERVER
set -u
agent=$1 server=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$server" --steps 200 --seed 5 --step-timeout 10 --stock-rule >"$log.server" &
server_pid=$!
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite "$agent" >"$log" 2>&1
agent_status=$?
wait "$server_pid"
server_status=$?

cat "$log.server"
rm -f "$log.server"
if [ "$agent_status" -ne 0 ] || [ "$server_status" -ne 0 ]; then
  echo "memcheck: agent exit status $agent_status, server exit status $server_status"
  cat "$log"
  exit 1
fi
echo "memcheck: clean"
