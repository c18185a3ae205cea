// Draws the match report from the data the report tool put into
// #match-data. Every picture is inline SVG, each element made in SVG's
// namespace through page_dom.js, as is every other part of the page. The timeline holds one path per step
// in view (its dot in each panel, and a tick in a lane at the top when the
// step is marked); in a dense view only the marked steps have one, and the
// other dots go on a canvas beneath. Zooming rewrites the paths in view.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('match-data').textContent);
  const $ = (id) => document.getElementById(id);

  // The rows are lists whose columns the data names ("step_columns",
  // "state_columns", "time_columns"): every field is taken by its name, and
  // a row may leave out the nulls it would end with.
  function byName(columns) {
    return (row) => Object.fromEntries(columns.map((name, i) => [name, row[i] === undefined ? null : row[i]]));
  }
  const stepRow = byName(data.step_columns), stateRow = byName(data.state_columns);
  const timeRow = byName(data.time_columns);
  const steps = data.steps.map((row) => {
    const r = stepRow(row);
    return {
      index: r.index, ms: r.ms, step: r.step, over: r.over, decision: r.decision, kind: r.kind,
      replay: r.replay, player: r.player || {}, note: null, times: timesOf(r), cause: r.cause,
    };
  });
  // A step's timeline as its row carries it (page_data.cpp writes it), in
  // whole microseconds: each time from the step's own line, and the CPU
  // time, a length; null where the transcript has none.
  function timesOf(r) {
    if (!r.times) return null;
    const t = timeRow(r.times), sent = Math.round(r.ms * 1000), out = {};
    for (const [key, v] of Object.entries(t)) {
      const name = key.replace(/_ms$/, '');
      if (v === null) out[name] = null;
      else if (name === 'cpu') out[name] = v / 1000;
      else out[name] = (sent + v) / 1000;
    }
    return out;
  }
  // Past the page's bound (page_bound.h) the steps are those that matter,
  // and every other is in a band: the span of its steps' times.
  const bound = data.bound || null;
  const bands = bound ? bound.bands.map(byName(bound.band_columns)) : [];
  const FIRST = Math.min(steps.length ? steps[0].index : Infinity, bands.length ? bands[0].from : Infinity);
  const LAST = Math.max(steps.length ? steps[steps.length - 1].index : -Infinity,
    bands.length ? bands[bands.length - 1].to : -Infinity);
  const states = new Map(data.states.map((row) => {
    const r = stateRow(row);
    return [r.index, r];
  }));
  const hasDecision = data.figures.decision !== null;
  const deadline = data.deadline_ms;
  // What the decision times are judged by: a replay may give each state
  // another budget than the agent's.
  const decisionDeadline = data.decision_deadline_ms;
  const defaultStep = pair(data.default_step);
  const ranges = '0..' + (data.choices[0] - 1) + ' / 0..' + (data.choices[1] - 1);
  const KINDS = {
    late: 'late: the loop sent ' + defaultStep + ' for a decision that was not ready',
    out: 'outside ' + ranges,
    chosen: defaultStep + ' chosen by the player',
    unknown: defaultStep + ': chosen or late, the transcript cannot tell',
  };
  // A replay's page leads with the replay's own verdict; the transcript's
  // marks are then the recording's, and say so.
  const REPLAY_KINDS = {
    'replay-over': 'over ' + decisionDeadline + ' ms in the replay: would time out in the agent',
    'replay-out': 'outside ' + ranges + ' in the replay',
  };
  const own = data.source === 'recorder' ? 'in the recording: ' : 'in the transcript: ';
  function kindText(kind) { return (data.replayed ? own : '') + KINDS[kind]; }
  function replayKinds(s) {
    if (!s.replay) return [];
    return (s.replay.over ? ['replay-over'] : []).concat(s.replay.out ? ['replay-out'] : []);
  }

  // ---- small helpers ------------------------------------------------------

  function pair(p) { return '(' + p[0] + ', ' + p[1] + ')'; }
  function msText(v) { return v === null || v === undefined ? 'not known' : v.toFixed(3) + ' ms'; }
  function linear(d0, d1, r0, r1) {
    const k = (r1 - r0) / (d1 - d0 || 1);
    return (v) => r0 + (v - d0) * k;
  }
  function round1(v) { return Math.round(v * 10) / 10; }
  // About `count` round values between lo and hi, and never more than
  // 2 * count + 1 of them: a range too narrow for the size of its ends (where
  // adding a step changes nothing) or ends that are not finite give fewer.
  function ticks(lo, hi, count) {
    const out = [];
    if (!Number.isFinite(lo) || !Number.isFinite(hi) || hi < lo) return out;
    const raw = (hi - lo) / Math.max(count, 1);
    const power = Math.pow(10, Math.floor(Math.log10(raw || 1)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) || power;
    const first = Math.ceil(lo / step) * step;
    for (let i = 0; i <= 2 * count; ++i) {
      const v = +(first + i * step).toFixed(10);
      if (v > hi + step * 1e-9 || (out.length && v <= out[out.length - 1])) break;
      out.push(v);
    }
    return out;
  }
  // Times beyond ten minutes either way are drawn at the edge of their
  // picture (the inspector and the figures give them as they are), so that
  // one absurd value neither flattens every other nor breaks an axis.
  const DRAWN_LIMIT_MS = 600000;
  function drawnMs(v) { return Math.min(Math.max(v, -DRAWN_LIMIT_MS), DRAWN_LIMIT_MS); }
  function drawnFigures(f) {
    return f && { min: drawnMs(f.min), median: drawnMs(f.median), p99: drawnMs(f.p99), max: drawnMs(f.max) };
  }
  function svgElement(host, width, height, ...inner) {
    return dom.fill(host, dom.svg('svg', { width, height, viewBox: '0 0 ' + width + ' ' + height }, inner));
  }
  function line(x1, y1, x2, y2, cls) {
    return dom.svg('line', { class: cls, x1: round1(x1), y1: round1(y1), x2: round1(x2), y2: round1(y2) });
  }
  function label(x, y, text, anchor) {
    return dom.svg('text', { x: round1(x), y: round1(y), 'text-anchor': anchor || 'start' }, text);
  }
  // The position of the first step whose index is at least `index`.
  function firstAtLeast(index) {
    let lo = 0, hi = steps.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (steps[mid].index < index) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function nearest(index) {
    if (!steps.length) return -1;
    const at = Math.min(firstAtLeast(index), steps.length - 1);
    if (at > 0 && index - steps[at - 1].index < steps[at].index - index) return at - 1;
    return at;
  }

  // ---- the match -----------------------------------------------------------

  function drawFacts() {
    document.title = 'Match report: ' + data.facts[0][1];
    dom.fill($('facts'), data.facts.map((f) => [dom.html('dt', {}, f[0]), dom.html('dd', {}, f[1])]));
    if (!bound) return;
    const note = $('bound-note');
    note.textContent = 'This match has ' + bound.steps + ' steps, more than the ' + bound.steps_most +
      ' a page holds in full. It holds ' + bound.held + ' of them with their states (those late or out ' +
      'of range, with a cause, a throw or a text note, or over the deadline or out of range in the replay' +
      (bound.held === bound.steps_most ? ', the first ' + bound.steps_most + ' such' : '') +
      ') and draws the other ' + (bound.steps - bound.held) + ' as ' + bands.length + ' bands, each a ' +
      'line from the least to the most time of its steps; the histogram counts every step.';
    note.hidden = false;
  }

  function figuresText(name, f) {
    return name + ': min ' + f.min.toFixed(3) + ', median ' + f.median.toFixed(3) + ', p99 ' +
      f.p99.toFixed(3) + ', max ' + f.max.toFixed(3) + ' ms over ' + f.count + ' steps';
  }

  function drawFigures() {
    const lines = [];
    if (data.figures.over) lines.push(figuresText(data.notes.latency, data.figures.over));
    if (hasDecision) lines.push(figuresText(data.notes.decision, data.figures.decision));
    else lines.push(dom.html('span', { id: 'no-decision' }, data.notes.no_decision));
    dom.fill($('figures'), lines.map((l, i) => [i ? dom.html('br') : null, l]));
    const shown = data.late_known ? ['late', 'out', 'chosen'] : ['out', 'unknown'];
    const swatch = (k, text) => dom.html('span', {}, dom.html('i', { class: 'swatch ' + k }), text);
    dom.fill($('legend'), (data.replayed ? Object.keys(REPLAY_KINDS) : []).map((k) =>
      swatch(k, REPLAY_KINDS[k])), shown.map((k) => swatch(k, kindText(k))));
  }

  // ---- the timeline --------------------------------------------------------

  // The lanes at the top: one tick per marked step; a replay's page has a
  // lane for the replay's marks over the one for the transcript's own.
  const LANES = data.replayed
    ? [{ name: 'replay', top: 6, marked: (s) => replayKinds(s).length > 0 },
       { name: data.source === 'recorder' ? 'recording' : 'transcript', top: 20, marked: recordedMark }]
    : [{ name: 'marked', top: 6, marked: recordedMark }];
  const LANE_HEIGHT = 10;
  const T = { left: 58, right: 86, laneTop: 6, panels: [], marks: new Map() };
  let view = { lo: 0, hi: 0 };  // the step indexes shown, inclusive
  let selected = -1;            // position in steps
  let noteShown = '';           // the note drawn as a series of its own, if any

  function panel(key, title, top, height, lo, hi, rules) {
    return { key, title, top, height, rules, y: linear(lo, hi, top + height, top), lo, hi };
  }

  function layoutPanels() {
    T.panels = [];
    let top = 40 + 14 * (LANES.length - 1);
    if (hasDecision) {
      const f = drawnFigures(data.figures.decision);
      const hi = Math.max(decisionDeadline, data.warn_ms, f.max) * 1.08;
      T.panels.push(panel('decision', 'decision time (ms)', top, 170, 0, hi, [
        [decisionDeadline, 'deadline', decisionDeadline + ' ms'], [data.warn_ms, 'warning', 'warning ' + data.warn_ms + ' ms']]));
      top += 170 + 30;
    }
    if (noteShown) {
      let lo = 0, hi = 1;
      for (const s of steps) if (s.note !== null) { lo = Math.min(lo, s.note); hi = Math.max(hi, s.note); }
      hi = Math.max(hi, lo + 1);
      const pad = (hi - lo) * 0.08;
      T.panels.push(panel('note', 'note "' + noteShown + '"', top, 120, lo - pad, hi + pad, []));
      top += 120 + 30;
    }
    const f = drawnFigures(data.figures.over) || { min: -1, max: 1 };
    const lo = Math.min(0, f.min), hi = Math.max(f.max, lo + 0.1);
    const pad = (hi - lo) * 0.08;
    T.panels.push(panel('over', 'latency over ' + deadline + ' ms (ms)', top, 120, lo - pad, hi + pad,
      [[0, 'deadline', deadline + ' ms']]));
    T.height = top + 120 + 24;
  }

  function xScale() {
    return linear(view.lo - 0.5, view.hi + 0.5, T.left, T.width - T.right);
  }

  // Late steps and steps out of range stand out: they get a tick in the lane
  // at the top and are drawn over the others. A default step is only told
  // apart by its colour, since players choose it often.
  function recordedMark(s) { return s.kind === 'late' || s.kind === 'out'; }
  function flagged(s) { return LANES.some((lane) => lane.marked(s)); }
  function markClass(s) { return ['mark', s.kind].concat(replayKinds(s)).join(' ').trim(); }

  function markPath(s, x) {
    let d = '';
    for (const p of T.panels) {
      const v = s[p.key];
      if (v !== null) d += 'M' + x + ' ' + round1(p.y(Math.min(Math.max(v, p.lo), p.hi))) + 'h0';
    }
    for (const lane of LANES)
      if (lane.marked(s)) d += 'M' + x + ' ' + lane.top + 'v' + LANE_HEIGHT;
    return d;
  }

  function frame() {
    const x = xScale();
    const out = LANES.map((lane) => label(4, lane.top + LANE_HEIGHT, lane.name));
    for (const p of T.panels) {
      for (const v of ticks(p.lo, p.hi, 4)) {
        out.push(line(T.left, p.y(v), T.width - T.right, p.y(v), 'gridline'));
        out.push(label(T.left - 6, p.y(v) + 4, String(v), 'end'));
      }
      for (const [v, cls, text] of p.rules) {
        out.push(line(T.left, p.y(v), T.width - T.right, p.y(v), cls));
        out.push(label(T.width - T.right + 4, p.y(v) + 4, text));  // in the margin, clear of the dots
      }
      out.push(label(T.left, p.top - 6, p.title));
    }
    const bottom = T.panels[T.panels.length - 1];
    const axisY = bottom.top + bottom.height;
    out.push(line(T.left, axisY, T.width - T.right, axisY, 'axis'));
    for (const v of ticks(view.lo, view.hi, 10).filter(Number.isInteger))
      out.push(line(x(v), axisY, x(v), axisY + 4, 'axis'), label(x(v), axisY + 16, String(v), 'middle'));
    return out;
  }

  // A view of more steps than this draws the unmarked ones on a canvas under
  // the SVG: one element per step would take seconds to lay out in a long
  // match. Marked steps, and every step of a smaller view, stay elements
  // (with their data-index) for the pointer, the keyboard and scripts.
  const ELEMENTS_MAX = 2000;

  function drawTimeline() {
    const host = $('timeline');
    T.width = Math.max(600, host.clientWidth);
    layoutPanels();
    T.canvas = dom.html('canvas', { class: 'dots' });
    T.frame = dom.svg('g', { class: 'frame' });
    T.layer = dom.svg('g', { class: 'marks' });
    T.cursor = dom.svg('line', { class: 'cursor', visibility: 'hidden' });
    const svg = dom.svg('svg', { width: T.width, height: T.height, viewBox: '0 0 ' + T.width + ' ' + T.height },
      T.frame, T.layer, T.cursor, dom.svg('rect', { class: 'brush', visibility: 'hidden' }));
    dom.fill(host, T.canvas, svg);
    T.colours = coloursOf(['', 'chosen', 'unknown']);
    brushable(svg, () => xScale(), zoomTo, (index, target) => {
      const at = target.dataset.index !== undefined ? firstAtLeast(+target.dataset.index) : nearest(index);
      select(at);
    });
    redraw();
  }

  // The colour the style gives a mark of each kind, for the canvas.
  function coloursOf(kinds) {
    const colours = {};
    for (const kind of kinds) {
      colours[kind] = getComputedStyle(dom.fill(T.layer, dom.svg('path', { class: 'mark ' + kind }))).stroke;
    }
    dom.fill(T.layer);
    return colours;
  }

  function drawDots(from, to, x) {
    const ratio = window.devicePixelRatio || 1;
    T.canvas.width = Math.round(T.width * ratio);
    T.canvas.height = Math.round(T.height * ratio);
    T.canvas.style.width = T.width + 'px';
    T.canvas.style.height = T.height + 'px';
    const g = T.canvas.getContext('2d');
    g.scale(ratio, ratio);
    for (const kind of Object.keys(T.colours)) {
      g.fillStyle = T.colours[kind];
      for (let i = from; i < to; ++i) {
        const s = steps[i];
        if (s.kind !== kind || flagged(s)) continue;
        const cx = x(s.index);
        for (const p of T.panels)
          if (s[p.key] !== null) g.fillRect(cx - 2, p.y(Math.min(Math.max(s[p.key], p.lo), p.hi)) - 2, 4, 4);
      }
    }
  }

  function redraw() {
    const x = xScale();
    dom.fill(T.frame, frame());
    const from = firstAtLeast(view.lo), to = firstAtLeast(view.hi + 1);
    const dense = to - from > ELEMENTS_MAX;
    drawDots(from, dense ? to : from, x);
    const plain = [], marked = [];
    for (let i = from; i < to; ++i) {
      const s = steps[i], isMarked = flagged(s);
      if (dense && !isMarked) continue;
      (isMarked ? marked : plain).push(dom.svg('path', { class: markClass(s), 'data-index': s.index,
        d: markPath(s, round1(x(s.index))) }));
    }
    dom.fill(T.layer, bandSpans(x), plain, marked);  // the marked ones over the others
    T.marks = new Map();  // by position in steps
    for (const mark of T.layer.children)
      if (mark.dataset.index !== undefined) T.marks.set(firstAtLeast(+mark.dataset.index), mark);
    const shown = T.marks.get(selected);
    if (shown) shown.classList.add('selected');
    placeCursor();
    drawWindow();
  }

  // The bands in view, one path a panel: a line at each band's middle from
  // the least to the most time of its steps.
  function bandSpans(x) {
    return T.panels.map((p) => {
      let d = '';
      for (const b of bands) {
        const least = b[p.key + '_least'], most = b[p.key + '_most'];
        if (b.to < view.lo || b.from > view.hi || least === null || least === undefined) continue;
        const y = (v) => round1(p.y(Math.min(Math.max(v, p.lo), p.hi)));
        d += 'M' + round1(x((b.from + b.to) / 2)) + ' ' + y(most) + 'V' + y(least);
      }
      return d ? dom.svg('path', { class: 'band', d }) : null;
    });
  }

  function placeCursor() {
    const inView = selected >= 0 && steps[selected].index >= view.lo && steps[selected].index <= view.hi;
    T.cursor.setAttribute('visibility', inView ? 'visible' : 'hidden');
    if (!inView) return;
    const cx = round1(xScale()(steps[selected].index));
    for (const [name, v] of [['x1', cx], ['x2', cx], ['y1', T.laneTop], ['y2', T.height - 24]])
      T.cursor.setAttribute(name, v);
  }

  function zoomTo(a, b) {
    const first = FIRST, last = LAST;
    // From the step nearest one end to the step nearest the other.
    view = { lo: Math.max(first, Math.round(Math.min(a, b))), hi: Math.min(last, Math.round(Math.max(a, b))) };
    if (view.hi < view.lo) view = { lo: view.lo, hi: view.lo };
    redraw();
  }

  // Dragging across `svg` selects a range of step indexes (`onRange`); a
  // click without a drag picks the step under the pointer (`onPick`).
  function brushable(svg, scale, onRange, onPick) {
    const brush = svg.querySelector('.brush');
    let start = null, startTarget = null;
    const toIndex = (px) => {
      const x = scale(), a = x(0), b = x(1);
      return (px - a) / (b - a || 1);
    };
    const local = (e) => e.clientX - svg.getBoundingClientRect().left;
    svg.addEventListener('pointerdown', (e) => {
      start = local(e);
      startTarget = e.target;  // before the capture makes the svg every event's target
      svg.setPointerCapture(e.pointerId);
    });
    svg.addEventListener('pointermove', (e) => {
      if (start === null) return;
      const now = local(e);
      brush.setAttribute('x', Math.min(start, now));
      brush.setAttribute('width', Math.abs(now - start));
      brush.setAttribute('y', 0);
      brush.setAttribute('height', svg.getAttribute('height'));
      brush.setAttribute('visibility', Math.abs(now - start) > 3 ? 'visible' : 'hidden');
    });
    svg.addEventListener('pointerup', (e) => {
      if (start === null) return;
      const end = local(e);
      brush.setAttribute('visibility', 'hidden');
      if (Math.abs(end - start) > 3) onRange(toIndex(start), toIndex(end));
      else onPick(toIndex(end), startTarget);
      start = null;
    });
  }

  // ---- the strip under the timeline: the whole match and the part shown ----

  const O = { height: 40 };

  function overviewScale() {
    return linear(FIRST - 0.5, LAST + 0.5, T.left, T.width - T.right);
  }

  function drawOverview() {
    const key = hasDecision ? 'decision' : 'over';
    const f = drawnFigures(data.figures[key]);
    const x = overviewScale();
    const y = f ? linear(Math.min(0, f.min), f.max || 1, O.height - 4, 4) : () => O.height / 2;
    // The line goes through the lowest and the highest value of each pixel's
    // column: the same picture as a point per step, with a path of a few
    // thousand points in a match of any length.
    const columns = new Map();
    let flags = '', lastFlag = null;
    for (const s of steps) {
      const px = Math.round(x(s.index));
      if (s[key] !== null) {
        const v = round1(y(drawnMs(s[key]))), c = columns.get(px);
        if (c) { c[0] = Math.min(c[0], v); c[1] = Math.max(c[1], v); } else columns.set(px, [v, v]);
      }
      if (flagged(s) && px !== lastFlag) { flags += 'M' + px + ' 0v5'; lastFlag = px; }
    }
    for (const b of bands) {
      const least = b[key + '_least'], most = b[key + '_most'];
      if (least === null) continue;
      const px = Math.round(x((b.from + b.to) / 2)), c = columns.get(px);
      const low = round1(y(drawnMs(least))), high = round1(y(drawnMs(most)));
      if (c) { c[0] = Math.min(c[0], low, high); c[1] = Math.max(c[1], low, high); }
      else columns.set(px, [Math.min(low, high), Math.max(low, high)]);
    }
    let d = '';
    for (const [px, [low, high]] of columns) d += (d ? 'L' : 'M') + px + ' ' + low + (high !== low ? 'V' + high : '');
    const svg = svgElement($('overview'), T.width, O.height,
      dom.svg('rect', { x: T.left, y: 0, width: T.width - T.left - T.right, height: O.height, fill: '#fafafa' }),
      dom.svg('path', { class: 'overview-line', d }), dom.svg('path', { class: 'mark late', d: flags }),
      dom.svg('rect', { class: 'window' }), dom.svg('rect', { class: 'brush', visibility: 'hidden' }));
    O.window = svg.querySelector('.window');
    brushable(svg, overviewScale, zoomTo, (index) => {
      const half = (view.hi - view.lo) / 2;
      zoomTo(index - half, index + half);
    });
    drawWindow();
  }

  function drawWindow() {
    if (!O.window) return;
    const x = overviewScale();
    O.window.setAttribute('x', round1(x(view.lo - 0.5)));
    O.window.setAttribute('width', Math.max(2, round1(x(view.hi + 0.5) - x(view.lo - 0.5))));
    O.window.setAttribute('y', 0);
    O.window.setAttribute('height', O.height);
  }

  // ---- the histogram -------------------------------------------------------

  function drawHistogram() {
    const key = hasDecision ? 'decision' : 'over';
    const f = drawnFigures(data.figures[key]);
    $('histogram-title').textContent = hasDecision
      ? 'Histogram of decision times' : 'Histogram of latencies over ' + deadline + ' ms';
    if (!f) { $('histogram').textContent = 'No step has a time to count.'; return; }
    // Past the bound, the counts of every step come with the data.
    let lo, hi, counts;
    if (bound && bound.histogram) {
      ({ lo, hi, counts } = bound.histogram);
    } else {
      const values = steps.map((s) => s[key]).filter((v) => v !== null).map(drawnMs);
      const bins = Math.min(60, Math.max(20, Math.ceil(Math.sqrt(values.length))));
      lo = f.min;
      hi = f.max > f.min ? f.max : f.min + 1;
      counts = new Array(bins).fill(0);
      for (const v of values) counts[Math.max(0, Math.min(bins - 1, Math.floor((v - lo) / ((hi - lo) / bins))))]++;
    }
    const width = (hi - lo) / counts.length;
    const W = T.width, H = 200, left = T.left, bottom = H - 24;
    const x = linear(lo, hi, left, W - T.right), y = linear(0, Math.max(...counts), bottom, 20);
    const out = counts.map((c, i) => {
      const a = lo + i * width;
      return dom.svg('rect', { class: 'bar', x: round1(x(a)), y: round1(y(c)),
        width: Math.max(1, round1(x(a + width) - x(a) - 1)), height: round1(bottom - y(c)) },
      dom.svg('title', {}, c + ' steps from ' + a.toFixed(3) + ' to ' + (a + width).toFixed(3) + ' ms'));
    });
    for (const v of ticks(0, Math.max(...counts), 4))
      out.push(label(left - 6, y(v) + 4, String(v), 'end'));
    for (const v of ticks(lo, hi, 8)) out.push(label(x(v), bottom + 16, String(v), 'middle'));
    out.push(line(left, bottom, W - T.right, bottom, 'axis'));
    const given = data.figures[key];
    const rules = [[f.median, 'median', 'median ' + given.median.toFixed(3)],
                   [f.p99, 'p99', 'p99 ' + given.p99.toFixed(3)]];
    if (hasDecision && decisionDeadline >= lo && decisionDeadline <= hi)
      rules.push([decisionDeadline, 'deadline', decisionDeadline + ' ms']);
    rules.forEach(([v, cls, text], i) => {
      const onLeft = x(v) > W * 0.8;  // labels near the right edge go to the line's left
      out.push(line(x(v), 16, x(v), bottom, cls),
        label(x(v) + (onLeft ? -4 : 4), 12 + 12 * i, text, onLeft ? 'end' : 'start'));
    });
    svgElement($('histogram'), W, H, out).id = 'histogram-svg';
  }

  // ---- the grids -----------------------------------------------------------

  function shade(t) {  // light to dark blue
    const from = [239, 245, 252], to = [8, 48, 107];
    return 'rgb(' + from.map((c, i) => Math.round(c + (to[i] - c) * t)).join(',') + ')';
  }

  function drawGrid(name, rows) {
    const all = rows.flat(), lo = Math.min(...all), hi = Math.max(...all);
    const cell = 20;
    const out = rows.map((row, r) => row.map((v, c) => dom.svg('rect', { x: c * cell, y: r * cell,
      width: cell, height: cell, fill: shade(hi > lo ? (v - lo) / (hi - lo) : 0), 'data-row': r, 'data-column': c,
      'data-value': v }, dom.svg('title', {}, name + '[' + r + '][' + c + '] = ' + v))));
    const svg = svgElement($(name), rows[0].length * cell, rows.length * cell, out);
    svg.addEventListener('pointerover', (e) => {
      const d = e.target.dataset;
      if (d.value !== undefined)
        $('cell').textContent = name + '[' + d.row + '][' + d.column + '] = ' + d.value;
    });
    $(name).previousElementSibling.textContent = name + ' (' + rows.length + ' rows of ' + rows[0].length +
      ', values ' + lo + ' to ' + hi + ')';
  }

  function drawGrids() {
    if (!data.grids_arrived)
      $('grids-note').textContent = 'The grids never reached the agent in this match; they are drawn empty.';
    drawGrid('grid_a', data.grid_a);
    drawGrid('grid_b', data.grid_b);
  }

  // ---- the step inspector --------------------------------------------------

  // A row of the inspector: its name, and its value as text and elements.
  function field(name, value, extraClass) {
    return dom.html('tr', { 'data-field': name }, dom.html('th', {}, name),
      dom.html('td', { class: extraClass }, value));
  }
  function rowsText(rows) { return rows.map((r, i) => [i ? dom.html('br') : null, JSON.stringify(r)]); }
  // A value followed by what it is, in the smaller type of a kind.
  function withKind(value, kind) {
    return kind ? [value + ' ', dom.html('span', { class: 'kind' }, kind)] : value;
  }

  function stepFields(s, at) {
    const out = [field('index', withKind(String(s.index), '(step ' + (at + 1) + ' of ' + steps.length + ')'))];
    out.push(field('step', withKind(pair(s.step), s.kind ? kindText(s.kind) : '')));
    out.push(field('late', data.late_known ? (s.kind === 'late' ? 'yes' : 'no') : 'not recorded'));
    if (s.replay) {
      const found = replayKinds(s).map((k) => REPLAY_KINDS[k]).join('; ');
      out.push(field('replayed step', withKind(pair(s.replay.step), found)));
    }
    out.push(field('sent at', msText(s.ms)));
    out.push(field('latency over ' + deadline + ' ms', msText(s.over)));
    if (hasDecision) out.push(field('decision time', msText(s.decision)));
    return out.concat(playerFields(s.player));
  }

  // What the player did on its way to the step, as far as the recording tells.
  function playerFields(p) {
    const SENT = { return: 'what choose_step returned', offer: 'its latest offer (choose_step had not returned)',
      default: 'the default' };
    const out = [];
    if (p.sent) out.push(field('sent', String(SENT[p.sent])));
    if (p.offers !== undefined) out.push(field('offers', String(p.offers)));
    if (p.threw !== undefined) out.push(field('threw', String(p.threw), 'threw'));
    for (const [name, v] of Object.entries(p.notes || {}))
      out.push(field('note ' + name, v === null ? 'not a number' : typeof v === 'string' ? '"' + v + '"' : String(v)));
    if (p.notes_dropped) out.push(field('notes not kept', String(p.notes_dropped)));
    if (p.note_bytes_cut) out.push(field('note text cut', p.note_bytes_cut + ' bytes, past what a step holds'));
    return out;
  }

  // ---- the step's own timeline ----------------------------------------------

  // The moments of a step's road, in order, each with its words.
  const EVENTS = [
    ['state', 'state received'], ['worker', 'worker began'], ['began', 'choose_step began'],
    ['returned', 'choose_step returned'], ['deadline', 'deadline'], ['looked', 'the loop looked'],
    ['sent', 'step sent'],
  ];
  const EVENT_WORDS = Object.fromEntries(EVENTS);
  const BAR = { height: 92, top: 24, bar: 22 };

  function known(v) { return v !== null && v !== undefined && Number.isFinite(v); }
  function sinceText(v) { return (v >= 0 ? '+' : '') + v.toFixed(3) + ' ms'; }

  // choose_step's wall time: to its return, or, while unfinished, not known.
  function chooseMs(t) { return known(t.began) && known(t.returned) ? t.returned - t.began : null; }

  // The selected step's road as one bar: from the state's arrival to the
  // worker, the worker before choose_step, choose_step itself (its CPU time
  // shaded inside it, from its start: CPU time is a total, not a span),
  // the wait for the deadline, and the send; a line at each moment.
  function stepTimeline(s) {
    const t = s.times;
    const at = t ? EVENTS.map(([k]) => t[k]).filter(known).map(drawnMs) : [];
    if (!at.length)
      return dom.html('p', { id: 'no-step-timeline', class: 'note' }, 'No timeline for this step: the ' +
        (data.source === 'recorder' ? 'recording' : 'transcript') +
        ' does not say when its state arrived, when choose_step ran or when the step went out.');
    const t0 = Math.min(...at), last = Math.max(...at);
    const unfinished = known(t.began) && !known(t.returned);
    // A choose_step that never returned runs on past the end of the bar.
    const t1 = unfinished ? last + Math.max((last - t0) * 0.08, 1) : Math.max(last, t0 + 0.001);
    const left = T.left, right = T.width - T.right;
    const x = linear(t0, t1, left, right);
    const X = (v) => round1(x(drawnMs(v)));
    const y = BAR.top, h = BAR.bar;
    const rect = (a, b, cls, title, y0, hh) => (known(a) && known(b) && b >= a)
      ? dom.svg('rect', { class: cls, x: X(a), y: y0 === undefined ? y : y0, width: Math.max(1, round1(X(b) - X(a))),
        height: hh || h }, dom.svg('title', {}, title))
      : null;
    const out = [dom.svg('rect', { class: 'tl-track', x: left, y, width: right - left, height: h })];
    out.push(rect(t.state, t.worker, 'tl-part tl-start', 'state to worker: ' + msText(t.worker - t.state)));
    out.push(rect(t.worker, t.began, 'tl-part tl-worker', 'worker before choose_step: ' + msText(t.began - t.worker)));
    const end = unfinished ? t1 : t.returned;
    out.push(rect(t.began, end, 'tl-part tl-choose' + (unfinished ? ' tl-unfinished' : ''),
      unfinished ? 'choose_step, not returned when the recording ended' : 'choose_step: ' + msText(chooseMs(t))));
    if (known(t.cpu) && known(t.began) && known(end))
      out.push(rect(t.began, t.began + Math.min(Math.max(t.cpu, 0), end - t.began), 'tl-part tl-cpu',
        'CPU time inside choose_step: ' + msText(t.cpu), y + h * 0.45, h * 0.55));
    if (known(t.returned) && known(t.looked) && t.looked > t.returned)
      out.push(rect(t.returned, t.looked, 'tl-part tl-wait', 'waiting out the deadline: ' + msText(t.looked - t.returned)));
    out.push(rect(t.looked, t.sent, 'tl-part tl-send', 'the send: ' + msText(t.sent - t.looked)));
    for (const [name, words] of EVENTS) {
      if (!known(t[name])) continue;
      out.push(dom.svg('line', { class: 'tl-event tl-' + name, 'data-event': name, x1: X(t[name]), x2: X(t[name]),
        y1: y - 8, y2: y + h + 8 }, dom.svg('title', {}, words + ' at ' + msText(t[name]))));
    }
    if (known(t.deadline)) out.push(label(X(t.deadline), y - 11, 'deadline', 'middle'));
    const origin = known(t.state) ? t.state : t0;
    const axisY = y + h + 12;
    out.push(line(left, axisY, right, axisY, 'axis'));
    for (const v of ticks(t0 - origin, t1 - origin, 8))
      out.push(line(X(origin + v), axisY, X(origin + v), axisY + 4, 'axis'),
        label(X(origin + v), axisY + 16, String(v), 'middle'));
    out.push(label(left, 12, known(t.state) ? 'ms after the state arrived' : 'ms'));
    const svg = dom.svg('svg', { id: 'step-timeline', width: T.width, height: BAR.height,
      viewBox: '0 0 ' + T.width + ' ' + BAR.height }, out);
    // In the order they happened: a late return comes after the send.
    const moments = EVENTS.filter(([k]) => known(t[k])).sort((a, b) => t[a[0]] - t[b[0]]).map(([k, words]) =>
      dom.html('li', { 'data-event': k }, words + ' ', dom.html('b', {}, sinceText(t[k] - origin))));
    if (known(t.cpu))
      moments.push(dom.html('li', { 'data-event': 'cpu' }, 'CPU time inside choose_step ', dom.html('b', {}, msText(t.cpu))));
    const parts = [['tl-start', 'state to worker'], ['tl-worker', 'worker before choose_step'],
      ['tl-choose', 'choose_step'], ['tl-cpu', 'its CPU time'], ['tl-wait', 'waiting out the deadline'],
      ['tl-send', 'the send']];
    const legend = parts.map(([cls, words]) =>
      dom.html('span', {}, dom.html('i', { class: 'swatch tl ' + cls }), words));
    return dom.html('div', { class: 'step-timeline' }, svg, dom.html('p', { class: 'legend' }, legend),
      dom.html('ol', { class: 'moments' }, moments));
  }

  // Why a late step was late, in words, as the recording says.
  function causeWords(s) {
    const t = s.times || {}, wall = chooseMs(t);
    const cpuOfWall = known(t.cpu) && known(wall) ? ' (CPU time ' + msText(t.cpu) + ' of its ' + msText(wall) + ')' : '';
    switch (s.cause) {
      case 'overran': return 'overran: choose_step returned after the deadline, busy on a core for most of its time' +
        cpuOfWall + ': the player\'s own work';
      case 'off_cpu': return 'off the CPU: choose_step returned after the deadline, but ran on a core for less than 3/4 of its time' +
        cpuOfWall + ': it waited on a lock, a sleep or I/O, or the machine kept it off a core';
      case 'began_late': return 'began late: choose_step began ' +
        (known(t.began) && known(t.worker) ? msText(t.began - t.worker) : 'more than 2 ms') + ' after its worker did';
      case 'unfinished': return 'unfinished: choose_step had not returned when the recording ended';
      case 'undecided': return 'undecided: choose_step returned in time, but with step[0] = 5, which the loop takes for no answer';
      case 'threw': return 'threw: choose_step threw' + (s.player.threw !== undefined ? ' "' + s.player.threw + '"' : '');
      default: return 'late; the ' + (data.source === 'recorder' ? 'recording' : 'transcript') + ' does not say why';
    }
  }

  function causeLine(s) {
    if (s.kind !== 'late') return null;
    return dom.html('p', { id: 'step-cause', class: 'cause', 'data-cause': s.cause || '' },
      (data.replayed ? own : '') + causeWords(s));
  }

  // ---- the late steps -------------------------------------------------------

  const CAUSE_NAMES = { overran: 'overran', off_cpu: 'off the CPU', began_late: 'began late',
    unfinished: 'unfinished', undecided: 'undecided', threw: 'threw' };

  // How long after the deadline choose_step returned.
  function pastDeadline(s) {
    const t = s.times;
    if (!t || !known(t.deadline)) return 'not known';
    if (!known(t.returned)) return known(t.began) ? 'not returned' : 'not known';
    const past = t.returned - t.deadline;
    // A late step that returned before its deadline was late for another
    // reason (it threw, or gave no answer): never "in time".
    if (past > 0) return '+' + msText(past);
    return 'none: ' + (s.cause === 'threw' ? 'threw ' : 'returned ') + msText(-past) + ' before it';
  }

  function decisionText(s) {
    if (known(s.decision)) return msText(s.decision);
    return s.times && known(s.times.began) && !known(s.times.returned) ? 'not returned' : 'not known';
  }

  function drawLateSteps() {
    const late = steps.filter((s) => s.kind === 'late');
    const say = (text) => { $('late-note').textContent = text; };
    if (!data.late_known) return say('This transcript does not say which steps were late.');
    if (!late.length) return say('No step was late.');
    say(late.length + (late.length === 1 ? ' step' : ' steps') + ' late' + (data.replayed ? ' in the recording' : '') +
      '; click one to inspect it.');
    const cell = (v) => dom.html('td', {}, String(v));
    const rows = late.map((s) => dom.html('tr', { 'data-index': s.index, 'data-cause': s.cause || '' },
      cell(s.index), cell(s.cause ? CAUSE_NAMES[s.cause] : 'not recorded'), cell(decisionText(s)),
      cell(msText(s.times && s.times.cpu)), cell(pastDeadline(s))));
    const heads = ['index', 'cause', 'decision time', 'CPU time', 'past the deadline'];
    dom.fill($('late-table'), dom.html('table', { id: 'late-steps' },
      dom.html('thead', {}, dom.html('tr', {}, heads.map((h) => dom.html('th', {}, h)))), dom.html('tbody', {}, rows)));
    $('late-steps').addEventListener('click', (e) => {
      const row = e.target.closest('tr[data-index]');
      if (row) select(firstAtLeast(+row.dataset.index));
    });
  }

  function showLateRow(index) {
    const table = $('late-steps');
    if (!table) return;
    const before = table.querySelector('tr.selected');
    if (before) before.classList.remove('selected');
    const row = table.querySelector('tr[data-index="' + index + '"]');
    if (row) row.classList.add('selected');
  }

  // ---- a note as a series ---------------------------------------------------

  function noteMenu() {
    if (!data.note_names.length) return;
    const menu = $('note-series');
    for (const name of data.note_names) {
      const option = document.createElement('option');
      option.value = option.textContent = name;
      menu.appendChild(option);
    }
    $('note-menu').hidden = false;
    menu.addEventListener('change', () => {
      noteShown = menu.value;
      for (const s of steps) {
        const v = noteShown && s.player.notes ? s.player.notes[noteShown] : undefined;
        s.note = typeof v === 'number' ? v : null;
      }
      drawAgain();
    });
  }

  function stateFields(st) {
    if (!st) return field('state', 'not in the transcript');
    const out = [field('status', st.status === null ? 'not recorded' : String(st.status))];
    out.push(field('extra', String(st.extra)));
    out.push(field('primary_record', JSON.stringify(st.primary_record)));
    out.push(field('secondary_records', rowsText(st.secondary_records)));
    out.push(field('pairs', rowsText(st.pairs)));
    out.push(field('count', String(st.count)));
    // The page carries the first triples of a state only, so that its size
    // follows the steps, not the bytes of the states.
    const more = st.count > st.triples.length
      ? dom.html('p', { class: 'kind' }, 'the first ' + st.triples.length + ' of ' + st.count + ' triples') : null;
    out.push(field('triples', st.triples.length
      ? [more, dom.html('div', { class: 'triples' }, rowsText(st.triples))] : 'none'));
    if (st.bytes !== null) out.push(field('bytes', String(st.bytes)));
    out.push(field('received at', msText(st.ms)));
    return out;
  }

  function inspect(at) {
    const s = steps[at];
    $('inspector').dataset.index = s.index;
    const table = (caption, rows) =>
      dom.html('table', {}, dom.html('caption', { hidden: '' }, caption), dom.html('tbody', {}, rows));
    dom.fill($('inspector'), stepTimeline(s), causeLine(s), table('the step', stepFields(s, at)),
      table('its state', stateFields(states.get(s.index))));
  }

  function select(at) {
    if (!steps.length) return;
    at = Math.max(0, Math.min(steps.length - 1, at));
    const before = T.marks.get(selected);
    if (before) before.classList.remove('selected');
    selected = at;
    const mark = T.marks.get(at);
    if (mark) mark.classList.add('selected');
    const index = steps[at].index;
    if (index < view.lo || index > view.hi) {
      const half = (view.hi - view.lo) / 2;
      zoomTo(index - half, index + half);
    }
    placeCursor();
    inspect(at);
    showLateRow(index);
  }

  function keys() {
    document.addEventListener('keydown', (e) => {
      if (e.target.closest && e.target.closest('input, textarea, select')) return;
      if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        select(selected + (e.key === 'ArrowLeft' ? -1 : 1));
        e.preventDefault();
      }
    });
    $('previous').addEventListener('click', () => select(selected - 1));
    $('next').addEventListener('click', () => select(selected + 1));
    $('whole').addEventListener('click', () => zoomTo(FIRST, LAST));
  }

  // ---- start ---------------------------------------------------------------

  document.body.classList.toggle('replayed', data.replayed);
  drawFacts();
  drawFigures();
  drawGrids();
  drawLateSteps();
  if (!steps.length && !bands.length) {
    $('timeline').textContent = 'The transcript has no steps.';
    $('inspector').textContent = 'No step to inspect.';
    return;
  }
  view = { lo: FIRST, hi: LAST };
  function drawTimes() {
    drawTimeline();
    drawOverview();
    drawHistogram();
  }
  drawTimes();
  keys();
  function drawAgain() {
    const shown = selected;
    selected = -1;
    drawTimes();
    select(shown);
  }
  noteMenu();
  // The pictures take the page's width; a new width draws them again.
  let resized = null;
  window.addEventListener('resize', () => {
    clearTimeout(resized);
    resized = setTimeout(drawAgain, 150);
  });
  const firstLate = steps.findIndex(flagged);
  select(firstLate >= 0 ? firstLate : 0);
})();
