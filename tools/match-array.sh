#!/usr/bin/env bash
# A series of matches spread over a cluster as a Slurm job array, summed up
# as one (see docs/cluster.md). Run by hand, it submits the array and, after
# it, the job that sums it up; the scheduler then runs it once a task and
# once for the total:
#
#   match-array.sh --out DIR --tasks N --matches M --seed S [--array LIST]
#                  [--agent PATH] [--jobs K] [--wait] [RUNNER OPTIONS...]
#   match-array.sh task  --out DIR --tasks N --matches M --seed S [--runner PATH]
#                        [--agent PATH] [--jobs K] [RUNNER OPTIONS...]
#   match-array.sh total --out DIR --tasks N --matches M --seed S [--series PATH]
#                        [--paired] [--sequential WHAT --margin X [--alpha A] [--beta B]]
#
# Task I plays seeds S+I*M to S+I*M+M-1 with match-runner, recording each
# match into DIR/recordings and summing them up into DIR/summaries/task-I.json;
# the total sums every task's summary with match-series into DIR/total.txt
# and DIR/total.json, naming the seeds of the tasks that left none. Every
# path is as the nodes see it.
#SBATCH --job-name=match-series
#SBATCH --nodes=1
set -uo pipefail

# A task's index in the array, as the scheduler gives it: the one line to
# change for another scheduler (see docs/cluster.md), as in
# index=${PBS_ARRAY_INDEX-}, or index=$((SGE_TASK_ID - 1)) for one that
# counts its tasks from 1.
index=${SLURM_ARRAY_TASK_ID-}

# The seeds as the runner counts them: past 4294967295 comes 0.
SEEDS=4294967296

fail() { echo "match-array.sh: $1" >&2; exit 2; }
# A command line it cannot follow, refused as every tool of the kit refuses one.
wrong() { fail "$1 (see --help)"; }

