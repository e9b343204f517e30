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
// place and paint it: the still face's, then those of each moving layer
// (listed with the CSS transform and opacity it is drawn with).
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
    const layers = [...face.querySelectorAll('.layer')].map((layer) => ({
      layer: layer.getAttribute('class'),
      transform: layer.style.transform,
      opacity: layer.style.opacity,
      children: [...layer.children].map(describe),
    }));
    return [...still, ...layers];
  }, which);
}

function needles(page) {
  return page.evaluate(() => ['in', 'out'].map((m) => {
    const face = document.querySelector(`.vu-face[data-meter="${m}"]`);
    const style = (sel) => face.querySelector(sel).style;
    return { needle: style('.vu-needle').transform, peak: style('.vu-peak').transform, peakOpacity: style('.vu-peak').opacity, over: face.querySelector('.vu-over').getAttribute('opacity') };
  }));
}

// The style reads back its number in shortest form (38.90 as 38.9).
const rot = (angle) => `rotate(${Number(angle)}deg)`;

// Where the needle's tip and the peak marker's top end are on the screen,
// and where the still face's own geometry puts them for the drawn angles.
function needleGeometry(page, which) {
  return page.evaluate((meter) => {
    const face = document.querySelector(`.vu-face[data-meter="${meter}"]`);
    const onScreen = (el, x, y) => {
      const p = new DOMPoint(x, y).matrixTransform(el.getScreenCTM());
      return [p.x, p.y];
    };
    const still = face.querySelector('.vu-svg');
    const expected = (angle, r) => {
      const a = (angle * Math.PI) / 180;
      return onScreen(still, 131 + r * Math.sin(a), 120 - r * Math.cos(a));
    };
    const needle = parseFloat(face.querySelector('.vu-needle').style.transform.slice(7));
    const peak = parseFloat(face.querySelector('.vu-peak').style.transform.slice(7));
    return {
      tip: onScreen(face.querySelector('.vu-needle-line'), 131, 36),
      pivot: onScreen(face.querySelector('.vu-needle-line'), 131, 120),
      peakTop: onScreen(face.querySelector('.vu-peak-line'), 131, 40.5),
      expected: { tip: expected(needle, 84), pivot: expected(needle, 0), peakTop: expected(peak, 79.5) },
    };
  }, which);
}

function assertNear(actual, expected, label) {
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 0.05, `${label}: ${actual} vs ${expected}`));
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
    {
      layer: 'layer vu-peak',
      transform: angle,
      opacity: '0.7',
      children: [line('131', '40.5', '131', '49', { stroke: '#F4C0D1', 'stroke-width': '2.4', 'stroke-linecap': 'round' })],
    },
    {
      layer: 'layer vu-needle',
      transform: angle,
      opacity: '',
      children: [
        line('131', '120', '131', '36', { stroke: 'rgba(235,235,235,0.22)', 'stroke-width': '5', 'stroke-linecap': 'round' }),
        line('131', '120', '131', '36', { stroke: '#ebebeb', 'stroke-width': '2', 'stroke-linecap': 'round' }),
        { tag: 'circle', cx: '131', cy: '120', r: '4.5', fill: '#3d3d3d', stroke: '#161616' },
      ],
    },
  ]);
  assert.equal(angle, rot('7.16'), 'input needle at -1.2 VU when mounted');
  const at = await needleGeometry(p.page, 'in');
  for (const part of ['tip', 'pivot', 'peakTop']) assertNear(at[part], at.expected[part], `mounted: ${part} on the face's own scale`);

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
    assert.deepEqual([input.needle, output.needle], [rot(faceDescriptor(shown.input, '').needleAngle), rot(faceDescriptor(shown.output, '').needleAngle)], label);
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
  assert.equal((await needles(p.page))[0].needle, rot('7.16'), 'a push draws nothing by itself');
  await p.context.clock.runFor(100 * TICK);
  let [input, output] = await needles(p.page);
  assert.deepEqual(input, { needle: rot('38.90'), peak: rot('38.90'), peakOpacity: '0.7', over: '1' }, 'pinned at +3');
  assert.deepEqual(output, { needle: rot('-40.00'), peak: rot('-40.00'), peakOpacity: '0.2', over: '0.35' }, 'resting on -20');
  for (const which of ['in', 'out']) {
    const at = await needleGeometry(p.page, which);
    for (const part of ['tip', 'pivot', 'peakTop']) assertNear(at[part], at.expected[part], `${which}: ${part} at the end of the scale`);
  }
  await p.page.screenshot({ path: join(SHOTS_DIR, 'meters-pinned.png'), clip: await box(p.page, '.bays') });

  // A peak raised at +2 holds 0.9 s while the needle falls, then drops 0.4 VU a tick.
  await p.page.evaluate(() => window.VK.setVU(-20, -60));
  await p.context.clock.runFor(100 * TICK);
  await p.page.evaluate(() => window.VK.setVU(2, -60));
  await p.context.clock.runFor(60 * TICK);
  await p.page.evaluate(() => window.VK.setVU(-3, -60));
  await p.context.clock.runFor(TICK);
  assert.equal((await needles(p.page))[0].peak, rot('30.66'), 'peak at +2 as the needle drops');
  await p.context.clock.runFor(17 * TICK);
  assert.equal((await needles(p.page))[0].peak, rot('30.66'), 'held through 900 ms');
  await p.context.clock.runFor(TICK);
  assert.equal((await needles(p.page))[0].peak, rot('27.37'), '0.4 VU lower one tick later');
  await p.context.clock.runFor(30 * TICK);
  [input] = await needles(p.page);
  assert.equal(input.peak, input.needle, 'met the needle');
  await p.page.screenshot({ path: join(SHOTS_DIR, 'meters-live.png'), clip: await box(p.page, '.bays') });
  assert.equal(p.console.filter((m) => m.type === 'error').length, 0);
  await p.close();
});
