#!/usr/bin/env bash
# A series of matches over a one-node Slurm cluster that the test starts
# itself, submitted with the command docs/cluster.md shows, from a kit
# installed from the build: four tasks of two matches sum to what eight
# matches from the same first seed give on one machine; a task whose agent is
# missing leaves the series incomplete, naming its seeds, and running that
# task alone again completes it.
#   tests/cluster/series_test.sh BUILD_DIR
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: tests/cluster/series_test.sh BUILD_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd) || exit 2

# In namespaces of its own: port 8888 and the daemons' ports are this
# test's, and whatever it leaves running ends with it.
[ "$(id -u)" -eq 0 ] || { echo "the cluster test runs Slurm's daemons: it needs root" >&2; exit 1; }
if [ -z "${CLUSTER_TEST_ALONE-}" ]; then
  exec unshare --net --pid --fork --mount-proc env CLUSTER_TEST_ALONE=1 "$0" "$@"
fi

# The commands as docs/cluster.md shows them, run from the kit's folder.
SUBMIT='share/step_agent/match-array.sh --out series --tasks 4 --matches 2 --seed 1000 --agent bin/my_player --steps 50 --wait'
RERUN="$SUBMIT --array 2"

passes=0 failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok: $1"; passes=$((passes + 1)); return; fi
  echo "FAILED: $1"
  echo "  expected: $2"
  echo "  actual:   $3"
  failures=$((failures + 1))
}

# What the series must add up to, from a summary's JSON: its counts and the
# seeds of its matches.
figures() {
  python3 -c 'import json, sys
t = json.load(open(sys.argv[1]))
print(*(t[k] for k in ("matches", "states_sent", "steps_answered", "late_steps",
                       "violations", "broke_protocol")), [m["seed"] for m in t["each"]])' "$1"
}

for command in "$SUBMIT" "$RERUN"; do
  grep -qxF "$command" "$root/docs/cluster.md" ||
    { echo "docs/cluster.md does not show: $command"; exit 1; }
done

source "$root/tests/cluster/one_node_slurm.sh"
scratch=$(mktemp -d) || exit 2
trap 'slurm_stop; rm -rf "$scratch"' EXIT
kit=$scratch/kit
cmake --install "$build" --prefix "$kit" >/dev/null || exit 1
for suffix in "" -recorder -replay; do
  cp "$build/tests/agent_late_fifth$suffix" "$kit/bin/my_player$suffix" || exit 1
done
slurm_loopback || exit 1

# The same series on this machine alone, in one row.
"$kit/bin/match-runner" --agent "$kit/bin/my_player" --matches 8 --seed 1000 --jobs 2 \
  --record "$scratch/one" --summary-json "$scratch/one.json" --steps 50 >"$scratch/one.txt"
one_status=$?
one=$(figures "$scratch/one.json")
check "eight matches of 50 states, 10 late steps each, on one machine" \
  "8 400 400 80 0 0 [1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007]" "$one"

slurm_start "$scratch/slurm" || exit 1
cd "$kit" || exit 2

# shown OUTPUT COMMAND: runs a command of the test's own, shown first, and
# keeps what it printed in OUTPUT too; its status.
shown() {
  echo "\$ $2"
  eval "$2" >"$1" 2>&1
  local status=$?
  cat "$1"
  return "$status"
}

shown "$scratch/array.txt" "$SUBMIT"
status=$?
check "the array's total exits as the row does" "$one_status" "$status"
check "the array's total is the row's" "$one" "$(figures series/total.json)"
check "a recording a match" 8 "$(ls series/recordings | grep -c '^seed-100[0-7]\.jsonl$')"
check "the total's page, a row a match" 8 "$(grep -o '"seed":100[0-7]' series/series.html | sort -u | wc -l)"

shown "$scratch/failed.txt" "$SUBMIT --array 2 --agent bin/no_such_player"
status=$?
check "a task that failed leaves the series incomplete" 1 "$status"
check "the total names its seeds" "missing: seeds 1004-1005 (no summary holds them)" \
  "$(grep '^missing:' "$scratch/failed.txt")"
check "and the task to run again" "run again: the same command with --array 2" \
  "$(grep '^run again:' "$scratch/failed.txt")"

shown "$scratch/again.txt" "$RERUN"
status=$?
check "run again, the task completes the series" "$one_status" "$status"
check "and its total is the row's again" "$one" "$(figures series/total.json)"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
