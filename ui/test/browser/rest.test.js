import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

// Counts the callbacks of the page's timers and animation frames that run.
const COUNT_CALLBACKS = () => {
  window.__callbacks = 0;
  const wrap = (name) => {
    const original = window[name];
    window[name] = (fn, ...rest) => original((...a) => { window.__callbacks += 1; return fn(...a); }, ...rest);
  };
  ['setInterval', 'setTimeout', 'requestAnimationFrame'].forEach(wrap);
};

// Lets the document say it is hidden or visible, as a web view does.
const CONTROL_VISIBILITY = () => {
  let state = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  window.__setDocumentVisibility = (next) => {
    state = next;
    document.dispatchEvent(new Event('visibilitychange'));
  };
};

const callbacks = (page) => page.evaluate(() => window.__callbacks);
const needle = (page) => page.evaluate(() => document.querySelector('.vu-face[data-meter="in"] .vu-needles').drawnValues.needleAngle);
const inputReadout = (page) => page.textContent('.knob[data-knob="inputGain"] .knob-readout');

test('hidden means silent: no timer or frame callback runs; shown again, current at once', async () => {
  const hides = [
    ['the document', (page, hidden) => page.evaluate((h) => window.__setDocumentVisibility(h ? 'hidden' : 'visible'), hidden)],
    ['VK.setVisible', (page, hidden) => page.evaluate((h) => window.VK.setVisible(!h), hidden)],
  ];
  for (const [by, setHidden] of hides) {
    const p = await openPage(browser, { embed: true, clock: true, initScript: `(${COUNT_CALLBACKS})(); (${CONTROL_VISIBILITY})();` });
    await p.context.clock.runFor(10 * TICK);
    assert.ok((await callbacks(p.page)) >= 10, `${by}: the tick runs while shown`);
    await setHidden(p.page, true);
    const atHide = await callbacks(p.page);
    const drawn = await needle(p.page);
    await p.page.evaluate(() => { window.VK.setVU(2, 3); window.VK.setParam('input.gain', 12); });
    await p.context.clock.runFor(200 * TICK);
    assert.equal(await callbacks(p.page), atHide, `${by}: nothing runs while hidden`);
    assert.equal(await needle(p.page), drawn, `${by}: nothing is drawn while hidden`);
    await setHidden(p.page, false);
    assert.equal(await inputReadout(p.page), '+12.0', `${by}: a value pushed while hidden shows at once`);
    const angle = Number(await needle(p.page));
    assert.ok(Math.abs(angle - 30.67) < 0.3, `${by}: the needle is already at the +2 VU pushed while hidden (30.7 degrees): ${angle}`);
    await p.context.clock.runFor(2 * TICK);
    assert.ok((await callbacks(p.page)) > atHide, `${by}: ticking again`);
    await p.close();
  }
});

test('both sources must say visible, and VK.setVisible can be repeated', async () => {
  const p = await openPage(browser, { embed: true, clock: true, initScript: `(${COUNT_CALLBACKS})(); (${CONTROL_VISIBILITY})();` });
  await p.page.evaluate(() => { window.VK.setVisible(false); window.VK.setVisible(false); window.__setDocumentVisibility('hidden'); window.VK.setVisible(true); });
  const start = await callbacks(p.page);
  await p.context.clock.runFor(20 * TICK);
  assert.equal(await callbacks(p.page), start, 'the document is still hidden');
  await p.page.evaluate(() => { window.__setDocumentVisibility('visible'); window.VK.setVisible(true); });
  await p.context.clock.runFor(20 * TICK);
  assert.ok((await callbacks(p.page)) > start, 'shown by both');
  await p.close();
});

// Chromium's own counters, read through the DevTools protocol.
async function counters(p) {
  const cdp = await p.context.newCDPSession(p.page);
  await cdp.send('Performance.enable');
  return async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.filter((m) => /Count$/.test(m.name)).map((m) => [m.name, m.value]));
}

test('the idle panel with steady levels does no layout, restyles only for the coasting reels, then nothing at all', async () => {
  const p = await openPage(browser, { embed: true, clock: true, initScript: COUNT_CALLBACKS });
  const read = await counters(p);
  // Levels pushed 30 times a second, as the editor does; a steady tone.
  const pushAndTick = async (ticks) => {
    for (let k = 0; k < ticks; k++) {
      await p.page.evaluate(() => { window.VK.setVU(-1, -2); window.VK.setVU(-1, -2); });
      await p.context.clock.runFor(TICK);
      // A layout flush after every tick: the counters only move when something needed it.
      await p.page.evaluate(() => document.body.getBoundingClientRect());
    }
  };
  await pushAndTick(200);
  const settled = await read();
  await pushAndTick(40);
  const later = await read();
  assert.equal(later.LayoutCount - settled.LayoutCount, 0, 'no layout at rest');
  assert.equal(later.RecalcStyleCount - settled.RecalcStyleCount, 0, 'no style work at rest: needles and reels stand');
  const atRest = await callbacks(p.page);
  await p.context.clock.runFor(40 * TICK);
  assert.equal(await callbacks(p.page), atRest, 'no timer runs at rest');

  // New levels: the needles travel. The pushes between the ticks cost
  // nothing; a tick restyles at most once and lays out only for the
  // margin's changing numbers.
  const moving = await read();
  for (let k = 0; k < 40; k++) {
    await p.page.evaluate(() => { window.VK.setVU(-8, -9); window.VK.setVU(-8, -9); });
    await p.context.clock.runFor(TICK);
    await p.page.evaluate(() => document.body.getBoundingClientRect());
  }
  const moved = await read();
  assert.ok(moved.RecalcStyleCount - moving.RecalcStyleCount <= 40, `at most one restyle a tick: ${moved.RecalcStyleCount - moving.RecalcStyleCount}`);
  assert.ok(moved.LayoutCount - moving.LayoutCount <= 40, `at most one layout a tick: ${moved.LayoutCount - moving.LayoutCount}`);
  await p.close();
});
