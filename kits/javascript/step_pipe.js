// SPDX-License-Identifier: MIT
// A player for step-agent-pipe, in JavaScript for Node.js, with nothing but
// Node's own modules.
//
// Write one function, choose_step(view), and hand it to run():
//
//   const step_pipe = require('./step_pipe.js');
//   step_pipe.run((view) => [0, 0]);
//
// and play it with `step-agent-pipe -- node my_player.js`. The kit reads the
// pipe's framing (docs/pipe-protocol.md), skips the states a newer one has
// overtaken, and writes the answer, the offers and the notes. Standard
// output is the pipe's: console.log and process.stdout go to standard error.
//
// The view's fields, by name: index, extra, grid_a (16 rows of 17), grid_b
// (17 rows of 16), primary_record (5 values), secondary_records (3 rows of
// 5), pairs (4 rows of 2), triples (an Int32Array, 3 values a triple,
// triple_count of them; view.triple(i) gives one) and deadline_ns, a BigInt
// on process.hrtime.bigint()'s clock; view.time_left() is the milliseconds
// to it. view.offer([a, b]) offers the best step so far, which goes out at
// the deadline should choose_step not have returned; view.note('depth', 5)
// and view.note('why', 'text') note numbers and texts for the recording.
'use strict';

const fs = require('fs');
const os = require('os');

const VERSION = 2;
const MAGIC = Buffer.from('STEPPIPE', 'latin1');
const HELLO = 1, GRIDS = 2, STATE = 3, STATE_IN_FILE = 4;
const PLAYER_HELLO = 0x81, ANSWER = 0x82, OFFER = 0x83, NOTE_NUMBER = 0x84, NOTE_TEXT = 0x85;
const STATE_FIXED = 144;
// The next state comes just after the deadline of the last: the kit is awake
// for it from AWAKE_BEFORE_NS before that deadline to AWAKE_AFTER_NS after
// it, reading without sleeping, since a process that slept through the
// step wakes late on a busy or virtual machine.
const AWAKE_BEFORE_NS = 500_000n, AWAKE_AFTER_NS = 4_000_000n;
const LITTLE = os.endianness() === 'LE';
const BIG_BODY = 1 << 16;

class PipeError extends Error {}

let out = 1;  // the pipe's descriptor

function write(bytes) {
  let at = 0;
  while (at < bytes.length) at += fs.writeSync(out, bytes, at, bytes.length - at);
}

function head(kind, length) {
  const b = Buffer.alloc(8 + length);
  b.writeUInt32LE(kind, 0);
  b.writeUInt32LE(length, 4);
  return b;
}

function answer(kind, request, step) {
  const b = head(kind, 16);
  b.writeBigInt64LE(request, 8);
  b.writeInt32LE(step[0] | 0, 16);
  b.writeInt32LE(step[1] | 0, 20);
  write(b);
}

function note(request, name, value) {
  const n = Buffer.from(String(name), 'utf8');
  let b;
  if (typeof value === 'string') {
    const t = Buffer.from(value, 'utf8');
    b = head(NOTE_TEXT, 12 + n.length + t.length);
    b.writeBigInt64LE(request, 8);
    b.writeUInt32LE(n.length, 16);
    n.copy(b, 20);
    t.copy(b, 20 + n.length);
  } else {
    b = head(NOTE_NUMBER, 16 + n.length);
    b.writeBigInt64LE(request, 8);
    b.writeDoubleLE(Number(value), 16);
    n.copy(b, 24);
  }
  write(b);
}

function rows(values, columns) {
  const out = [];
  for (let i = 0; i < values.length; i += columns) out.push(values.slice(i, i + columns));
  return out;
}

function int32s(buffer, at, count) {
  const offset = buffer.byteOffset + at;
  if (LITTLE && offset % 4 === 0) return new Int32Array(buffer.buffer, offset, count);
  const values = new Int32Array(count);
  for (let i = 0; i < count; ++i) values[i] = buffer.readInt32LE(at + 4 * i);
  return values;
}

