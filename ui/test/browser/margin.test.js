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

function ladder(page) {
  return page.evaluate(() => {
    const names = ['x', 'y', 'width', 'height', 'x1', 'y1', 'x2', 'y2', 'points', 'fill', 'stroke', 'stroke-width', 'stroke-dasharray', 'transform'];
    const root = document.querySelector('.plot-margin');
    const describe = (el) => ({
      cls: el.getAttribute('class'),
      ...Object.fromEntries(names.filter((n) => el.hasAttribute(n)).map((n) => [n, el.getAttribute(n)])),
      ...(el.tagName === 'g' ? { children: [...el.children].map(describe) } : {}),
    });
    const programme = root.querySelector('.mg-programme');
    const elements = [...root.querySelector('.mg-svg').children].map(describe);
    if (programme) elements.push({ cls: programme.getAttribute('class'), place: ['left', 'top', 'width', 'height'].map((k) => programme.style[k]), programmeY: programme.drawnValues.programmeY });
    const rows = [...root.querySelectorAll('.mg-row')].map((row) => ({
      top: row.offsetTop,
      texts: [...row.children].map((s) => s.textContent),
      colours: [...row.children].map((s) => getComputedStyle(s).color),
    }));
    const status = [...document.querySelectorAll('.mg-status span')].filter((s) => !s.children.length).map((s) => [s.textContent, getComputedStyle(s).color]);
    return { elements, rows, status };
  });
}

// Settles the input needle on `vu` through native pushes.
async function settleInput(p, vu) {
  await p.page.evaluate((v) => window.VK.setVU(v, -10), vu);
  await p.context.clock.runFor(200 * TICK);
}

test('ladder at the initial settings with the input needle at -1.2 VU', async () => {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const p = await openPage(browser, { embed: true, clock: true });
  await settleInput(p, -1.2);
  const { elements, rows, status } = await ladder(p.page);
  const line = (cls, y, paint) => ({ cls, x1: '30', y1: y, x2: '190', y2: y, ...paint });
  assert.deepEqual(elements, [
    { cls: 'mg-window', x: '30', y: '17.8', width: '160', height: '72.1', fill: 'rgba(212,83,126,0.07)' },
    line('mg-floor', '89.9', { stroke: '#6b6b6b', 'stroke-width': '1.2', 'stroke-dasharray': '4 5' }),
    line('mg-ref', '30.0', { stroke: '#979797', 'stroke-width': '1.2' }),
    line('mg-knee-halo', '17.8', { stroke: 'rgba(212,83,126,0.25)', 'stroke-width': '6' }),
    line('mg-knee', '17.8', { stroke: '#D4537E', 'stroke-width': '2' }),
    { cls: 'canvas-layer mg-programme', place: ['29px', '4px', '171px', '102px'], programmeY: '23.2' },
  ]);
  // The marker's triangle, its line and nothing beside it, where the
  // ladder's own geometry puts the programme level.
  const drawn = await p.page.evaluate(() => {
    const canvas = document.querySelector('.mg-programme');
    const box = canvas.getBoundingClientRect();
    const ctm = document.querySelector('.mg-svg').getScreenCTM();
    const ctx = canvas.getContext('2d');
    const at = (x, y) => {
      const q = new DOMPoint(x, y).matrixTransform(ctm);
      return [...ctx.getImageData(Math.floor(((q.x - box.left) * canvas.width) / box.width), Math.floor(((q.y - box.top) * canvas.height) / box.height), 1, 1).data];
    };
    return { marker: at(195, 23.2), line: at(100, 23.2), above: at(100, 20.2), below: at(100, 26.2) };
  });
  const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 12);
  assert.ok(near(drawn.marker, [0xf4, 0xc0, 0xd1, 255]), `marker tip at the programme level: ${drawn.marker}`);
  assert.ok(near(drawn.line.slice(0, 3), [244, 192, 209]) && drawn.line[3] > 40 && drawn.line[3] <= 90, `programme line: ${drawn.line}`);
  assert.deepEqual([drawn.above[3], drawn.below[3]], [0, 0], 'nothing drawn beside the line');
  const pink = 'rgb(237, 147, 177)';
  assert.deepEqual(rows, [
    { top: 13, texts: ['-8', 'SATURATION KNEE', '-8.0 dBFS'], colours: [pink, 'rgb(222, 222, 222)', pink] },
    { top: 25, texts: ['-18', '0 VU REFERENCE', '-18.0 dBFS'], colours: ['rgb(136, 136, 136)', 'rgb(151, 151, 151)', 'rgb(180, 180, 180)'] },
    { top: 85, texts: ['-67', 'NOISE FLOOR', '-67.0 dBFS'], colours: ['rgb(107, 107, 107)', 'rgb(107, 107, 107)', 'rgb(136, 136, 136)'] },
  ]);
  const grey = 'rgb(107, 107, 107)';
  const light = 'rgb(180, 180, 180)';
  assert.deepEqual(status, [
    ['PROGRAMME', grey], [`${MINUS}4.4 dB TO KNEE`, pink], ['· WARM', pink],
    ['S/N', grey], ['49.0 dB', light], ['HEADROOM', grey], ['+7.0 dB', light],
  ]);
  assert.deepEqual(await p.page.$$eval('.pane-margin .pane-head span', (els) => els.map((e) => e.textContent)), ['MARGIN — VS KNEE', '355 nWb/m']);

  // Row columns: tick number right-aligned in 24 px, name at 226 px, value ending at 395 px.
  const plot = await box(p.page, '.plot-margin');
  const edges = await p.page.$eval('.mg-row-knee', (row) => [...row.children].map((s) => { const r = s.getBoundingClientRect(); return [r.left, r.right]; }));
  assert.deepEqual([edges[0][1] - plot.x, edges[1][0] - plot.x, edges[2][1] - plot.x].map(Math.round), [24, 226, 395]);
  const statusBox = await box(p.page, '.mg-status');
  const pane = await box(p.page, '.pane-margin');
  assert.deepEqual([statusBox.y - (plot.y + plot.height), pane.y + pane.height - 6 - (statusBox.y + statusBox.height)].map(Math.round), [6, 0], 'the status line fills the rest of the pane');
  await p.page.screenshot({ path: join(SHOTS_DIR, 'margin-initial.png'), clip: await box(p.page, '.glass') });
  await p.close();
});

