#!/usr/bin/env bash
# Builds what is needed and plays one local match: the sparring server
# against the agent. Arguments go to the server (try --help, --fault trickle,
# --steps 1000). Exits with the server's status.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build >/dev/null || exit 2
cmake --build build -j "$jobs" --target agent sparring-server >/dev/null || exit 2
for arg in "$@"; do
  case "$arg" in -h|--help) exec build/tools/sparring/sparring-server --help ;; esac
done

agent_log=$(mktemp)
trap 'rm -f "$agent_log"' EXIT

build/tools/sparring/sparring-server "$@" &
server=$!
build/agent >"$agent_log" &
agent=$!

wait "$server"
status=$?
# The agent ends by itself once the exchange is over; one that does not is
# reported, not waited for.
for _ in $(seq 50); do kill -0 "$agent" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$agent" 2>/dev/null; then
  kill "$agent"
  echo "agent: still running 5 s after the match; stopped"
else
  wait "$agent"
  agent_status=$?
  lines=$(wc -l <"$agent_log")
  timeouts=$(grep -c '^timeout$' "$agent_log")
  echo "agent: exit status $agent_status, printed $lines lines ($timeouts \"timeout\")"
  grep -v '^timeout$' "$agent_log" | grep -v '^$' | head -n 5 | sed 's/^/  | /'
fi
exit "$status"
