// Draws the comparison of two runs from the data match-compare put into
// #compare-data: a lane of the states whose step differs (stable and
// unstable told apart), both runs' decision times on one plot, both runs'
// late steps, and an inspector that shows a state as each run played it.
// Every field is taken by its name. A comparison past the page's bound
// holds only the states that matter, and bands for the others: each band
// is drawn as the span of its decision times, and the page says so.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('compare-data').textContent);
  const $ = (id) => document.getElementById(id);
  const states = data.states;
  const at = new Map(states.map((s, i) => [s.index, i]));
  const differing = states.filter((s) => s.differs);
  const WIDTH = 1060, LEFT = 50, RIGHT = 10;
  const bands = (data.bands || []).map((row) =>
    Object.fromEntries(data.band_columns.map((name, i) => [name, row[i]])));
  const first = data.first_index !== undefined ? data.first_index : states.length ? states[0].index : 0;
  const last = data.last_index !== undefined ? data.last_index :
    states.length ? states[states.length - 1].index : 1;
  let selected = null;

  function x(index) {
    const span = Math.max(last - first, 1);
    return LEFT + (index - first) / span * (WIDTH - LEFT - RIGHT);
  }
  function indexAt(px) {
    const span = Math.max(last - first, 1);
    const index = Math.round(first + (px - LEFT) / (WIDTH - LEFT - RIGHT) * span);
    let best = null;
    for (const s of states)
      if (best === null || Math.abs(s.index - index) < Math.abs(best.index - index)) best = s;
    return best && best.index;
  }
  function svg(host, height, ...inner) {
    return dom.fill(host, dom.svg('svg', { width: WIDTH, height, viewBox: '0 0 ' + WIDTH + ' ' + height },
      inner));
  }
  function pair(p) { return p ? '(' + p[0] + ', ' + p[1] + ')' : 'none'; }
  function ms(v) { return v === null || v === undefined ? 'not known' : v.toFixed(3) + ' ms'; }
  function swatch(colour) { return dom.html('i', { class: 'swatch', style: 'background:' + colour }); }

  function drawFacts() {
    dom.fill($('facts'), data.facts.map((f) => [dom.html('dt', {}, f[0]), dom.html('dd', {}, f[1])]));
    if (!bands.length) return;
    const banded = data.states_compared - states.length;
    const note = $('bound-note');
    note.textContent = 'These runs share ' + data.states_compared + ' states, more than the ' +
      data.states_most + ' a page holds in full. It holds ' + states.length + ' of them (those that ' +
      'differ, that either run was late on or that have a text note' +
      (states.length === data.states_most ? ', the first ' + data.states_most + ' such' : '') +
      ') and draws the other ' + banded + ' as ' + bands.length + ' bands, each a line from the ' +
      'least to the most decision time of its states.';
    note.hidden = false;
  }

  function drawLane() {
    const stable = differing.filter((s) => s.stable).length;
    dom.fill($('differs-legend'),
      dom.html('span', {}, swatch('#d62728'), stable + ' on stable states'),
      dom.html('span', {}, swatch('#bbb'), (differing.length - stable) + ' on unstable states' +
        (data.noise_known ? '' : ' (no baseline: noise not told apart)')));
    // Bands holding differing states the page could not keep, behind the marks.
    const shaded = bands.filter((b) => b.differing > 0).map((b) => dom.svg('rect', {
      class: 'band-differs', x: x(b.from).toFixed(1), width: Math.max(1, x(b.to) - x(b.from)).toFixed(1),
      y: 4, height: 26 }, dom.svg('title', {}, b.differing + ' differing states among ' + b.from + ' to ' + b.to)));
    const marks = differing.map((s) => dom.svg('rect', {
      class: 'differs ' + (s.stable ? 'stable' : 'unstable'), 'data-index': s.index,
      'data-stable': s.stable, x: (x(s.index) - 2).toFixed(1), width: 4, y: s.stable ? 4 : 16, height: 14,
    }, dom.svg('title', {}, 'state ' + s.index + ': A ' + pair(s.a.step) + ', B ' + pair(s.b.step))));
    const lane = svg($('differs-lane'), 40,
      dom.svg('line', { class: 'gridline', x1: LEFT, x2: WIDTH - RIGHT, y1: 30, y2: 30 }), shaded, marks);
    lane.addEventListener('click', (e) => {
      const mark = e.target.closest('[data-index]');
      inspect(mark ? +mark.dataset.index : indexAt(e.offsetX));
    });
  }

  function drawTimes() {
    const HEIGHT = 220, TOP = 10, BOTTOM = 20;
    let most = data.deadline_ms;
    for (const s of states)
      for (const r of [s.a, s.b])
        if (r.decision_ms !== null && r.decision_ms !== undefined) most = Math.max(most, r.decision_ms);
    for (const b of bands)
      for (const run of ['a', 'b'])
        if (b[run + '_most_ms'] !== null) most = Math.max(most, b[run + '_most_ms']);
    const y = (v) => HEIGHT - BOTTOM - Math.min(v, most) / most * (HEIGHT - TOP - BOTTOM);
    const path = (run) => states.filter((s) => s[run].decision_ms !== null &&
      s[run].decision_ms !== undefined).map((s) => 'M' + x(s.index).toFixed(1) + ' ' +
      y(s[run].decision_ms).toFixed(1) + 'h0.1').join('');
    const deadline = y(data.deadline_ms).toFixed(1);
    dom.fill($('times-legend'),
      dom.html('span', { class: 'run-a' }, swatch('var(--run)'), 'A ' + data.a.file),
      dom.html('span', { class: 'run-b' }, swatch('var(--run)'), 'B ' + data.b.file),
      dom.html('span', {}, 'dashed: the ' + data.deadline_ms + ' ms deadline'));
    const points = (run) => dom.svg('path', { class: 'point run-' + run, 'stroke-width': 3,
      'stroke-linecap': 'round', d: path(run) });
    const spans = (run) => dom.svg('path', { class: 'band run-' + run, d: bands.filter((b) =>
      b[run + '_least_ms'] !== null).map((b) => 'M' + x((b.from + b.to) / 2).toFixed(1) + ' ' +
      y(b[run + '_most_ms']).toFixed(1) + 'V' + y(b[run + '_least_ms']).toFixed(1)).join('') });
    const plot = svg($('times-plot'), HEIGHT,
      dom.svg('line', { class: 'deadline', x1: LEFT, x2: WIDTH - RIGHT, y1: deadline, y2: deadline }),
      dom.svg('text', { x: 4, y: +deadline + 4 }, data.deadline_ms + ' ms'),
      dom.svg('text', { x: 4, y: HEIGHT - BOTTOM + 4 }, '0'),
      bands.length ? [spans('a'), spans('b')] : null, points('a'), points('b'),
      dom.svg('line', { id: 'times-cursor', class: 'gridline', y1: TOP, y2: HEIGHT - BOTTOM, x1: -10,
        x2: -10, stroke: '#000' }));
    plot.addEventListener('click', (e) => inspect(indexAt(e.offsetX)));
  }

  function lateTable(run) {
    const late = states.filter((s) => s[run].late);
    if (!late.length) return dom.html('p', { class: 'note' }, 'none');
    const cell = (text) => dom.html('td', {}, text);
    return dom.html('table', { class: 'late-steps' },
      dom.html('thead', {}, dom.html('tr', {}, ['state', 'cause', 'decision'].map((h) => dom.html('th', {}, h)))),
      dom.html('tbody', {}, late.map((s) => dom.html('tr', { 'data-index': s.index, 'data-cause': s[run].cause || '' },
        cell(s.index), cell(s[run].cause || 'not known'), cell(ms(s[run].decision_ms))))));
  }
  function drawLate() {
    for (const run of ['a', 'b']) {
      const host = $('late-' + run);
      dom.fill(host, lateTable(run));
      host.addEventListener('click', (e) => {
        const row = e.target.closest('[data-index]');
        if (row) inspect(+row.dataset.index);
      });
    }
  }

  function field(name, text) {
    return [dom.html('dt', {}, name), dom.html('dd', { 'data-field': name }, text)];
  }
  // A step's timeline, each moment from the state's arrival.
  function timelineText(t) {
    if (!t || t.state_ms === undefined || t.state_ms === null) return 'not in this run';
    const parts = [];
    for (const [name, v] of Object.entries(t)) {
      if (v === null || v === undefined || name === 'state_ms') continue;
      parts.push(name.replace(/_ms$/, '') + ' ' +
        (name === 'cpu_ms' ? v.toFixed(3) : '+' + (v - t.state_ms).toFixed(3)) + ' ms');
    }
    return parts.join(', ');
  }
  function notesText(notes) {
    const names = Object.keys(notes || {});
    return names.length ? names.map((n) => n + ' ' + notes[n]).join(', ') : 'none';
  }
  function runFields(label, run, r) {
    return dom.html('div', { class: 'run-' + run, 'data-run': run }, dom.html('h3', {}, label),
      dom.html('dl', {},
        field('step', pair(r.step)),
        field('sent', r.sent || 'not known'),
        field('offers', r.offers === null || r.offers === undefined ? 'not known' : r.offers),
        field('decision time', ms(r.decision_ms)),
        field('headroom', ms(r.headroom_ms)),
        field('late', r.late ? 'yes' + (r.cause ? ' (' + r.cause + ')' : '') : 'no'),
        field('timeline', timelineText(r.timeline)),
        field('notes', notesText(r.notes)),
        field('texts', notesText(r.texts))));
  }
  function inspect(index) {
    if (index === null || index === undefined || !at.has(index)) return;
    selected = index;
    const s = states[at.get(index)];
    const box = $('inspector');
    box.dataset.index = index;
    dom.fill(box,
      dom.html('p', {}, 'state ' + index + ': ' + (s.differs ? 'the steps differ' +
        (s.stable ? ', on a stable state' : ', on an unstable state') : 'the same step')),
      dom.html('div', { class: 'side-by-side' }, runFields('A ' + data.a.file, 'a', s.a),
        runFields('B ' + data.b.file, 'b', s.b)));
    document.querySelectorAll('.differs.selected').forEach((m) => m.classList.remove('selected'));
    const mark = document.querySelector('.differs[data-index="' + index + '"]');
    if (mark) mark.classList.add('selected');
    const cursor = $('times-cursor');
    cursor.setAttribute('x1', x(index));
    cursor.setAttribute('x2', x(index));
  }
  function step(by) {
    if (!differing.length) return;
    let i = differing.findIndex((s) => s.index >= (selected === null ? -1 : selected));
    if (selected !== null && i >= 0 && differing[i].index === selected) i += by;
    else if (by < 0) i = (i < 0 ? differing.length : i) - 1;
    if (i < 0) i = 0;
    if (i >= differing.length) i = differing.length - 1;
    inspect(differing[i].index);
  }

  drawFacts();
  drawLane();
  drawTimes();
  drawLate();
  $('previous').addEventListener('click', () => step(-1));
  $('next').addEventListener('click', () => step(1));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowLeft') step(-1);
    if (e.key === 'ArrowRight') step(1);
  });
  inspect(differing.length ? differing[0].index : states.length ? states[0].index : null);
})();
