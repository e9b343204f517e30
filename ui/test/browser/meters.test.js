import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, box, SHOTS_DIR } from '../support/browser.js';
import { initialMeters, tickMeters, faceDescriptor, shownMeter } from '../../src/logic/vu.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

// Each drawn element of a face in painting order, with the attributes that
// place and paint it: the still face's, then the canvas the needle and the
// peak marker are drawn in, with the values it was drawn with.
function faceElements(page, which) {
  return page.evaluate((meter) => {
    const names = ['x', 'y', 'width', 'height', 'rx', 'd', 'x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'opacity', 'transform', 'font-size'];
    const face = document.querySelector(`.vu-face[data-meter="${meter}"]`);
    const describe = (el) => {
      const attrs = Object.fromEntries(names.filter((n) => el.hasAttribute(n)).map((n) => [n, el.getAttribute(n)]));
      if (el.tagName === 'g') return { tag: 'g', ...attrs, children: [...el.children].map(describe) };
      return el.tagName === 'text' ? { text: el.textContent, ...attrs } : { tag: el.tagName, ...attrs };
    };
    const still = [...face.querySelector('.vu-svg').children].filter((el) => el.tagName !== 'defs').map(describe);
    const needles = face.querySelector('canvas.vu-needles');
    const { needleAngle, peakAngle, peakOpacity } = needles.drawnValues;
    const place = ['left', 'top', 'width', 'height'].map((k) => needles.style[k]);
    const layers = [{ canvas: needles.getAttribute('class'), place, needleAngle, peakAngle, peakOpacity }];
    return [...still, ...layers];
  }, which);
}

function needles(page) {
  return page.evaluate(() => ['in', 'out'].map((m) => {
    const face = document.querySelector(`.vu-face[data-meter="${m}"]`);
    const { needleAngle, peakAngle, peakOpacity } = face.querySelector('.vu-needles').drawnValues;
    return { needle: needleAngle, peak: peakAngle, peakOpacity, over: face.querySelector('.vu-over').getAttribute('opacity') };
  }));
}

// The colours drawn in the needles' canvas at points given in face units
// along the drawn angles (radius from the pivot, offset across the line),
// found through the still face's own geometry on the screen: [r, g, b, a].
function needleColours(page, which) {
  return page.evaluate((meter) => {
    const face = document.querySelector(`.vu-face[data-meter="${meter}"]`);
    const canvas = face.querySelector('.vu-needles');
    const box = canvas.getBoundingClientRect();
    const ctx = canvas.getContext('2d');
    const ctm = face.querySelector('.vu-svg').getScreenCTM();
    const at = (degrees, r, across = 0) => {
      const a = (degrees * Math.PI) / 180;
      const x = 131 + r * Math.sin(a) + across * Math.cos(a);
      const y = 120 - r * Math.cos(a) + across * Math.sin(a);
      const q = new DOMPoint(x, y).matrixTransform(ctm);
      const px = Math.floor(((q.x - box.left) * canvas.width) / box.width);
      const py = Math.floor(((q.y - box.top) * canvas.height) / box.height);
      return [...ctx.getImageData(px, py, 1, 1).data];
    };
    const needle = Number(canvas.drawnValues.needleAngle);
    const peak = Number(canvas.drawnValues.peakAngle);
    return {
      needle: [60, 80].map((r) => at(needle, r)),
      halo: at(needle, 60, 1.75),
      beside: at(needle, 60, 6),
      past: at(needle, 89),
      pivot: at(needle, 0),
      peak: at(peak, 75),
      peakClear: Math.abs(peak - needle) >= 3,
      peakOpacity: Number(canvas.drawnValues.peakOpacity),
    };
  }, which);
}

// Within a few levels of a colour (antialiased edges aside, the points lie
// on the lines' centres).
function assertColour(actual, [r, g, b, a], label, within = 12) {
  [r, g, b, a].forEach((v, i) => assert.ok(Math.abs(actual[i] - v) <= within, `${label}: ${actual} vs ${[r, g, b, a]}`));
}

// The needle with its halo and pivot, and the peak marker, stand at the drawn
// angles on the face's own scale.
async function assertNeedlesDrawn(page, which, label) {
  const c = await needleColours(page, which);
  c.needle.forEach((colour, i) => assertColour(colour, [0xeb, 0xeb, 0xeb, 255], `${label}: needle at radius ${[60, 80][i]}`));
  assertColour(c.halo, [235, 235, 235, Math.round(0.22 * 255)], `${label}: halo beside the needle`, 20);
  assertColour(c.beside, [0, 0, 0, 0], `${label}: nothing beyond the halo`);
  assertColour(c.past, [0, 0, 0, 0], `${label}: nothing past the tip at radius 84`);
  assertColour(c.pivot, [0x3d, 0x3d, 0x3d, 255], `${label}: pivot`);
  // A peak marker at the needle's angle lies under the needle.
  const peak = c.peakClear ? [0xf4, 0xc0, 0xd1, Math.round(c.peakOpacity * 255)] : [0xeb, 0xeb, 0xeb, 255];
  assertColour(c.peak, peak, `${label}: peak marker`);
}

test('face drawing: every element in painting order, with its own gradients', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const elements = await faceElements(p.page, 'in');
  const angle = (await needles(p.page))[0].needle;

  const line = (x1, y1, x2, y2, paint) => ({ tag: 'line', x1, y1, x2, y2, ...paint });
  const minor = { stroke: '#6b6b6b' };
  const ref = { stroke: '#D4537E', 'stroke-width': '1.2' };
  const label = (text, x, y, size, fill) => ({ text, x, y, 'font-size': size, fill });
  assert.deepEqual(elements, [
    { tag: 'rect', x: '0.5', y: '1.5', width: '261', height: '130', rx: '8', fill: 'url(#vu-in-bezel)', stroke: '#050505' },
    { tag: 'rect', x: '4', y: '5', width: '254', height: '123', rx: '8', fill: 'url(#vu-in-glass)', stroke: '#050505', 'stroke-width': '0.75' },
    { tag: 'path', d: 'M79.6 58.7 A80 80 0 0 1 181.3 57.8', fill: 'none', stroke: '#5b5b5b', 'stroke-width': '1.4' },
    { tag: 'path', d: 'M150.6 42.4 A80 80 0 0 1 181.3 57.8', fill: 'none', stroke: '#D4537E', 'stroke-width': '3.2', opacity: '0.35' },
    line('85.4', '65.6', '79.6', '58.7', minor),
    line('98.8', '56.7', '94.7', '48.7', minor),
    line('107.7', '52.9', '104.8', '44.4', minor),
    line('116', '50.6', '114.1', '41.8', minor),
    line('126.8', '49.1', '126.2', '40.1', minor),
    line('148.4', '51.2', '150.6', '42.4', ref),
    line('175.7', '64.8', '181.3', '57.8', ref),
    label('-20', '69.9', '51', '11', '#c2c2c2'),
    label('-10', '87.9', '38', '11', '#c2c2c2'),
    label('-7', '100.4', '32.6', '11', '#c2c2c2'),
    label('-5', '112', '29.4', '11', '#c2c2c2'),
    label('-3', '127', '27.3', '11', '#c2c2c2'),
    label('0', '154.3', '30.9', '12.5', '#ED93B1'),
    label('+3', '190.8', '50', '11', '#ED93B1'),
    { canvas: 'canvas-layer vu-needles', place: ['72px', '31px', '111px', '91px'], needleAngle: '7.16', peakAngle: '7.16', peakOpacity: 0.7 },
  ]);
  assert.equal(angle, '7.16', 'input needle at -1.2 VU when mounted');
  await assertNeedlesDrawn(p.page, 'in', 'mounted');

  const look = await p.page.evaluate(() => {
    const svg = document.querySelector('.vu-face[data-meter="out"] svg');
    const ids = [...document.querySelectorAll('linearGradient, radialGradient')].map((g) => g.id);
    const stops = (id) => [...document.getElementById(id).children].map((s) => `${s.getAttribute('offset')} ${s.getAttribute('stop-color')}`);
    const text = svg.querySelector('text');
    return {
      viewBox: svg.getAttribute('viewBox'),
      size: [svg.getAttribute('width'), svg.getAttribute('height')],
      fills: [...svg.querySelectorAll('rect')].map((r) => r.getAttribute('fill')),
      duplicates: ids.filter((id, i) => ids.indexOf(id) !== i),
      stops: [stops('vu-out-bezel'), stops('vu-out-glass')],
      font: [getComputedStyle(text).fontFamily, getComputedStyle(text).fontWeight, text.getAttribute('text-anchor')],
    };
  });
  assert.deepEqual(look, {
    viewBox: '0 1 262 131',
    size: ['256', '128'],
    fills: ['url(#vu-out-bezel)', 'url(#vu-out-glass)'],
    duplicates: [],
    stops: [['0 #3f3f3f', '0.5 #2d2d2d', '1 #1b1b1b'], ['0 #2f2f2f', '0.55 #232323', '1 #171717']],
    font: ['"Hanken Grotesk"', '600', 'middle'],
  });

  const face = await box(p.page, '.bay-out .vu-face');
  const tag = await box(p.page, '.bay-out .vu-tag');
  const tagLook = await p.page.$eval('.bay-out .vu-tag', (el) => [el.textContent, getComputedStyle(el).fontSize, getComputedStyle(el).letterSpacing, getComputedStyle(el).color]);
  assert.deepEqual(tagLook, ['OUTPUT', '10px', '2px', 'rgb(188, 188, 188)']);
  assert.deepEqual([tag.x - face.x, face.y + face.height - (tag.y + tag.height)], [11, 9], 'tag 11 px from the left, 9 px from the bottom');
  await p.close();
});

