#!/usr/bin/env bash
# Builds what is needed and plays local matches with match-runner: the
# sparring server (or a server of your own, --server) against an agent (the
# stock build/agent, or any agent executable given with --agent), once or
# --matches N times, up to --jobs K at a time, recorded with the agent's
# recorder when --record is given. Every other argument goes to match-runner
# and through it to the server (try --help, --fault trickle, --steps 1000).
set -uo pipefail
# Paths on the command line (--agent, --record, --transcript, ...) count from
# where play.sh was called; its own files from the repository.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

fail() { echo "play.sh: $1" >&2; exit 2; }

# play.sh's own options are --built and --help; the rest is match-runner's,
# of which play.sh only looks for --agent, to know what to build.
built="" help="" own_agent=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --built) [ $# -ge 2 ] || fail "--built needs a value (see --help)"; built=$2; shift 2 ;;
    --built=*) built=${1#*=}; shift ;;
    -h|--help) help=1; shift ;;
    --agent|--agent=*) own_agent=1; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done

bin=${built:-$root/build}
runner=$bin/programs/match-runner/match-runner

# The help needs nothing built: match-runner's part is there once it is.
if [ -n "$help" ]; then
  cat <<'TEXT'
usage: tools/play.sh [--agent PATH] [--record FILE] [SERVER OPTIONS...]
       tools/play.sh --matches N [--jobs K] [--agent PATH] [--record DIR] [--summary-json FILE]
                     [SERVER OPTIONS...]
       tools/play.sh --compare OTHER_AGENT --matches N --record DIR [--agent PATH] [...]
  --built DIR          play the programs already built in DIR; build nothing
  --help               this text, match-runner's and the server's options
play.sh builds the agent (unless --agent names one), its recorder and
replay, the sparring server, match-report, match-compare and match-runner,
then runs match-runner with every other argument:

TEXT
  if [ -x "$runner" ]; then exec "$runner" --help; fi
  echo "(the server's options are listed here once it is built: run tools/play.sh once)"
  exit 0
fi

if [ -z "$built" ]; then
  # With the agent come its recorder and replay, and with the server the
  # match report and the comparison of two runs: everything the README's
  # first steps name.
  targets=(step_agent_sparring_server step_agent_match_report step_agent_match_compare
           step_agent_match_runner)
  [ -z "$own_agent" ] && targets+=(agent agent-recorder agent-replay)
  "$root/tools/install-deps.sh" play || exit 2
  if [ ! -x "$runner" ] || [ ! -x "$root/build/agent-replay" ]; then
    echo "play.sh: building (the first build takes a little while)..."
  fi
  cmake -S "$root" -B "$root/build" >/dev/null || exit 2
  cmake --build "$root/build" -j "$jobs" --target "${targets[@]}" >/dev/null || exit 2
fi
[ -x "$runner" ] || fail "no match-runner in $bin (the target step_agent_match_runner builds it)"
exec "$runner" "${args[@]}"