usage() {
  cat <<'TEXT'
usage: match-array.sh --out DIR --tasks N --matches M --seed S [--array LIST]
                      [--agent PATH] [--jobs K] [--wait] [--built DIR]
                      [RUNNER OPTIONS...]
  --out DIR      the folder every node shares: recordings/seed-S.jsonl,
                 summaries/task-I.json, logs/, and the total (total.txt, total.json,
                 and series.html, the series' page)
  --tasks N      the array's tasks; task I plays seeds S+I*M to S+I*M+M-1
  --matches M    matches a task plays
  --seed S       the series' first seed
  --array LIST   the tasks to run, as sbatch --array takes them (default: all,
                 0-(N-1)); run again the tasks the total names: --array 2,5
  --agent PATH   the agent each node plays (its recorder beside it)
  --jobs K       matches a task plays at once (default: the node's cores)
  --wait         wait for the total, print it and exit with its status
  --built DIR    the runner and match-series of the build tree DIR
                 (default: the kit's own, beside this script, or on PATH)
Every other option goes to match-runner, and from it to the server (--steps 200).
The total exits 0 when every match kept to the protocol, 1 when one broke it
or a task left no summary (the series is incomplete), 2 when it cannot sum.
With --compare OTHER_AGENT (to the runner) the total also compares both
agents' recordings of every seed with match-series pairs, into pairs.json and
series.html; --sequential WHAT --margin X [--alpha A] [--beta B] run the
sequential test over all the tasks' seeds there (not in each task): the total
exits 0 when it decided for B, 3 against, 4 when it is not decided, and then
says how many more tasks to submit.

       match-array.sh task --out DIR --tasks N --matches M --seed S
                      [--runner PATH] [--agent PATH] [--jobs K] [RUNNER OPTIONS...]
       match-array.sh total --out DIR --tasks N --matches M --seed S [--series PATH]
What the scheduler runs: one task of the array, its index from
$SLURM_ARRAY_TASK_ID (the script's one line to change for another
scheduler), and the total once every task has ended.
TEXT
}

# whole NAME VALUE: VALUE is a whole number, or the script stops.
whole() {
  [[ $2 =~ ^[0-9]{1,10}$ ]] || wrong "$1 takes a whole number, not '$2'"
}

# The options of every role, as "--name VALUE" or "--name=VALUE"; every
# other word is the runner's.
role="" out="" tasks="" matches="" seed="" array="" agent="" jobs="" wait=""
built="" runner="" series="" paired=""
rest=() testing=()
case "${1:-}" in task|total) role=$1; shift ;; esac
while [ $# -gt 0 ]; do
  case "$1" in
    --out|--tasks|--matches|--seed|--array|--agent|--jobs|--built|--runner|--series)
      [ $# -ge 2 ] || wrong "$1 needs a value"
      name=${1#--}; value=$2; shift 2 ;;
    --out=*|--tasks=*|--matches=*|--seed=*|--array=*|--agent=*|--jobs=*|--built=*|\
    --runner=*|--series=*)
      name=${1%%=*}; name=${name#--}; value=${1#*=}; shift ;;
    --wait) wait=1; shift; continue ;;
    --paired) paired=1; shift; continue ;;
    # A compared series: each task plays both agents; the total compares.
    --compare) [ $# -ge 2 ] || wrong "--compare needs a value"
      paired=1; rest+=("$1" "$2"); shift 2; continue ;;
    --compare=*) paired=1; rest+=("$1"); shift; continue ;;
    # The sequential test is the total's, over every task's seeds.
    --sequential|--margin|--alpha|--beta) [ $# -ge 2 ] || wrong "$1 needs a value"
      testing+=("$1" "$2"); shift 2; continue ;;
    --sequential=*|--margin=*|--alpha=*|--beta=*) testing+=("$1"); shift; continue ;;
    -h|--help) usage; exit 0 ;;
    --record|--record=*|--summary-json|--summary-json=*)
      wrong "${1%%=*} is the series' own: every task records into --out DIR" ;;
    *) rest+=("$1"); shift; continue ;;
  esac
  case "$name" in
    out) out=$value ;;
    tasks) whole --tasks "$value"; tasks=$((10#$value)) ;;
    matches) whole --matches "$value"; matches=$((10#$value)) ;;
    seed) whole --seed "$value"; seed=$((10#$value)) ;;
    array) array=$value ;;
    agent) agent=$value ;;
    jobs) whole --jobs "$value"; jobs=$((10#$value)) ;;
    built) built=$value ;;
    runner) runner=$value ;;
    series) series=$value ;;
  esac
