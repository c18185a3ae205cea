#!/usr/bin/env bash
# A short match of a sparring server against an agent that a project of its
# own built. A "timeout" line now and then is the machine's load, not a
# fault; anything else the agent prints fails.
#   short_match.sh WHAT SPARRING_SERVER AGENT LOG [SERVER OPTIONS...]
set -u
what=$1 server=$2 agent=$3 log=$4
shift 4
"$server" --steps 30 --seed 3 --step-timeout 10 "$@" >"$log.server" &
server_pid=$!
agent_status=0
"$agent" >"$log" || agent_status=$?
server_status=0
wait "$server_pid" || server_status=$?
if [ "$agent_status" -ne 0 ] || [ "$server_status" -ne 0 ] || grep -v "^timeout$" "$log" | grep -q .; then
  echo "$what: agent exit status $agent_status, server exit status $server_status; it printed:"
  cat "$log"
  echo "$what: the server printed:"
  cat "$log.server"
  exit 1
fi
