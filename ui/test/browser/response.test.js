import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, box, SHOTS_DIR } from '../support/browser.js';

const MINUS = '\u2212';
const TICK = 50;
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The plot's drawn elements in document order, and its two text labels.
function plot(page) {
  return page.evaluate(() => {
    const names = ['x', 'y', 'x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r', 'fill', 'stroke', 'stroke-width', 'stroke-dasharray', 'stroke-linecap', 'opacity', 'text-anchor', 'font-size', 'letter-spacing'];
    const root = document.querySelector('.plot-response');
    const elements = [...root.querySelector('svg').children].map((el) => {
      const attrs = Object.fromEntries(names.filter((n) => el.hasAttribute(n)).map((n) => [n, el.getAttribute(n)]));
      return { tag: el.tagName, cls: el.getAttribute('class'), ...(el.tagName === 'text' ? { text: el.textContent } : {}), ...attrs };
    });
    const label = (sel) => {
      const el = root.querySelector(sel);
      return el && { text: el.textContent, left: el.offsetLeft, top: el.offsetTop, right: el.offsetLeft + el.offsetWidth, opacity: getComputedStyle(el).opacity };
    };
    const d = (sel) => root.querySelector(sel)?.getAttribute('d') ?? null;
    return { elements, trace: d('.rp-trace'), halo: d('.rp-halo'), ghost: d('.rp-ghost'), ghostLabel: label('.rp-ghost-label'), readout: label('.rp-readout') };
  });
}

const byClass = (elements, cls) => elements.find((e) => e.cls === cls);

test('drawing at 15 ips: grid, reference, trace, markers and a hidden probe in painting order', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const { elements, trace, halo, ghost, ghostLabel, readout } = await plot(p.page);
  assert.deepEqual(elements.map((e) => e.cls), [
    ...Array(6).fill('rp-grid'), ...Array(6).fill('rp-grid-label'), 'rp-ref', 'rp-ref-label',
    'rp-halo', 'rp-trace', 'rp-bump-glow', 'rp-bump', 'rp-hf', 'rp-probe-line', 'rp-probe-dot',
  ]);
  const grid = elements.filter((e) => e.cls === 'rp-grid');
  assert.deepEqual(grid.map((e) => [e.x1, e.x2, e.y1, e.y2, e.stroke]), ['16.0', '109.2', '242.5', '335.7', '375.9', '416.0'].map((x) => [x, x, '8', '112', '#242424']));
  const labels = elements.filter((e) => e.cls === 'rp-grid-label');
  assert.deepEqual(labels.map((e) => [e.text, e.x, e.y, e['text-anchor'], e['font-size'], e.fill]), [['20', '16.0'], ['100', '109.2'], ['1k', '242.5'], ['5k', '335.7'], ['10k', '375.9'], ['20k', '416.0']].map(([t, x]) => [t, x, '130', 'middle', '9', '#5a5a5a']));
  const { tag, cls, ...refLine } = byClass(elements, 'rp-ref');
  assert.deepEqual(refLine, { x1: '16', y1: '52', x2: '416', y2: '52', stroke: '#ED93B1', 'stroke-width': '1.2', 'stroke-dasharray': '4 5', opacity: '0.32' });
  const refLabel = byClass(elements, 'rp-ref-label');
  assert.deepEqual([refLabel.text, refLabel.x, refLabel.y, refLabel['font-size'], refLabel['letter-spacing'], refLabel.fill, refLabel.opacity], ['PINK REF', '370', '46', '8.5', '1.5', '#ED93B1', '0.5']);

  assert.equal(trace, halo);
  const points = trace.replace(/^M/, '').split(' L ');
  assert.deepEqual([points.length, points[0], points[32], points[64].split(',')[0]], [65, '16.0,71.6', '216.0,52.0', '416.0']);
  const paint = (c) => { const { stroke, fill, ...rest } = byClass(elements, c); return [stroke, rest['stroke-width'], rest['stroke-linecap'], fill]; };
  assert.deepEqual([paint('rp-halo'), paint('rp-trace')], [['rgba(212,83,126,0.22)', '6', 'round', 'none'], ['#D4537E', '2', 'round', 'none']]);
  const circle = (c) => { const e = byClass(elements, c); return [e.cx, e.cy, e.r, e.fill]; };
  assert.deepEqual(circle('rp-bump-glow'), ['74.6', '44.7', '5', 'rgba(244,192,209,0.25)']);
  assert.deepEqual(circle('rp-bump'), ['74.6', '44.7', '2.4', '#F4C0D1']);
  assert.deepEqual(circle('rp-hf'), ['410.5', '67.6', '2.4', '#F4C0D1'], 'HF marker at the 18.2 kHz corner, -3 dB');
  assert.deepEqual([byClass(elements, 'rp-probe-line').opacity, byClass(elements, 'rp-probe-dot').opacity], ['0', '0']);
  assert.deepEqual([ghost, ghostLabel, readout], [null, null, null]);
  assert.deepEqual(await p.page.$$eval('.pane-response .pane-head span', (els) => els.map((e) => e.textContent)), ['RESPONSE — VS PINK', '2″ · 15 IPS']);
  await p.close();
});

