#!/usr/bin/env bash
# Builds what is needed and plays local matches: the sparring server against
# an agent (the stock build/agent, or any agent executable given with
# --agent), once or --matches N times, recorded with the agent's recorder
# when --record is given. Every other argument goes to the server (try
# --help, --fault trickle, --steps 1000). Exits with the server's status, or
# for a row of matches 0 when every one kept to the protocol and 1 when any
# broke it.
set -uo pipefail
# Paths on the command line (--agent, --record, --transcript, ...) count from
# where play.sh was called; its own files from the repository.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# The agent's port, as /proc/net/tcp writes it: 127.0.0.1:8888.
AGENT_PORT_HEX=0100007F:22B8
SHOWN_LINES=5

usage() {
  cat <<'TEXT'
usage: tools/play.sh [--agent PATH] [--record FILE] [SERVER OPTIONS...]
       tools/play.sh --matches N [--agent PATH] [--record DIR] [--summary-json FILE]
                     [SERVER OPTIONS...]
  --agent PATH         the agent executable to play (default: build/agent, built first)
  --record FILE        play the agent's recorder (PATH-recorder, beside the agent)
                       in its place and record the match to FILE; its first line
                       carries the server's seed and options, so PATH-replay FILE
                       tells how to play the same match again
  --matches N          play N matches one after another, the first with the
                       server's --seed S (default: from the clock), then S+1, S+2, ...;
                       one line for each, then all of them together
  --record DIR         with --matches: one recording a match, DIR/seed-S.jsonl
  --summary-json FILE  with --matches: the figures of all matches and of each, as JSON
  --built DIR          play the programs already built in DIR; build nothing
  --help               this text, and the server's options
The agent's output is kept while a match runs; after it, play.sh shows its
exit status, how many lines it printed, how many were "timeout" (its late
steps), and its first other lines. An agent that exits before it connects
stops the server at once. Everything else goes to the sparring server:

TEXT
}

fail() { echo "play.sh: $1" >&2; exit 2; }