class View {
  time_left() { return Number(this.deadline_ns - process.hrtime.bigint()) / 1e6; }
  triple(i) { const t = this.triples; return [t[3 * i], t[3 * i + 1], t[3 * i + 2]]; }
  offer(step) { answer(OFFER, this._request, step); }
  note(name, value) { note(this._request, name, value); }
}

// Whole messages out of the chunks as they come; a body is joined once,
// when it is all there.
class Messages {
  constructor() { this.chunks = []; this.length = 0; }
  take(chunk) { this.chunks.push(chunk); this.length += chunk.length; }
  join(n) {
    if (this.chunks[0].length < n) {
      this.chunks = [Buffer.concat(this.chunks, this.length)];
    }
    const first = this.chunks[0];
    const taken = first.subarray(0, n);
    if (first.length === n) this.chunks.shift(); else this.chunks[0] = first.subarray(n);
    this.length -= n;
    return taken;
  }
  next() {
    if (this.length < 8) return null;
    const h = this.chunks[0].length >= 8 ? this.chunks[0] : Buffer.concat(this.chunks, this.length);
    const kind = h.readUInt32LE(0), length = h.readUInt32LE(4);
    if (this.length < 8 + length) {
      if (length < BIG_BODY) return null;
      this.join(8);
      return { kind, body: this.rest_of(length) };
    }
    this.join(8);
    // A fresh buffer for a body that does not lie aligned, for its Int32Array.
    let body = this.join(length);
    if (body.byteOffset % 4 !== 0) body = Buffer.from(body);
    return { kind, body };
  }
  // A big body, read straight into a buffer of its own as the pipe writes
  // it, rather than in the stream's small chunks.
  rest_of(length) {
    const body = Buffer.allocUnsafe(length);
    let have = 0;
    for (const c of this.chunks) { c.copy(body, have); have += c.length; }
    this.chunks = [];
    this.length = 0;
    while (have < length) {
      let n;
      try {
        n = fs.readSync(0, body, have, length - have, null);
      } catch (e) {
        if (e.code === 'EAGAIN') continue;
        throw e;
      }
      if (n === 0) process.exit(0);
      have += n;
    }
    return body;
  }
}