done
[ -n "$out" ] || wrong "names no shared folder (--out DIR)"
[ ${#testing[@]} -eq 0 ] || [ -n "$paired" ] ||
  wrong "--sequential tests B against A: it needs --compare OTHER_AGENT"
[ -n "$tasks" ] && [ "$tasks" -ge 1 ] || wrong "--tasks takes a count from 1 on"
[ -n "$matches" ] && [ "$matches" -ge 1 ] || wrong "--matches takes a count from 1 on"
[ -n "$seed" ] && [ "$seed" -lt "$SEEDS" ] || wrong "--seed takes a seed from 0 to 4294967295"
# The total holds every step's time of every match, as match-series allows.
[ "$tasks" -le 1000000 ] && [ "$matches" -le 1000000 ] &&
  [ $((tasks * matches)) -le 1000000 ] || wrong "a series has at most 1000000 matches"

absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

# The runner and match-series not named (--runner, --series): those of the
# build tree --built DIR, else the kit's, in the bin folder beside this
# script's share folder, else those on PATH. find_tools [--series-only]
find_tools() {
  local here bin
  here=$(cd "$(dirname "$0")" && pwd)
  if [ -n "$built" ]; then
    built=$(absolute "$built")
    runner=${runner:-$built/programs/match-runner/match-runner}
    series=${series:-$built/programs/match-series/match-series}
  elif [ -x "$here/../../bin/match-runner" ]; then
    bin=$(cd "$here/../../bin" && pwd)
    runner=${runner:-$bin/match-runner} series=${series:-$bin/match-series}
  fi
  runner=${runner:-$(command -v match-runner)} series=${series:-$(command -v match-series)}
  [ "${1-}" = --series-only ] || [ -x "$runner" ] ||
    fail "no match-runner found (--built DIR, or the kit's bin on PATH)"
  [ -x "$series" ] || fail "no match-series found (--built DIR, or the kit's bin on PATH)"
}

# The seeds of task I: "first last".
task_seeds() {
  local first=$(((seed + $1 * matches) % SEEDS))
  echo "$first $(((first + matches - 1) % SEEDS))"
}

# One task of the array: the runner for the task's own seeds. A summary of
# an earlier run of this task goes first, so that one that fails now leaves
# none; the new one takes its place only once the runner has written it
# whole.
run_task() {
  [[ $index =~ ^[0-9]{1,10}$ ]] ||
    fail "no task index from the scheduler ('$index'; a task is run by the scheduler's array)"
  index=$((10#$index))
  [ "$index" -lt "$tasks" ] || fail "task $index is past the series' $tasks tasks"
  find_tools
  local seeds summary=$out/summaries/task-$index.json
  read -r -a seeds <<<"$(task_seeds "$index")"
  local partial=$out/summaries/.task-$index.partial.json
  rm -f "$summary" "$partial"
  mkdir -p "$out/recordings" "$out/summaries" || fail "cannot write into $out"
  echo "task $index: seeds ${seeds[0]} to ${seeds[1]} on $(uname -n)"
  local args=(--matches "$matches" --seed "${seeds[0]}" --jobs "${jobs:-$(nproc)}"
              --record "$out/recordings" --summary-json "$partial")
  [ -n "$agent" ] && args+=(--agent "$agent")
  "$runner" "${args[@]}" "${rest[@]}"
  local status=$?
  if [ -s "$partial" ] && [ "$status" -le 1 ]; then
    mv "$partial" "$summary" || status=2
  else
    rm -f "$partial"
    echo "task $index: no summary (the runner's exit status $status)"
  fi
  exit "$status"
}

# The tasks that hold the seeds the total names as missing, for sbatch
# --array: "missing: seeds 1004-1005, 1010 (...)" with 2 matches a task from
# seed 1000 gives "2,5"; tasks one after another make one run, "0-4".
tasks_to_run_again() {
  local line runs run from to starts=() ends=() i list=()
  line=$(grep '^missing: ' "$1") || return 0
  line=${line#missing: seed} line=${line#s } line=${line# } line=${line%% (*}
  IFS=', ' read -r -a runs <<<"$line"
  for run in "${runs[@]}"; do
    from=$(((${run%-*} - seed + SEEDS) % SEEDS / matches))
    to=$(((${run#*-} - seed + SEEDS) % SEEDS / matches))
    if [ ${#ends[@]} -gt 0 ] && [ "$from" -le $((ends[-1] + 1)) ]; then
      ends[-1]=$((to > ends[-1] ? to : ends[-1]))  # goes on from the run before
    else
      starts+=("$from") ends+=("$to")
    fi
  done
  for i in "${!starts[@]}"; do
    list+=("${starts[i]}")
    [ "${ends[i]}" -gt "${starts[i]}" ] && list[-1]+="-${ends[i]}"
  done
  (IFS=,; echo "${list[*]}")
}

# The total: every task's summary with match-series, and the tasks to run
# again when some seeds are missing (a task that left no summary, or one
# whose runner could not play every match).
run_total() {
  find_tools --series-only
  local parts=() index again
  for ((index = 0; index < tasks; index++)); do
    [ -e "$out/summaries/task-$index.json" ] && parts+=("$out/summaries/task-$index.json")
  done
  # a compared series' page is its pairs' (total_pairs); a plain one's is the total's
  local page=()
  [ -n "$paired" ] || page=(--report "$out/series.html")
  "$series" total --parts --seed "$seed" --matches $((tasks * matches)) \
    --summary-json "$out/total.json" "${page[@]}" "${parts[@]}" >"$out/total.txt"
  local status=$?
  again=$(tasks_to_run_again "$out/total.txt")
  [ -n "$again" ] && echo "run again: the same command with --array $again" >>"$out/total.txt"
  [ -n "$paired" ] && total_pairs status
  cat "$out/total.txt"
  exit "$status"
}

# A compared series' total: both agents' recordings of every seed, paired
# by seed, and the sequential test over them when asked; the status it
# gives when the matches' own was 0, and how many more tasks an undecided
# test wants. total_pairs STATUS_NAME
total_pairs() {
  local -n into=$1
  local n=$((tasks * matches)) said more extra
  said=$("$series" pairs --recordings "$out/recordings" --seed "$seed" --matches "$n" \
    --summary-json "$out/pairs.json" --report "$out/series.html" "${testing[@]}")
  local pairs_status=$?
  echo "$said" >>"$out/total.txt"
  [ "$into" -eq 0 ] && into=$pairs_status
  [ "$pairs_status" -eq 4 ] || return 0
  more=$(sed -n 's/.*about \([0-9]*\) more seeds would decide it.*/\1/p' <<<"$said")
  [ -n "$more" ] || return 0
  extra=$(((more + matches - 1) / matches))
  echo "to decide it: the same command with --tasks $((tasks + extra)) --array $tasks-$((tasks + extra - 1))" \
    >>"$out/total.txt"
}

case "$role" in
  task) run_task ;;
  total) run_total ;;
esac

# Submitting, on a node that has sbatch: the tools are found here, and the
# tasks are given their full paths, where the nodes find them too (the kit on
# a shared folder); Slurm runs a copy of this script, away from the kit.
command -v sbatch >/dev/null || fail "sbatch not found: submit from a node of the cluster"
find_tools
mkdir -p "$out/logs" "$out/summaries" "$out/recordings" 2>/dev/null && [ -w "$out" ] ||
  fail "cannot write into $out"
out=$(cd "$out" && pwd)
# The total of an earlier run no longer holds once tasks run again.
rm -f "$out/total.txt" "$out/total.json"
[ -n "$agent" ] && agent=$(absolute "$agent")
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
[ -n "$array" ] || array=0-$((tasks - 1))

shared=(--out "$out" --tasks "$tasks" --matches "$matches" --seed "$seed")
task_args=(task "${shared[@]}" --runner "$runner" --series "$series")
[ -n "$agent" ] && task_args+=(--agent "$agent")
[ -n "$jobs" ] && task_args+=(--jobs "$jobs")
# A task has a node to itself: its matches, one at a time or up to --jobs K
# at once in network namespaces of their own, are the only ones on the
# node's port 8888, and their figures measure no other task.
job=$(sbatch --parsable --exclusive --array="$array" --output="$out/logs/task-%a.out" \
  "$script" "${task_args[@]}" "${rest[@]}") || fail "sbatch refused the array"
job=${job%%;*}
read -r -a last <<<"$(task_seeds $((tasks - 1)))"
echo "series of seeds $seed to ${last[1]}: tasks $array of 0-$((tasks - 1)) as job $job"
total=(--dependency=afterany:"$job" --output="$out/logs/total.out" --job-name=match-series-total
       "$script" total "${shared[@]}" --series "$series" ${paired:+--paired} "${testing[@]}")
if [ -z "$wait" ]; then
  total_job=$(sbatch --parsable "${total[@]}") || fail "sbatch refused the total"
  echo "the total: job ${total_job%%;*}, into $out/total.txt"
  exit 0
fi
sbatch --wait --quiet "${total[@]}" >/dev/null
status=$?
[ -s "$out/total.txt" ] || fail "the total wrote nothing (see $out/logs/total.out)"
cat "$out/total.txt"
exit "$status"