# play.sh's own options, as "--name VALUE" or "--name=VALUE" (and the
# server's --seed, which a row of matches counts from); every other word is
# the server's.
agent="" record="" matches="" summary_json="" built="" seed="" help=""
server_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --agent|--record|--matches|--summary-json|--built|--seed)
      [ $# -ge 2 ] || fail "$1 needs a value"
      name=${1#--}; value=$2; shift 2 ;;
    --agent=*|--record=*|--matches=*|--summary-json=*|--built=*|--seed=*)
      name=${1%%=*}; name=${name#--}; value=${1#*=}; shift ;;
    -h|--help) help=1; shift; continue ;;
    *) server_args+=("$1"); shift; continue ;;
  esac
  case "$name" in
    agent) agent=$value ;;
    record) record=$value ;;
    matches) matches=$value ;;
    summary-json) summary_json=$value ;;
    built) built=$value ;;
    # A seed play.sh cannot count from goes to the server, which says why.
    seed) if [[ $value =~ ^[0-9]{1,10}$ ]]; then seed=$((10#$value)); else server_args+=(--seed "$value"); fi ;;
  esac
done

bin=${built:-$root/build}
server=$bin/programs/sparring/sparring-server
series=$bin/programs/match-series/match-series

# The help needs nothing built: the server's part is there once it is.
if [ -n "$help" ]; then
  usage
  if [ -x "$server" ]; then exec "$server" --help; fi
  echo "(the server's options are listed here once it is built: run tools/play.sh once)"
  exit 0
fi

if [ -n "$matches" ]; then
  [[ $matches =~ ^[0-9]{1,5}$ ]] && [ "$matches" -ge 1 ] || fail "--matches takes a count from 1 to 99999"
  for arg in "${server_args[@]}"; do
    case "$arg" in
      --transcript|--transcript=*|--report|--report=*)
        fail "${arg%%=*} names one file for one match; with --matches, --record DIR keeps each" ;;
    esac
  done
elif [ -n "$summary_json" ]; then
  server_args+=(--summary-json "$summary_json")
  summary_json=""
fi
[ -n "$seed" ] && [ "$seed" -gt 4294967295 ] && server_args+=(--seed "$seed") && seed=""
# A recording, and every match of a row, needs its seed known before it starts.
if [ -z "$seed" ] && { [ -n "$matches" ] || [ -n "$record" ]; }; then
  seed=$(($(date +%s) % 4294967296))
fi

if [ -z "$built" ]; then
  # With the agent come its recorder and replay, and with the server the
  # match report: everything the README's first steps name.
  targets=(step_agent_sparring_server step_agent_match_report step_agent_match_series)
  [ -z "$agent" ] && targets+=(agent agent-recorder agent-replay)
  "$root/tools/install-deps.sh" play || exit 2
  if [ ! -x "$server" ] || [ ! -x "$series" ] || [ ! -x "$root/build/agent-replay" ]; then
    echo "play.sh: building (the first build takes a little while)..."
  fi
  cmake -S "$root" -B "$root/build" >/dev/null || exit 2
  cmake --build "$root/build" -j "$jobs" --target "${targets[@]}" >/dev/null || exit 2
fi
[ -z "$agent" ] && agent=$bin/agent
[ -x "$agent" ] || fail "no agent executable at $agent"
recorder=$agent-recorder
if [ -n "$record" ] && [ ! -x "$recorder" ]; then
  fail "no recorder beside the agent: $recorder (add_step_agent builds NAME-recorder beside NAME)"
fi
# A bad server option is refused before anything is played or written.
seed_args=()
[ -n "$seed" ] && seed_args=(--seed "$seed")
"$server" "${server_args[@]}" "${seed_args[@]}" --print-match >/dev/null || exit 2

if [ -n "$matches" ]; then
  if [ -n "$record" ]; then
    mkdir -p "$record" 2>/dev/null && [ -w "$record" ] || fail "cannot write recordings into $record"
  fi
  if [ -n "$summary_json" ]; then
    (: >>"$summary_json") 2>/dev/null || fail "cannot write $summary_json"
  fi
fi

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
agent_log=$work/agent.out
agent_errors=$work/agent.err

# Is the server still waiting for its agent? It listens until one connects.
server_listens() {
  awk -v at="$AGENT_PORT_HEX" '$2 == at && $4 == "0A" { found = 1 } END { exit !found }' \
    /proc/net/tcp 2>/dev/null
}

# The agent's first lines other than "timeout", standard output first.
agent_lines() {
  cat "$agent_log" "$agent_errors" | grep -v '^timeout$' | grep -v '^$' |
    head -n "$SHOWN_LINES" | sed 's/^/  | /'
}

report_agent() {
  local status=$1 lines timeouts
  lines=$(wc -l <"$agent_log")
  timeouts=$(grep -c '^timeout$' "$agent_log")
  echo "agent: exit status $status, printed $lines lines ($timeouts \"timeout\")"
  agent_lines
}

# One match: play_match SEED RECORDING SERVER_OUTPUT [SERVER OPTIONS...], with
# SEED, RECORDING and SERVER_OUTPUT empty where there is none (the server then
# prints to the terminal). Its status is the server's, or 1 when the agent
# exited before it connected, or 2 when nothing could be played; the agent's
# is left in agent_status.
play_match() {
  local args=("${server_args[@]}") command=("$agent")
  [ -n "$1" ] && args+=(--seed "$1")
  args+=("${@:4}")
  if [ -n "$2" ]; then
    local match
    match=$("$server" "${args[@]}" --print-match) || return 2
    command=("$recorder" "$2" --server-match "$match")
  fi
  if [ -n "$3" ]; then "$server" "${args[@]}" >"$3" & else "$server" "${args[@]}" & fi
  local server_pid=$!
  # A bad command line, or a port taken, ends the server at once: then no
  # agent is started.
  for _ in $(seq 10); do
    kill -0 "$server_pid" 2>/dev/null || { wait "$server_pid"; return $?; }
    sleep 0.03
  done
  "${command[@]}" >"$agent_log" 2>"$agent_errors" &
  local agent_pid=$! gone=0
  # An agent that ends while the server still waits for it never connected;
  # seen twice in a row, so that one in the middle of connecting is not
  # taken for it.
  while kill -0 "$server_pid" 2>/dev/null; do
    if ! kill -0 "$agent_pid" 2>/dev/null && server_listens; then
      gone=$((gone + 1))
      if [ "$gone" -ge 2 ]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid"
        wait "$agent_pid"
        agent_status=$?
        echo "play.sh: the agent exited with status $agent_status before it connected;" \
             "the server is stopped"
        agent_lines
        agent_status=""  # told already
        return 1
      fi
    else
      gone=0
    fi
    sleep 0.05
  done
  wait "$server_pid"
  local status=$?
  # The agent ends by itself once the exchange is over; one that does not is
  # reported, not waited for.
  for _ in $(seq 50); do kill -0 "$agent_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$agent_pid" 2>/dev/null; then
    kill "$agent_pid"
    agent_status=""
    echo "agent: still running 5 s after the match; stopped"
  else
    wait "$agent_pid"
    agent_status=$?
  fi
  return "$status"
}

if [ -z "$matches" ]; then
  play_match "$seed" "$record" ""
  status=$?
  [ -n "${agent_status-}" ] && report_agent "$agent_status"
  if [ -n "$record" ] && [ -s "$record" ]; then
    echo "recorded: $record (play it through the player again: $agent-replay $record)"
  fi
  exit "$status"
fi

# A row of matches: one line each, the server's own words only for a match
# that broke the protocol, then all of them together.
summaries=()
for ((i = 0; i < matches; i++)); do
  s=$(((seed + i) % 4294967296))
  recording=""
  [ -n "$record" ] && recording=$record/seed-$s.jsonl
  rm -f "$work/$s.json"
  agent_status=""
  play_match "$s" "$recording" "$work/$s.server" --summary-json "$work/$s.json"
  status=$?
  if [ ! -s "$work/$s.json" ]; then
    # No match was played (no agent, no port): the series ends here.
    echo "seed $s: no match played"
    cat "$work/$s.server" 2>/dev/null
    [ -n "$agent_status" ] && report_agent "$agent_status"
    exit "$status"
  fi
  late=$(grep -c '^timeout$' "$agent_log")
  "$series" line "$work/$s.json" "$late"
  [ "$status" -ne 0 ] && grep -E '^    (- |\(and )' "$work/$s.server"
  [ -n "$agent_status" ] && [ "$agent_status" -ne 0 ] && report_agent "$agent_status"
  summaries+=("$work/$s.json" "$late")
done
json_args=()
[ -n "$summary_json" ] && json_args=(--summary-json "$summary_json")
"$series" total "${json_args[@]}" "${summaries[@]}"
