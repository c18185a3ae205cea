// A player for the kits' tests, through the JavaScript kit: it answers each
// state with the fold of its view that tests/support/view_checksum.h makes,
// and step[1] -1 when the deadline does not look right (28 to 39 ms away as
// the decision starts). A state whose primary_record[0] is 99 it spends
// 100 ms on first, so that newer states wait for it. A state of more than
// 50 000 triples, too many to fold in time, it answers with the low 31 bits
// of their sum and step[1] 1.
'use strict';
const path = require('path');
const step_pipe = require(path.join(__dirname, '..', '..', 'kits', 'javascript', 'step_pipe.js'));

const fold = (total, value) => Math.imul((total ^ value) >>> 0, 16777619) >>> 0;

step_pipe.run((view) => {
  const left = view.time_left();
  if (view.triple_count > 50000) {
    let sum = 0;
    for (const v of view.triples) sum += v;
    return [Number(BigInt(sum) & 0x7fffffffn), 1];
  }
  let total = 2166136261;
  for (const grid of [view.grid_a, view.grid_b]) for (const row of grid) for (const v of row) total = fold(total, v);
  total = fold(total, view.extra);
  for (const v of view.primary_record) total = fold(total, v);
  for (const rows of [view.secondary_records, view.pairs]) for (const row of rows) for (const v of row) total = fold(total, v);
  total = fold(total, view.triple_count);
  for (const v of view.triples) total = fold(total, v);
  total = fold(total, view.index);
  if (view.primary_record[0] === 99) {
    const until = process.hrtime.bigint() + 100_000_000n;
    while (process.hrtime.bigint() < until) {}
  }
  return [total & 0x7fffffff, left > 28 && left <= 39 ? 0 : -1];
});