test('a speed click: the old curve fades for 340 ms while the bump glides and its height jumps', async () => {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const p = await openPage(browser, { embed: true, clock: true });
  const at15 = (await plot(p.page)).trace;
  await p.page.click('.selector[data-tip="tape.speed"] .cell >> text="7½"');
  let now = await plot(p.page);
  assert.equal(now.ghost, at15, 'ghost is the 15 ips curve');
  assert.deepEqual([now.ghostLabel.text, now.ghostLabel.left, now.ghostLabel.top, now.ghostLabel.opacity], ['15 IPS', 342, 16, '0.45']);
  const bump = byClass(now.elements, 'rp-bump');
  assert.deepEqual([bump.cx, bump.cy], ['74.6', '41.6'], 'same frequency, the 7.5 ips height (+2.0 dB)');
  const ghostPaint = byClass(now.elements, 'rp-ghost');
  assert.deepEqual([ghostPaint['stroke-dasharray'], ghostPaint.stroke, ghostPaint['stroke-width'], ghostPaint.fill, ghostPaint.opacity], ['3 4', '#ED93B1', '1.3', 'none', '0.45']);
  assert.equal(now.elements.indexOf(ghostPaint) + 1, now.elements.indexOf(byClass(now.elements, 'rp-halo')), 'drawn under the curve');

  const xs = [];
  for (const [ticks, opacity] of [[2, '0.41'], [2, '0.29'], [2, '0.1']]) {
    await p.context.clock.runFor(ticks * TICK);
    now = await plot(p.page);
    assert.deepEqual([byClass(now.elements, 'rp-ghost').opacity, now.ghostLabel.opacity], [opacity, opacity]);
    xs.push(Number(byClass(now.elements, 'rp-bump').cx));
  }
  await p.page.screenshot({ path: join(SHOTS_DIR, 'response-ghost.png'), clip: await box(p.page, '.glass') });
  assert.ok(xs[0] < 74.6 && xs[0] > xs[1] && xs[1] > xs[2], `bump marker glides down: ${xs}`);
  await p.context.clock.runFor(TICK);
  now = await plot(p.page);
  assert.deepEqual([now.ghost, now.ghostLabel], [null, null], 'gone at 350 ms');
  await p.context.clock.runFor(20 * TICK);
  assert.equal(byClass((await plot(p.page)).elements, 'rp-bump').cx, '53.2', 'settled on 38 Hz');

  const before = (await plot(p.page)).trace;
  await p.page.click('.selector[data-tip="tape.format"] .cell >> text="½″"');
  now = await plot(p.page);
  assert.deepEqual([now.ghost, now.trace, now.ghostLabel.text], [before, before, '2″'], 'a format change shows the unchanged curve under the old format name');
  assert.equal(await p.page.textContent('.pane-response .pane-ctx'), '½″ · 7½ IPS');
  await p.close();
});

test('editor opening on another speed: the first native push shows the 15 ips ghost and the glide', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const at15 = (await plot(p.page)).trace;
  await p.page.evaluate(() => window.VK.setParam('tape.speed', 3.75));
  assert.deepEqual(await p.reports(), [['tape.speed', 3.75]]);
  let now = await plot(p.page);
  assert.deepEqual([now.ghost, now.ghostLabel.text, now.ghostLabel.opacity], [at15, '15 IPS', '0.45']);
  await p.context.clock.runFor(3 * TICK);
  now = await plot(p.page);
  assert.equal(byClass(now.elements, 'rp-ghost').opacity, '0.36');
  await p.context.clock.runFor(30 * TICK);
  now = await plot(p.page);
  assert.equal(now.ghost, null);
  assert.equal(byClass(now.elements, 'rp-bump').cy, '45.3', 'bump marker at about +1.3 dB');
  assert.ok(now.trace.endsWith(',118.0'), 'the trace ends on the bottom line');
  await p.close();
});

test('the probe follows the pointer, holds at both ends and flips its readout past x 330', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const area = await box(p.page, '.plot-response');
  const probe = async (x) => {
    await p.page.mouse.move(area.x + x, area.y + 60);
    const { elements, readout } = await plot(p.page);
    const line = byClass(elements, 'rp-probe-line');
    const dot = byClass(elements, 'rp-probe-dot');
    return { x: line.x1, opacity: [line.opacity, dot.opacity], dot: [dot.cx, dot.cy, dot.r, dot.fill], readout };
  };
  const cases = [
    // pointer x in the plot, probe x, dot y, readout text, readout left or right edge
    [2, '16.0', '71.6', `20 Hz · ${MINUS}3.8 dB`, { left: 24 }],
    [75, '75.0', '44.7', '55 Hz · +1.4 dB', { left: 83 }],
    [330, '330.0', '53.0', `4.5k Hz · ${MINUS}0.2 dB`, { left: 338 }],
    [331, '331.0', '53.0', `4.6k Hz · ${MINUS}0.2 dB`, { right: 323 }],
    [430, '416.0', '70.8', `20k Hz · ${MINUS}3.6 dB`, { right: 408 }],
  ];
  for (const [px, x, y, text, edge] of cases) {
    const got = await probe(px);
    assert.deepEqual([got.x, got.opacity, got.dot], [x, ['1', '1'], [x, y, '2.6', '#ED93B1']], `pointer at ${px}`);
    assert.equal(got.readout.text, text);
    const [side, at] = Object.entries(edge)[0];
    assert.ok(Math.abs(got.readout[side] - at) <= 1, `readout ${side} edge ${got.readout[side]}, want ${at}`);
    assert.equal(got.readout.top, Math.round(Math.min(100, Math.max(4, Number(y) - 22))));
  }
  await p.page.mouse.move(area.x + 200, area.y + 60);
  await p.page.screenshot({ path: join(SHOTS_DIR, 'response-probe.png'), clip: await box(p.page, '.glass') });
  await p.page.mouse.move(area.x + 200, area.y + area.height + 30);
  const left = await plot(p.page);
  assert.deepEqual([byClass(left.elements, 'rp-probe-line').opacity, left.readout], ['0', null], 'cleared when the pointer leaves');
  assert.equal(p.console.filter((m) => m.type === 'error').length, 0);
  await p.close();
});
