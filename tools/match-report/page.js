// Draws the match report from the data the report tool put into
// #match-data. Every picture is inline SVG, written as markup so that the
// HTML parser gives it its namespace. The timeline holds one path per step
// (its dot in each panel, and a tick in the lane at the top when the step is
// marked), and zooming only rewrites those paths.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('match-data').textContent);
  const $ = (id) => document.getElementById(id);

  const steps = data.steps.map((r) => ({
    index: r[0], ms: r[1], step: r[2], over: r[3], decision: r[4], kind: r[5],
    player: r[6] || {}, note: null,
  }));
  const states = new Map(data.states.map((r) => [r[0], {
    index: r[0], ms: r[1], status: r[2], extra: r[3], primary_record: r[4],
    secondary_records: r[5], pairs: r[6], triples: r[7], bytes: r[8],
  }]));
  const hasDecision = data.figures.decision !== null;
  const deadline = data.deadline_ms;
  const defaultStep = pair(data.default_step);
  const ranges = '0..' + (data.choices[0] - 1) + ' / 0..' + (data.choices[1] - 1);
  const KINDS = {
    late: 'late: the loop sent ' + defaultStep + ' for a decision that was not ready',
    out: 'outside ' + ranges,
    chosen: defaultStep + ' chosen by the player',
    unknown: defaultStep + ': chosen or late, the transcript cannot tell',
  };

  // ---- small helpers ------------------------------------------------------

  function escape(text) {
    return String(text).replace(/[&<>"]/g, (c) =>
      ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  }
  function pair(p) { return '(' + p[0] + ', ' + p[1] + ')'; }
  function msText(v) { return v === null || v === undefined ? 'not known' : v.toFixed(3) + ' ms'; }
  function linear(d0, d1, r0, r1) {
    const k = (r1 - r0) / (d1 - d0 || 1);
    return (v) => r0 + (v - d0) * k;
  }
  function round1(v) { return Math.round(v * 10) / 10; }
  // About `count` round values between lo and hi.
  function ticks(lo, hi, count) {
    const raw = (hi - lo) / Math.max(count, 1);
    const power = Math.pow(10, Math.floor(Math.log10(raw || 1)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) || power;
    const out = [];
    for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) out.push(+v.toFixed(10));
    return out;
  }
  function svgElement(host, width, height, inner) {
    host.innerHTML = '<svg width="' + width + '" height="' + height + '" viewBox="0 0 ' +
      width + ' ' + height + '">' + inner + '</svg>';
    return host.firstChild;
  }
  function line(x1, y1, x2, y2, cls) {
    return '<line class="' + cls + '" x1="' + round1(x1) + '" y1="' + round1(y1) + '" x2="' +
      round1(x2) + '" y2="' + round1(y2) + '"/>';
  }
  function label(x, y, text, anchor) {
    return '<text x="' + round1(x) + '" y="' + round1(y) + '" text-anchor="' + (anchor || 'start') +
      '">' + escape(text) + '</text>';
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
    const at = Math.min(firstAtLeast(index), steps.length - 1);
    if (at > 0 && index - steps[at - 1].index < steps[at].index - index) return at - 1;
    return at;
  }

  // ---- the match -----------------------------------------------------------

  function drawFacts() {
    document.title = 'Match report: ' + data.facts[0][1];
    $('facts').innerHTML = data.facts.map((f) =>
      '<dt>' + escape(f[0]) + '</dt><dd>' + escape(f[1]) + '</dd>').join('');
  }

  function figuresText(name, f) {
    return name + ': min ' + f.min.toFixed(3) + ', median ' + f.median.toFixed(3) + ', p99 ' +
      f.p99.toFixed(3) + ', max ' + f.max.toFixed(3) + ' ms over ' + f.count + ' steps';
  }

  function drawFigures() {
    const lines = [];
    if (data.figures.over) lines.push(escape(figuresText(data.notes.latency, data.figures.over)));
    if (hasDecision) lines.push(escape(figuresText(data.notes.decision, data.figures.decision)));
    else lines.push('<span id="no-decision">' + escape(data.notes.no_decision) + '</span>');
    $('figures').innerHTML = lines.join('<br>');
    const shown = data.late_known ? ['late', 'out', 'chosen'] : ['out', 'unknown'];
    $('legend').innerHTML = shown.map((k) =>
      '<span><i class="swatch ' + k + '"></i>' + escape(KINDS[k]) + '</span>').join('');
  }

  // ---- the timeline --------------------------------------------------------

  const T = { left: 58, right: 86, laneTop: 6, laneBottom: 16, panels: [], marks: [] };
  let view = { lo: 0, hi: 0 };  // the step indexes shown, inclusive
  let selected = -1;            // position in steps
  let noteShown = '';           // the note drawn as a series of its own, if any

  function panel(key, title, top, height, lo, hi, rules) {
    return { key, title, top, height, rules, y: linear(lo, hi, top + height, top), lo, hi };
  }

  function layoutPanels() {
    T.panels = [];
    let top = 40;
    if (hasDecision) {
      const f = data.figures.decision;
      const hi = Math.max(deadline, data.warn_ms, f.max) * 1.08;
      T.panels.push(panel('decision', 'decision time (ms)', top, 170, 0, hi, [
        [deadline, 'deadline', deadline + ' ms'], [data.warn_ms, 'warning', 'warning ' + data.warn_ms + ' ms']]));
      top += 170 + 30;
    }
    if (noteShown) {
      const values = steps.map((s) => s.note).filter((v) => v !== null);
      const lo = Math.min(0, ...values), hi = Math.max(lo + 1, ...values);
      const pad = (hi - lo) * 0.08;
      T.panels.push(panel('note', 'note "' + noteShown + '"', top, 120, lo - pad, hi + pad, []));
      top += 120 + 30;
    }
    const f = data.figures.over || { min: -1, max: 1 };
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
  function flagged(s) { return s.kind === 'late' || s.kind === 'out'; }

  function markPath(s, x) {
    let d = '';
    for (const p of T.panels) {
      const v = s[p.key];
      if (v !== null) d += 'M' + x + ' ' + round1(p.y(Math.min(Math.max(v, p.lo), p.hi))) + 'h0';
    }
    if (flagged(s)) d += 'M' + x + ' ' + T.laneTop + 'V' + T.laneBottom;
    return d;
  }

  function frame() {
    const x = xScale();
    let out = label(4, T.laneBottom, 'marked');
    for (const p of T.panels) {
      for (const v of ticks(p.lo, p.hi, 4)) {
        out += line(T.left, p.y(v), T.width - T.right, p.y(v), 'gridline');
        out += label(T.left - 6, p.y(v) + 4, String(v), 'end');
      }
      for (const [v, cls, text] of p.rules) {
        out += line(T.left, p.y(v), T.width - T.right, p.y(v), cls);
        out += label(T.width - T.right + 4, p.y(v) + 4, text);  // in the margin, clear of the dots
      }
      out += label(T.left, p.top - 6, p.title);
    }
    const bottom = T.panels[T.panels.length - 1];
    const axisY = bottom.top + bottom.height;
    out += line(T.left, axisY, T.width - T.right, axisY, 'axis');
    for (const v of ticks(view.lo, view.hi, 10).filter(Number.isInteger))
      out += line(x(v), axisY, x(v), axisY + 4, 'axis') + label(x(v), axisY + 16, String(v), 'middle');
    return out;
  }

  function drawTimeline() {
    T.width = Math.max(600, $('timeline').clientWidth);
    layoutPanels();
    const marks = (wanted) => steps.filter((s) => flagged(s) === wanted).map((s) =>
      '<path class="mark ' + s.kind + '" data-index="' + s.index + '"/>').join('');
    const svg = svgElement($('timeline'), T.width, T.height,
      '<g class="frame"></g><g>' + marks(false) + marks(true) + '</g>' +
      '<line class="cursor" visibility="hidden"/><rect class="brush" visibility="hidden"/>');
    T.frame = svg.querySelector('.frame');
    T.marks = [];  // by position in steps
    for (const mark of svg.querySelectorAll('.mark')) T.marks[firstAtLeast(+mark.dataset.index)] = mark;
    T.cursor = svg.querySelector('.cursor');
    brushable(svg, () => xScale(), zoomTo, (index, target) => {
      const at = target.dataset.index !== undefined ? firstAtLeast(+target.dataset.index) : nearest(index);
      select(at);
    });
    redraw();
  }

  function redraw() {
    const x = xScale();
    T.frame.innerHTML = frame();
    const from = firstAtLeast(view.lo), to = firstAtLeast(view.hi + 1);
    for (let i = 0; i < steps.length; ++i)
      T.marks[i].setAttribute('d', i >= from && i < to ? markPath(steps[i], round1(x(steps[i].index))) : '');
    placeCursor();
    drawWindow();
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
    const first = steps[0].index, last = steps[steps.length - 1].index;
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
    return linear(steps[0].index - 0.5, steps[steps.length - 1].index + 0.5, T.left, T.width - T.right);
  }

  function drawOverview() {
    const key = hasDecision ? 'decision' : 'over';
    const f = data.figures[key];
    const x = overviewScale();
    const y = f ? linear(Math.min(0, f.min), f.max || 1, O.height - 4, 4) : () => O.height / 2;
    let d = '', flags = '';
    for (const s of steps) {
      if (s[key] !== null) d += (d ? 'L' : 'M') + round1(x(s.index)) + ' ' + round1(y(s[key]));
      if (flagged(s)) flags += 'M' + round1(x(s.index)) + ' 0v5';
    }
    const svg = svgElement($('overview'), T.width, O.height,
      '<rect x="' + T.left + '" y="0" width="' + (T.width - T.left - T.right) + '" height="' + O.height +
      '" fill="#fafafa"/><path class="overview-line" d="' + d + '"/>' +
      '<path class="mark late" d="' + flags + '"/><rect class="window"/><rect class="brush" visibility="hidden"/>');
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
    const f = data.figures[key];
    $('histogram-title').textContent = hasDecision
      ? 'Histogram of decision times' : 'Histogram of latencies over ' + deadline + ' ms';
    if (!f) { $('histogram').textContent = 'No step has a time to count.'; return; }
    const values = steps.map((s) => s[key]).filter((v) => v !== null);
    const bins = Math.min(60, Math.max(20, Math.ceil(Math.sqrt(values.length))));
    const lo = f.min, hi = f.max > f.min ? f.max : f.min + 1;
    const width = (hi - lo) / bins;
    const counts = new Array(bins).fill(0);
    for (const v of values) counts[Math.min(bins - 1, Math.floor((v - lo) / width))]++;
    const W = T.width, H = 200, left = T.left, bottom = H - 24;
    const x = linear(lo, hi, left, W - T.right), y = linear(0, Math.max(...counts), bottom, 20);
    let out = '';
    counts.forEach((c, i) => {
      const a = lo + i * width;
      out += '<rect class="bar" x="' + round1(x(a)) + '" y="' + round1(y(c)) + '" width="' +
        Math.max(1, round1(x(a + width) - x(a) - 1)) + '" height="' + round1(bottom - y(c)) + '"><title>' +
        c + ' steps from ' + a.toFixed(3) + ' to ' + (a + width).toFixed(3) + ' ms</title></rect>';
    });
    for (const v of ticks(0, Math.max(...counts), 4))
      out += label(left - 6, y(v) + 4, String(v), 'end');
    for (const v of ticks(lo, hi, 8)) out += label(x(v), bottom + 16, String(v), 'middle');
    out += line(left, bottom, W - T.right, bottom, 'axis');
    const rules = [[f.median, 'median', 'median ' + f.median.toFixed(3)], [f.p99, 'p99', 'p99 ' + f.p99.toFixed(3)]];
    if (hasDecision && deadline >= lo && deadline <= hi) rules.push([deadline, 'deadline', deadline + ' ms']);
    rules.forEach(([v, cls, text], i) => {
      const onLeft = x(v) > W * 0.8;  // labels near the right edge go to the line's left
      out += line(x(v), 16, x(v), bottom, cls) +
        label(x(v) + (onLeft ? -4 : 4), 12 + 12 * i, text, onLeft ? 'end' : 'start');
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
    let out = '';
    rows.forEach((row, r) => row.forEach((v, c) => {
      out += '<rect x="' + c * cell + '" y="' + r * cell + '" width="' + cell + '" height="' + cell +
        '" fill="' + shade(hi > lo ? (v - lo) / (hi - lo) : 0) + '" data-row="' + r + '" data-column="' + c +
        '" data-value="' + v + '"><title>' + name + '[' + r + '][' + c + '] = ' + v + '</title></rect>';
    }));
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

  function field(name, value, extraClass) {
    return '<tr data-field="' + escape(name) + '"><th>' + escape(name) + '</th><td' +
      (extraClass ? ' class="' + extraClass + '"' : '') + '>' + value + '</td></tr>';
  }
  function rowsText(rows) { return rows.map((r) => escape(JSON.stringify(r))).join('<br>'); }

  function stepFields(s, at) {
    let out = field('index', s.index + ' <span class="kind">(step ' + (at + 1) + ' of ' + steps.length + ')</span>');
    out += field('step', escape(pair(s.step)) + (s.kind ? ' <span class="kind">' + escape(KINDS[s.kind]) + '</span>' : ''));
    out += field('late', data.late_known ? (s.kind === 'late' ? 'yes' : 'no') : 'not recorded');
    out += field('sent at', msText(s.ms));
    out += field('latency over ' + deadline + ' ms', msText(s.over));
    if (hasDecision) out += field('decision time', msText(s.decision));
    return out + playerFields(s.player);
  }

  // What the player did on its way to the step, as far as the recording tells.
  function playerFields(p) {
    const SENT = { return: 'what choose_step returned', offer: 'its latest offer (choose_step had not returned)',
      default: 'the default' };
    let out = '';
    if (p.sent) out += field('sent', escape(SENT[p.sent]));
    if (p.offers !== undefined) out += field('offers', escape(p.offers));
    if (p.threw !== undefined) out += field('threw', escape(p.threw), 'threw');
    for (const [name, v] of Object.entries(p.notes || {}))
      out += field('note ' + name, v === null ? 'not a number' : escape(v));
    if (p.notes_dropped) out += field('notes not kept', escape(p.notes_dropped));
    return out;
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
    let out = field('status', st.status === null ? 'not recorded' : escape(st.status));
    out += field('extra', escape(st.extra));
    out += field('primary_record', escape(JSON.stringify(st.primary_record)));
    out += field('secondary_records', rowsText(st.secondary_records));
    out += field('pairs', rowsText(st.pairs));
    out += field('count', st.triples.length);
    out += field('triples', st.triples.length ? '<div class="triples">' + rowsText(st.triples) + '</div>' : 'none');
    if (st.bytes !== null) out += field('bytes', escape(st.bytes));
    out += field('received at', msText(st.ms));
    return out;
  }

  function inspect(at) {
    const s = steps[at];
    $('inspector').dataset.index = s.index;
    $('inspector').innerHTML = '<table><caption hidden>the step</caption>' + stepFields(s, at) +
      '</table><table><caption hidden>its state</caption>' + stateFields(states.get(s.index)) + '</table>';
  }

  function select(at) {
    if (!steps.length) return;
    at = Math.max(0, Math.min(steps.length - 1, at));
    if (selected >= 0) T.marks[selected].classList.remove('selected');
    selected = at;
    T.marks[at].classList.add('selected');
    const index = steps[at].index;
    if (index < view.lo || index > view.hi) {
      const half = (view.hi - view.lo) / 2;
      zoomTo(index - half, index + half);
    }
    placeCursor();
    inspect(at);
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
    $('whole').addEventListener('click', () => zoomTo(steps[0].index, steps[steps.length - 1].index));
  }

  // ---- start ---------------------------------------------------------------

  drawFacts();
  drawFigures();
  drawGrids();
  if (!steps.length) {
    $('timeline').textContent = 'The transcript has no steps.';
    $('inspector').textContent = 'No step to inspect.';
    return;
  }
  view = { lo: steps[0].index, hi: steps[steps.length - 1].index };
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
  const firstLate = steps.findIndex((s) => s.kind === 'late' || s.kind === 'out');
  select(firstLate >= 0 ? firstLate : 0);
})();