function run(choose_step) {
  // Standard output is the pipe's: what the player prints goes to standard error.
  process.stdout.write = process.stderr.write.bind(process.stderr);
  console.log = console.error;
  const messages = new Messages();
  let greeted = false, grid_a = null, grid_b = null, newest = null, scheduled = false;
  let newest_in_file = false;  // newest points at its body in the state file

  const fail = (why) => {
    process.stderr.write(`step_pipe: ${why}\n`);
    process.exit(2);
  };
  const hello = head(PLAYER_HELLO, 20);
  MAGIC.copy(hello, 8);
  hello.writeUInt32LE(VERSION, 16);
  hello.writeBigInt64LE(process.hrtime.bigint(), 20);
  try { write(hello); } catch (e) { process.exit(0); }

  const view_of = (body) => {
    const v = new View();
    v._request = body.readBigInt64LE(0);
    v.index = Number(body.readBigInt64LE(8));
    v.deadline_ns = body.readBigInt64LE(16);
    v.extra = body.readInt32LE(24);
    const fixed = Array.from(int32s(body, 28, 28));
    v.primary_record = fixed.slice(0, 5);
    v.secondary_records = rows(fixed.slice(5, 20), 5);
    v.pairs = rows(fixed.slice(20, 28), 2);
    v.triple_count = body.readUInt32LE(140);
    v.triples = int32s(body, STATE_FIXED, 3 * v.triple_count);
    v.grid_a = grid_a;
    v.grid_b = grid_b;
    return v;
  };

  // The body a state-in-file message points at, or null when the pipe has
  // begun to write a newer state over it.
  const from_file = (pointer) => {
    if (pointer.length !== 24) fail(`a state-in-file message of ${pointer.length} bytes`);
    const fd = pointer.readInt32LE(8), length = pointer.readUInt32LE(12);
    const offset = Number(pointer.readBigUInt64LE(16));
    const body = Buffer.allocUnsafe(length), again = Buffer.alloc(8);
    try {
      for (let have = 0; have < length;) {
        const n = fs.readSync(fd, body, have, length - have, offset + have);
        if (n === 0) fail('the state file ends before its state');
        have += n;
      }
      fs.readSync(fd, again, 0, 8, offset);
    } catch (e) {
      fail(`cannot read the state file: ${e.message}`);
    }
    // The pipe writes a body from its start: a request that still stands
    // there now means the bytes read were all this state's.
    const stands = pointer.subarray(0, 8);
    return body.subarray(0, 8).equals(stands) && again.equals(stands) ? body : null;
  };

  const decide = () => {
    scheduled = false;
    if (!newest) return;
    const body = newest_in_file ? from_file(newest) : newest;
    newest = null;
    // null: the pipe began to write a newer state over it, which is on its way.
    if (!body) return;
    const view = view_of(body);
    let step;
    try {
      const s = choose_step(view);
      step = [Number(s[0]), Number(s[1])];
      if (!Number.isInteger(step[0]) || !Number.isInteger(step[1])) throw new TypeError(`not a step: ${s}`);
    } catch (e) {
      const text = String(e && e.stack ? e.stack.split('\n')[0] : e).replace(/[\r\n]/g, ' ');
      process.stderr.write(`choose_step threw on state ${view.index}: ${text}\n`);
      return;
    }
    answer(ANSWER, view._request, step);
    stay_awake_for(view.deadline_ns);
  };

  const guarded_decide = () => {
    try { decide(); } catch (e) { if (e.code === 'EPIPE') process.exit(0); throw e; }
  };

  // Reads fd 0 (which Node keeps non-blocking) without sleeping, from just
  // before `deadline_ns` until a state comes or the moment has passed.
  const spare = Buffer.allocUnsafe(1 << 16);
  // What the pipe holds, without waiting: true when a chunk was taken, false
  // when it holds nothing, null when the stream's own reading tells what is wrong.
  const read_now = () => {
    let n;
    try {
      n = fs.readSync(0, spare, 0, spare.length, null);
    } catch (e) {
      return e.code === 'EAGAIN' ? false : null;
    }
    if (n === 0) process.exit(0);
    took(Buffer.from(spare.subarray(0, n)));
    return true;
  };
  const stay_awake_for = (deadline_ns) => {
    const wait_ms = Number(deadline_ns - AWAKE_BEFORE_NS - process.hrtime.bigint()) / 1e6;
    setTimeout(() => {
      const until = deadline_ns + AWAKE_AFTER_NS;
      while (!newest && process.hrtime.bigint() < until) {
        if (read_now() === null) return;
      }
      // A state read here is decided on at once, not on the event loop's
      // next turn, which would look at its descriptors first; whatever else
      // the pipe holds is read before, so that a newer state replaces it.
      if (!newest) return;
      while (read_now() === true) {}
      guarded_decide();
    }, Math.max(0, wait_ms));
  };

  const read = (kind, body) => {
    if (!greeted) {
      if (kind !== HELLO || body.length !== 12 || !body.subarray(0, 8).equals(MAGIC))
        fail("the pipe's first message is no greeting");
      const version = body.readUInt32LE(8);
      if (version !== VERSION)
        fail(`the pipe speaks version ${version} and this kit version ${VERSION}: use the kit of the pipe's version`);
      greeted = true;
    } else if (kind === GRIDS) {
      const values = Array.from(int32s(body, 0, 544));
      grid_a = rows(values.slice(0, 272), 17);
      grid_b = rows(values.slice(272), 16);
    } else if (kind === STATE || kind === STATE_IN_FILE) {
      newest = body;  // an older one not yet decided on is skipped
      newest_in_file = kind === STATE_IN_FILE;
    } else {
      fail(`a message of unknown kind 0x${kind.toString(16)}`);
    }
  };

  const took = (chunk) => {
    messages.take(chunk);
    for (let m; (m = messages.next()) !== null;) read(m.kind, m.body);
    // Decided on once the data that came with it has been read: a newer
    // state waiting in the pipe replaces this one first.
    if (newest && !scheduled) {
      scheduled = true;
      setImmediate(guarded_decide);
    }
  };
  process.stdin.on('data', took);
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
}

module.exports = { run, VERSION, PipeError };
