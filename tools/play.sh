#!/usr/bin/env bash
# Builds what is needed and plays one local match: the sparring server
# against an agent (the stock build/agent, or any agent executable given with
# --agent). Every other argument goes to the server (try --help, --fault
# trickle, --steps 1000). Exits with the server's status.
set -uo pipefail
# Paths on the command line (--agent, --transcript, ...) count from where
# play.sh was called; its own files from the repository.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

usage() {
  cat <<'TEXT'
usage: tools/play.sh [--agent PATH] [SERVER OPTIONS...]
  --agent PATH   the agent executable to play (default: build/agent, built first)
The agent's output is kept while the match runs; after it, play.sh shows its
exit status, how many lines it printed, how many were "timeout", and its
first other lines. Everything else goes to the sparring server:

TEXT
}

agent=""
server_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --agent) [ $# -ge 2 ] || { echo "play.sh: --agent needs a path" >&2; exit 2; }
             agent=$2; shift 2 ;;
    --agent=*) agent=${1#--agent=}; shift ;;
    *) server_args+=("$1"); shift ;;
  esac
done

# With the agent come its recorder and replay, and with the server the match
# report: everything the README's first steps name.
targets=(step_agent_sparring_server step_agent_match_report)
[ -z "$agent" ] && targets+=(agent agent-recorder agent-replay)
"$root/tools/install-deps.sh" play || exit 2
if [ ! -x "$root/build/tools/sparring/sparring-server" ] || [ ! -x "$root/build/agent-replay" ]; then
  echo "play.sh: building (the first build takes a little while)..."
fi
cmake -S "$root" -B "$root/build" >/dev/null || exit 2
cmake --build "$root/build" -j "$jobs" --target "${targets[@]}" >/dev/null || exit 2
server=$root/build/tools/sparring/sparring-server
[ -z "$agent" ] && agent=$root/build/agent
for arg in "${server_args[@]}"; do
  case "$arg" in -h|--help) usage; exec "$server" --help ;; esac
done
if [ ! -x "$agent" ]; then
  echo "play.sh: no agent executable at $agent" >&2
  exit 2
fi

agent_log=$(mktemp)
trap 'rm -f "$agent_log"' EXIT

"$server" "${server_args[@]}" &
server_pid=$!
# A bad command line ends the server at once: then no agent is started.
for _ in $(seq 10); do
  kill -0 "$server_pid" 2>/dev/null || { wait "$server_pid"; exit $?; }
  sleep 0.03
done
"$agent" >"$agent_log" &
agent_pid=$!

wait "$server_pid"
status=$?
# The agent ends by itself once the exchange is over; one that does not is
# reported, not waited for.
for _ in $(seq 50); do kill -0 "$agent_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$agent_pid" 2>/dev/null; then
  kill "$agent_pid"
  echo "agent: still running 5 s after the match; stopped"
else
  wait "$agent_pid"
  agent_status=$?
  lines=$(wc -l <"$agent_log")
  timeouts=$(grep -c '^timeout$' "$agent_log")
  echo "agent: exit status $agent_status, printed $lines lines ($timeouts \"timeout\")"
  grep -v '^timeout$' "$agent_log" | grep -v '^$' | head -n 5 | sed 's/^/  | /'
fi
exit "$status"