test('idle motion without a native side follows the meter model and the gain knobs', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  let model = initialMeters();
  let shown = { input: null, output: null };
  const expectAfter = async (ticks, inputGain, label) => {
    for (let k = 0; k < ticks; k++) {
      model = tickMeters(model, 0, inputGain, 0);
      shown = { input: shownMeter(shown.input, model.input), output: shownMeter(shown.output, model.output) };
    }
    await p.context.clock.runFor(ticks * TICK);
    const [input, output] = await needles(p.page);
    assert.deepEqual([input.needle, output.needle], [faceDescriptor(shown.input, '').needleAngle, faceDescriptor(shown.output, '').needleAngle], label);
  };
  await expectAfter(30, 0, 'after 1.5 s');
  await expectAfter(31, 0, 'after 3.05 s');
  await p.page.evaluate(() => window.VK.setParam('input.gain', 10));
  await expectAfter(60, 10, 'input gain raised by 10 dB');
  await p.close();
});

test('needles follow VK.setVU with their ballistics and peak hold', async () => {
  mkdirSync(SHOTS_DIR, { recursive: true });
  const p = await openPage(browser, { embed: true, clock: true });
  await p.page.evaluate(() => window.VK.setVU(10, -60));
  assert.equal((await needles(p.page))[0].needle, '7.16', 'a push draws nothing by itself');
  await p.context.clock.runFor(100 * TICK);
  let [input, output] = await needles(p.page);
  assert.deepEqual(input, { needle: '38.90', peak: '38.90', peakOpacity: 0.7, over: '1' }, 'pinned at +3');
  assert.deepEqual(output, { needle: '-40.00', peak: '-40.00', peakOpacity: 0.2, over: '0.35' }, 'resting on -20');
  for (const which of ['in', 'out']) {
    await assertNeedlesDrawn(p.page, which, `${which} at the end of the scale`);
  }
  await p.page.screenshot({ path: join(SHOTS_DIR, 'meters-pinned.png'), clip: await box(p.page, '.bays') });

  // A peak raised at +2 holds 0.9 s while the needle falls, then drops 0.4 VU a tick.
  await p.page.evaluate(() => window.VK.setVU(-20, -60));
  await p.context.clock.runFor(100 * TICK);
  await p.page.evaluate(() => window.VK.setVU(2, -60));
  await p.context.clock.runFor(60 * TICK);
  await p.page.evaluate(() => window.VK.setVU(-3, -60));
  await p.context.clock.runFor(TICK);
  assert.equal((await needles(p.page))[0].peak, '30.66', 'peak at +2 as the needle drops');
  await p.context.clock.runFor(17 * TICK);
  assert.equal((await needles(p.page))[0].peak, '30.66', 'held through 900 ms');
  await p.context.clock.runFor(TICK);
  assert.equal((await needles(p.page))[0].peak, '27.37', '0.4 VU lower one tick later');
  await p.context.clock.runFor(30 * TICK);
  [input] = await needles(p.page);
  assert.equal(input.peak, input.needle, 'met the needle');
  await p.page.screenshot({ path: join(SHOTS_DIR, 'meters-live.png'), clip: await box(p.page, '.bays') });
  assert.equal(p.console.filter((m) => m.type === 'error').length, 0);
  await p.close();
});