test('settings and programme levels move the ladder, its rows and its state', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const steps = [
    // action, then: knee y, ref y, floor y, marker y, row tops, status texts
    [() => p.page.click('.selector[data-tip="tape.flux"] .cell >> text="250"'), -1.2,
      { ys: ['21.4', '30.0', '89.9', '23.2'], tops: [16, 27, 85], status: [`${MINUS}1.4 dB TO KNEE`, '· SAT', '49.0 dB', '+4.0 dB'], colour: 'rgb(212, 83, 126)' }],
    [() => p.page.evaluate(() => { window.VK.setParam('tape.flux', 355); window.VK.setParam('tape.speed', 3.75); window.VK.setParam('tape.noise', -12); window.VK.setParam('tape.drive', 2); }), -1.2,
      { ys: ['17.8', '30.0', '96.0', '19.5'], tops: [13, 25, 91], status: [`${MINUS}1.4 dB TO KNEE`, '· SAT', '69.0 dB', '+4.0 dB'], colour: 'rgb(212, 83, 126)', floor: ['-87', '-87.0 dBFS'] }],
    [() => p.page.evaluate(() => window.VK.setParam('tape.drive', 0)), -20,
      { ys: ['17.8', '30.0', '96.0', '49.8'], tops: [13, 25, 91], status: [`${MINUS}26.2 dB TO KNEE`, '· CLEAN', '63.0 dB', '+10.0 dB'], colour: 'rgb(136, 136, 136)' }],
    [() => p.page.evaluate(() => window.VK.setParam('vu.ref', -30)), 30,
      { ys: ['17.8', '44.7', '96.0', '10.0'], tops: [13, 40, 91], status: ['+11.8 dB TO KNEE', '· SAT', '51.0 dB', '+22.0 dB'], colour: 'rgb(212, 83, 126)' }],
    [() => undefined, -90,
      { ys: ['17.8', '44.7', '96.0', '96.0'], tops: [13, 40, 91], status: [`${MINUS}108.2 dB TO KNEE`, '· CLEAN', '51.0 dB', '+22.0 dB'], colour: 'rgb(136, 136, 136)' }],
  ];
  for (const [act, vu, want] of steps) {
    await act();
    await settleInput(p, vu);
    const { elements, rows, status } = await ladder(p.page);
    const y = (cls) => { const e = elements.find((el) => el.cls.split(' ').includes(cls)); return e.y1 ?? e.programmeY; };
    const label = `${act} at ${vu} VU`;
    assert.deepEqual([y('mg-knee'), y('mg-ref'), y('mg-floor'), y('mg-programme')], want.ys, label);
    assert.deepEqual(rows.map((r) => r.top), want.tops, label);
    assert.deepEqual([status[1][0], status[2][0], status[4][0], status[6][0]], want.status, label);
    assert.equal(status[2][1], want.colour, `${label}: state colour`);
    if (want.floor) assert.deepEqual([rows[2].texts[0], rows[2].texts[2]], want.floor, 'the lowest floor keeps its true texts on the bottom line');
  }
  assert.equal(await p.page.textContent('.pane-margin .pane-ctx'), '355 nWb/m');
  assert.equal(p.console.filter((m) => m.type === 'error').length, 0);
  await p.close();
});
