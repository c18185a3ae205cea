#!/usr/bin/env bash
# How match-runner --jobs scales: a row of matches played K at a time
# against the same row played one after another, the same seeds, taken in
# turns in one run so that both see the same machine. Prints each row's wall
# time and step latency median (over the 40 ms), how the row at K compares
# with one match's time × N / K, and the machine's load beside each.
#   runner_scale.sh MATCH_RUNNER AGENT [MATCHES [STATES [JOBS [ROUNDS]]]]
# (default 100 matches of 200 states, 15 at a time, one round). It plays on
# port 8888: on a shared machine, run it in a network namespace of its own
# (unshare -n, loopback up).
set -euo pipefail
runner=$1 agent=$2 matches=${3:-100} states=${4:-200} jobs=${5:-15} rounds=${6:-1}
seed=1000

load() { cut -d' ' -f1-3 /proc/loadavg; }

# row K: plays the row K at a time into $row_s (wall seconds) and $row_p50.
row() {
  local began out
  began=$(date +%s.%N)
  if ! out=$("$runner" --agent "$agent" --matches "$matches" --jobs "$1" --seed "$seed" \
             --steps "$states" 2>&1); then
    echo "$out" >&2
    echo "runner_scale.sh: the row at --jobs $1 failed" >&2
    exit 1
  fi
  row_s=$(awk -v a="$began" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  row_p50=$(echo "$out" | sed -n 's/^all .* p50 \(-\{0,1\}[0-9.]*\) p99 .*/\1/p')
}

echo "$matches matches of $states states, --jobs $jobs against --jobs 1, on $(nproc) cores"
for ((r = 1; r <= rounds; r++)); do
  before=$(load)
  row 1
  one_s=$row_s one_p50=$row_p50 middle=$(load)
  row "$jobs"
  after=$(load)
  echo "round $r"
  awk -v s="$one_s" -v p="$one_p50" -v n="$matches" -v l="$before" 'BEGIN {
    printf "  --jobs 1:   %7.1f s (one match %.2f s), latency p50 %.3f ms   load %s\n", s, s / n, p, l }'
  awk -v s="$row_s" -v p="$row_p50" -v one="$one_s" -v op="$one_p50" -v n="$matches" \
      -v k="$jobs" -v l="$middle" -v a="$after" 'BEGIN {
    printf "  --jobs %-4s %7.1f s = %.2f x one match x %d / %d, latency p50 %.3f ms (%+.3f)   load %s, after %s\n",
           k ":", s, s / (one / k), n, k, p, p - op, l, a }'
done
