// Draws a series from the data put into #series-data: its facts, the
// distributions over the seeds, and a row a seed (sortable, with links to
// each match's page); for a paired series (A and B on the same seeds) the
// per-seed differences and the sequential test's path to its bounds. Every
// text goes in as a text node (page_dom.js), never as markup.
'use strict';
(function () {
  const data = JSON.parse(document.getElementById('series-data').textContent);
  const $ = (id) => document.getElementById(id);
  const plain = data.type === 'plain_series';
  const pairs = plain ? data.matches : data.pairs;

  // Every element through the kit's one way (page_dom.js): its text a
  // text node, never markup.
  function element(tag, attributes, text) {
    const children = text === undefined ? [] : [text];
    return tag.startsWith('svg:') ? dom.svg(tag.slice(4), attributes, ...children)
                                  : dom.html(tag, attributes, ...children);
  }
  function svg(host, width, height) {
    const s = element('svg:svg', {width: width, height: height, viewBox: '0 0 ' + width + ' ' + height});
    host.replaceChildren(s);
    return s;
  }
  const number = (x, digits) => x === null || x === undefined ? '' : x.toFixed(digits);
  const difference = (a, b) => a === null || b === null || a === undefined || b === undefined ? null : b - a;

  function drawFacts() {
    const facts = $('facts');
    for (const [label, text] of data.facts) {
      facts.appendChild(element('dt', {}, label));
      facts.appendChild(element('dd', {}, text));
    }
  }

  // The ratio after each seed taken, with its two bounds.
  function drawTest() {
    const t = data.test;
    if (plain) {
      $('test').hidden = true;
      return;
    }
    if (!t) {
      dom.fill($('test-legend'), 'No sequential test was run on this series.');
      return;
    }
    dom.fill($('test-legend'), t.what + ': ' + t.verdict + ' after ' + t.ratios.length +
      ' seeds (margin ' + t.margin + ', alpha ' + t.alpha + ', beta ' + t.beta + '; bounds ' +
      t.lower.toFixed(3) + ' and ' + t.upper.toFixed(3) + ')');
    const W = 1000, H = 240, L = 50, R = 10, T = 10, B = 20;
    const s = svg($('test-path'), W, H);
    // The bounds stay in sight; a ratio far beyond them is drawn at the edge.
    const top = Math.max(t.upper * 1.5, ...t.ratios.map((r) => Math.min(r, t.upper * 3)));
    const bottom = Math.min(t.lower * 1.5, ...t.ratios.map((r) => Math.max(r, t.lower * 3)));
    const y = (v) => T + (top - Math.max(bottom, Math.min(top, v))) / (top - bottom) * (H - T - B);
    const x = (i) => L + i / Math.max(t.ratios.length - 1, 1) * (W - L - R);
    for (const [v, name] of [[t.upper, 'upper'], [t.lower, 'lower']]) {
      s.appendChild(element('svg:line', {class: 'bound', 'data-bound': name, x1: L, x2: W - R, y1: y(v), y2: y(v)}));
      s.appendChild(element('svg:text', {x: 2, y: y(v) + 4, 'font-size': 11}, v.toFixed(2)));
    }
    s.appendChild(element('svg:line', {class: 'zero', x1: L, x2: W - R, y1: y(0), y2: y(0)}));
    const points = t.ratios.map((r, i) => x(i).toFixed(1) + ',' + y(r).toFixed(1)).join(' ');
    s.appendChild(element('svg:polyline', {class: 'path', points: points, 'data-seeds': t.ratios.length}));
  }

  // A histogram of per-seed values.
  function histogram(host, values) {
    const W = 460, H = 160, L = 10, B = 20;
    const s = svg(host, W, H);
    if (!values.length) {
      s.appendChild(element('svg:text', {x: L, y: 20, 'font-size': 12}, 'none'));
      return;
    }
    let low = Infinity, high = -Infinity;
    for (const v of values) { low = Math.min(low, v); high = Math.max(high, v); }
    const bins = 30, span = high - low || 1, counts = new Array(bins).fill(0);
    for (const v of values) counts[Math.min(bins - 1, Math.floor((v - low) / span * bins))]++;
    const most = Math.max(...counts), width = (W - 2 * L) / bins;
    counts.forEach((n, i) => {
      const h = n / most * (H - B - 10);
      s.appendChild(element('svg:rect', {class: 'bar', 'data-count': n, x: L + i * width,
        y: H - B - h, width: Math.max(width - 1, 1), height: h}));
    });
    s.appendChild(element('svg:text', {x: L, y: H - 4, 'font-size': 11}, low.toFixed(3)));
    s.appendChild(element('svg:text', {x: W - L, y: H - 4, 'font-size': 11, 'text-anchor': 'end'}, high.toFixed(3)));
  }

  // Each distribution: its figure's id, its caption and a seed's value.
  const DISTRIBUTIONS = plain ? [
    ['outcome', 'Outcome (score), a seed', (p) => p.score],
    ['late', 'Late steps, a seed', (p) => p.late],
    ['decision', 'Decision time p99, a seed (ms)', (p) => p.decision_p99],
    ['latency', 'Latency over the deadline p99, a seed (ms)', (p) => p.latency_p99],
  ] : [
    ['outcome', 'Outcome, B - A, a seed', (p) => difference(p.a_score, p.b_score)],
    ['decision', 'Median decision time, B - A, a seed (ms)', (p) => p.decision_b_less_a],
  ];

  function drawDistributions() {
    for (const [id, caption, value] of DISTRIBUTIONS) {
      const host = element('div', {id: 'dist-' + id});
      const figure = element('figure');
      figure.appendChild(element('figcaption', {}, caption));
      figure.appendChild(host);
      $('dist').appendChild(figure);
      histogram(host, pairs.map(value).filter((v) => v !== null && v !== undefined));
    }
  }

  const PLAIN_COLUMNS = [
    {key: 'seed', label: 'seed', value: (m) => m.seed, text: (m) => m.seed},
    {key: 'score', label: 'outcome', value: (m) => m.score, text: (m) => m.outcome},
    {key: 'late', label: 'late steps', value: (m) => m.late, text: (m) => m.late},
    {key: 'decision_p99', label: 'decision p99 (ms)', value: (m) => m.decision_p99, text: (m) => number(m.decision_p99, 3)},
    {key: 'latency_p99', label: 'latency over the deadline p99 (ms)', value: (m) => m.latency_p99,
     text: (m) => number(m.latency_p99, 3)},
    {key: 'states', label: 'states', value: (m) => m.states, text: (m) => m.states},
    {key: 'kept_protocol', label: 'protocol', value: (m) => m.kept_protocol ? 1 : 0,
     text: (m) => m.kept_protocol ? 'kept' : 'broken'},
  ];
  const PAIRED_COLUMNS = [
    {key: 'seed', label: 'seed', value: (p) => p.seed, text: (p) => p.seed},
    {key: 'a_score', label: 'outcome A', value: (p) => p.a_score, text: (p) => number(p.a_score, 3)},
    {key: 'b_score', label: 'outcome B', value: (p) => p.b_score, text: (p) => number(p.b_score, 3)},
    {key: 'score_gain', label: 'B - A', value: (p) => difference(p.a_score, p.b_score),
     text: (p) => number(difference(p.a_score, p.b_score), 3), better: 1},
    {key: 'a_late', label: 'late A', value: (p) => p.a_late, text: (p) => p.a_late},
    {key: 'b_late', label: 'late B', value: (p) => p.b_late, text: (p) => p.b_late},
    {key: 'a_decision_p99', label: 'decision p99 A', value: (p) => p.a_decision_p99, text: (p) => number(p.a_decision_p99, 3)},
    {key: 'b_decision_p99', label: 'decision p99 B', value: (p) => p.b_decision_p99, text: (p) => number(p.b_decision_p99, 3)},
    {key: 'decision_b_less_a', label: 'median B - A (ms)', value: (p) => p.decision_b_less_a,
     text: (p) => number(p.decision_b_less_a, 3), better: -1},
    {key: 'differing', label: 'differing steps', value: (p) => p.differing, text: (p) => p.differing},
  ];
  const COLUMNS = plain ? PLAIN_COLUMNS : PAIRED_COLUMNS;
  let sortedBy = 'seed', rising = true;

  // A plain series' row: its match, with a link to the match's page.
  function plainRow(m) {
    const tr = element('tr', {class: 'seed-row' + (m.kept_protocol ? '' : ' broke'), 'data-seed': m.seed});
    for (const c of COLUMNS) tr.appendChild(element('td', {'data-key': c.key}, c.text(m)));
    const links = element('td', {'data-key': 'pages'});
    if (m.page) links.appendChild(element('a', {class: 'match-link', href: m.page}, 'match'));
    tr.appendChild(links);
    return tr;
  }

  function row(p) {
    if (plain) return plainRow(p);
    const tr = element('tr', {class: 'seed-row' + (p.compared ? '' : ' not-compared'), 'data-seed': p.seed});
    for (const c of COLUMNS) {
      const td = element('td', {'data-key': c.key}, c.text(p));
      const v = c.value(p);
      if (c.better && v !== null && v !== undefined && v !== 0)
        td.className = (v * c.better > 0) ? 'better' : 'worse';
      tr.appendChild(td);
    }
    const links = element('td', {'data-key': 'pages'});
    for (const [page, name] of [[p.a_page, 'A'], [p.b_page, 'B']]) {
      if (!page) continue;
      links.appendChild(element('a', {class: 'match-link', href: page, 'data-run': name}, name));
      links.appendChild(document.createTextNode(' '));
    }
    tr.appendChild(links);
    if (!p.compared) tr.title = p.line;
    return tr;
  }

  function drawRows() {
    const c = COLUMNS.find((c) => c.key === sortedBy);
    const order = pairs.slice();
    const key = (p) => { const v = c.value(p); return v === null || v === undefined ? -Infinity : v; };
    order.sort((x, y) => (key(x) - key(y)) * (rising ? 1 : -1) || x.seed - y.seed);
    const body = document.createDocumentFragment();
    for (const p of order) body.appendChild(row(p));
    $('seed-rows').replaceChildren(body);
    for (const th of $('seed-head').children) {
      th.classList.toggle('sorted-up', th.dataset.key === sortedBy && rising);
      th.classList.toggle('sorted-down', th.dataset.key === sortedBy && !rising);
    }
  }

  function drawHead() {
    for (const c of COLUMNS) {
      const th = element('th', {'data-key': c.key}, c.label);
      th.addEventListener('click', () => {
        rising = sortedBy === c.key ? !rising : true;
        sortedBy = c.key;
        drawRows();
      });
      $('seed-head').appendChild(th);
    }
    $('seed-head').appendChild(element('th', {'data-key': 'pages'}, 'pages'));
  }

  dom.fill($('title'), plain ? 'A series of matches' : 'A series of matches, A against B on the same seeds');
  drawFacts();
  drawTest();
  drawDistributions();
  drawHead();
  drawRows();
  document.body.dataset.drawn = 'true';
})();
