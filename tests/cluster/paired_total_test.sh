#!/usr/bin/env bash
# The cluster's total of a compared series, without a cluster: one task's
# matches played as the task plays them (match-runner --compare into
# DIR/recordings), then match-array.sh's total role with the sequential
# test over them. The example player against the stock one on the made-up
# objective, 6 seeds: too few to decide, so the total exits 4 and says how
# many more tasks to submit.
#   paired_total_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1 build=$2
out=$(mktemp -d) || exit 1
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $1" >&2; exit 1; }
mkdir -p "$out/recordings" "$out/summaries"
"$build/programs/match-runner/match-runner" --agent "$build/tests/agent_example" \
  --compare "$build/tests/agent_stock" --matches 6 --seed 7 --steps 20 --objective toy \
  --record "$out/recordings" --summary-json "$out/summaries/task-0.json" >"$out/runner.txt" ||
  fail "the task's runner exited $?: $(cat "$out/runner.txt")"
"$source_dir/tools/match-array.sh" total --out "$out" --tasks 1 --matches 6 --seed 7 \
  --built "$build" --paired --sequential outcome --margin 5 >"$out/said.txt"
status=$?
cat "$out/said.txt"
[ "$status" -eq 4 ] || fail "the total exited $status, not 4 (not decided)"
grep -q '^paired series: 6 seeds, 6 compared$' "$out/said.txt" || fail "no paired series line"
grep -q '^  outcome          B - A mean -' "$out/said.txt" || fail "no outcome over the seeds"
grep -q '^sequential test on outcome (margin 5, alpha 0.05, beta 0.05): not decided after 6 seeds; about 4 more seeds would decide it' \
  "$out/said.txt" || fail "no undecided test"
grep -qx 'to decide it: the same command with --tasks 2 --array 1-1' "$out/said.txt" ||
  fail "no tasks to submit"
[ -s "$out/series.html" ] && [ -s "$out/pairs.json" ] && [ -s "$out/total.txt" ] ||
  fail "the total's files are missing"
echo "ok"
