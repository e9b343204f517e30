import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, SHOTS_DIR } from '../support/browser.js';
import { imageDifference } from '../support/look.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

// Chromium's counters and, for the layouts, how many objects each one laid
// out (its trace's own account), around one page tick; with the elements
// whose attributes, children or texts changed (`mutated`) and the canvas
// layers that drew (`redrawn`), by class.
async function oneTickObserved(p) {
  const cdp = await p.context.newCDPSession(p.page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  await p.page.evaluate(() => {
    window.__mutated = [];
    window.__observer = new MutationObserver((records) => {
      for (const r of records) window.__mutated.push(r.type === 'characterData' ? r.target.parentElement : r.target);
    });
    window.__observer.observe(document.getElementById('ft-root'), { subtree: true, childList: true, attributes: true, characterData: true });
    window.__drawn = [...document.querySelectorAll('.canvas-layer')].map((c) => [c, c.drawnValues]);
  });
  const before = await metrics();
  await browser.startTracing(p.page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await p.context.clock.runFor(TICK);
  // A screenshot makes the engine render the frame the tick asked for.
  await p.page.screenshot({ clip: { x: 0, y: 0, width: 1, height: 1 } });
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const after = await metrics();
  const { mutated, redrawn } = await p.page.evaluate(() => {
    window.__observer.disconnect();
    return {
      mutated: [...new Set(window.__mutated)].map((el) => el.getAttribute('class')),
      redrawn: window.__drawn.filter(([c, values]) => c.drawnValues !== values).map(([c]) => c.getAttribute('class')),
    };
  });
  const layouts = trace.traceEvents.filter((e) => e.name === 'Layout' && e.args?.beginData).map((e) => e.args.beginData.dirtyObjects);
  return { layouts: after.LayoutCount - before.LayoutCount, restyles: after.RecalcStyleCount - before.RecalcStyleCount, laidOut: layouts, mutated, redrawn };
}

const margin = (p) => p.page.textContent('.mg-margin');

// The number of the readout without its last digit, and that digit.
const digits = (text) => text.match(/^(.*)(\d) dB TO KNEE$/).slice(1);

test('a tick that changes the margin readout in its last digit only changes that text and the canvases; it restyles nothing and lays out only that text', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  await p.page.evaluate(() => window.VK.setVU(-6, -8));
  await p.context.clock.runFor(200 * TICK);
  await p.page.evaluate(() => window.VK.setVU(-5, -8));
  // Ticks until one changes the readout's last digit alone; the needles,
  // the programme marker and the reels move in the same ticks.
  let seen = null;
  for (let k = 0; k < 40 && !seen; k++) {
    const was = await margin(p);
    const tick = await oneTickObserved(p);
    const now = await margin(p);
    if (now !== was && digits(now)[0] === digits(was)[0]) seen = { was, now, tick };
  }
  assert.ok(seen, 'a tick changed the last digit alone');
  const { tick } = seen;
  const label = `${seen.was} to ${seen.now}`;
  const depth = await p.page.evaluate(() => {
    let n = 0;
    for (let el = document.querySelector('.mg-margin'); el; el = el.parentElement) n += 1;
    return n;
  });
  assert.deepEqual(tick.mutated, ['mg-margin'], `${label}: the tick changed the readout's text alone in the document`);
  assert.ok(tick.redrawn.length > 0, `${label}: and drew the moving parts`);
  assert.equal(tick.restyles, 0, `${label}: no style recalculation`);
  assert.equal(tick.layouts, 1, `${label}: one layout`);
  assert.ok(tick.laidOut.every((n) => n <= depth + 1), `${label}: the layout takes only the text and the boxes around it (${tick.laidOut} objects, ${depth} boxes deep)`);

  // Once the readout stands, a tick that only moves the drawings lays out nothing.
  await p.page.evaluate(() => window.VK.setVU(-5, -3));
  let quiet = null;
  for (let k = 0; k < 40 && !quiet; k++) {
    const was = await margin(p);
    const t = await oneTickObserved(p);
    if ((await margin(p)) === was && t.redrawn.length) quiet = t;
  }
  assert.ok(quiet, 'a tick moved the drawings and left the readout');
  assert.deepEqual([quiet.layouts, quiet.restyles], [0, 0], `no layout and no style recalculation: ${quiet.redrawn}`);
  assert.deepEqual(quiet.mutated, [], 'only canvases drew: nothing in the document changed');
  await p.close();
});

// Counts the callbacks of the page's timers and animation frames that run.
const COUNT_CALLBACKS = () => {
  window.__callbacks = { timer: 0, frame: 0 };
  const wrap = (name, kind) => {
    const original = window[name];
    window[name] = (fn, ...rest) => original((...a) => { window.__callbacks[kind] += 1; return fn(...a); }, ...rest);
  };
  wrap('setInterval', 'timer');
  wrap('setTimeout', 'timer');
  wrap('requestAnimationFrame', 'frame');
};

test('while levels arrive and the needles move, nothing runs between the ticks', async () => {
  const p = await openPage(browser, { embed: true, clock: true, initScript: COUNT_CALLBACKS });
  await p.page.evaluate(() => window.VK.setVU(-6, -8));
  await p.context.clock.runFor(10 * TICK);
  const start = await p.page.evaluate(() => ({ ...window.__callbacks }));
  // Levels swinging like music, pushed every 33 ms as the editor does, for 60 ticks.
  for (let ms = 0; ms < 60 * TICK; ms += 10) {
    if (ms % 33 < 10) await p.page.evaluate((t) => window.VK.setVU(-10 + 8 * Math.sin(t / 100), -12 + 8 * Math.cos(t / 90)), ms);
    await p.context.clock.runFor(10);
  }
  const end = await p.page.evaluate(() => ({ ...window.__callbacks }));
  assert.deepEqual({ timer: end.timer - start.timer, frame: end.frame - start.frame }, { timer: 60, frame: 0 }, 'one timer callback a tick, no animation frame');
  await p.close();
});

// Once the engine has rendered the still drawings as images, what each
// drawing's SVG still paints itself: [SVG class, painted children's tags].
async function stillDrawingsPainted(page) {
  await page.waitForFunction(() => document.querySelectorAll('.still-copied').length === 3);
  const painted = await page.evaluate(() =>
    [...document.querySelectorAll('.still-copied')].map((svg) => [svg.classList[0], [...svg.children].filter((el) => getComputedStyle(el).visibility === 'visible').map((el) => el.tagName)]),
  );
  return painted.sort();
}

test("the canvases are drawn in the view's own pixels", async () => {
  const p = await openPage(browser, { embed: true, clock: true, deviceScaleFactor: 2 });
  await stillDrawingsPainted(p.page);
  const sizes = await p.page.evaluate(() => [...document.querySelectorAll('.canvas-layer')].map((c) => [c.getAttribute('class'), c.width / c.getBoundingClientRect().width, c.height / c.getBoundingClientRect().height]));
  assert.equal(sizes.length, 8);
  for (const [cls, across, down] of sizes) assert.deepEqual([across, down], [2, 2], cls);
  await p.close();
});

// The panel's look at rest and while moving, against images of the panel as
// drawn before its moving parts went into canvases (each scene's screenshot
// of the bays and the glass, 896 x 464 px; taken with these same scenes).
// The faces' numbers, drawn on a canvas, fall a fraction of a pixel from the
// SVG text of the images: up to 0.04 % of the pixels, on the glyphs' edges.
// FERROTONE_WRITE_LOOK=1 writes the images anew from the page under test.
const LOOK_DIR = join(dirname(fileURLToPath(import.meta.url)), 'look');
const LOOK_CLIP = { x: 64, y: 76, width: 896, height: 464 };
const SCENES = [
  ['rest', [[-6, -8, 200]]],
  ['moving', [[-6, -8, 60], [2, -3, 4]]],
  ['falling', [[2, 1, 60], [-15, -20, 9]]],
];

test('the panel looks as before, at rest and while the needles, the marker and the reels move', async () => {
  mkdirSync(SHOTS_DIR, { recursive: true });
  for (const [name, pushes] of SCENES) {
    const p = await openPage(browser, { embed: true, clock: true });
    for (const [inLevel, outLevel, ticks] of pushes) {
      await p.page.evaluate(([a, b]) => window.VK.setVU(a, b), [inLevel, outLevel]);
      await p.context.clock.runFor(ticks * TICK);
    }
    // The still drawings shown from the engine's images of them: the reels'
    // SVG paints nothing, a face's only its over zone.
    assert.deepEqual(await stillDrawingsPainted(p.page), [['transport-svg', []], ['vu-svg', ['path']], ['vu-svg', ['path']]], name);
    const shot = await p.page.screenshot({ clip: LOOK_CLIP });
    writeFileSync(join(SHOTS_DIR, `look-${name}.png`), shot);
    const reference = join(LOOK_DIR, `${name}.png`);
    if (process.env.FERROTONE_WRITE_LOOK) writeFileSync(reference, shot);
    const diff = await imageDifference(browser, readFileSync(reference), shot, 24);
    assert.deepEqual(diff.sizes[0], diff.sizes[1], `${name}: same size`);
    assert.ok(diff.over <= 5e-4 && diff.mean <= 0.3, `${name}: ${(diff.over * 100).toFixed(3)} % of the pixels differ by more than 24 levels, mean difference ${diff.mean.toFixed(3)}`);
    await p.close();
  }
});

// Pixels of the needles' and the marker's canvases that hold paint away from
// where the current needle, peak marker and programme marker are drawn:
// anything the canvases left behind of where the parts were before.
function strayPaint() {
  const UNIT = 256 / 262;
  const PIVOT = [131, 120];
  const SWEEP = [72, 31];
  // Distance from p to the segment a-b.
  const away = (p, a, b) => {
    const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
    const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  };
  const turned = ([x, y], degrees) => {
    const r = (degrees * Math.PI) / 180;
    return [PIVOT[0] + (x - PIVOT[0]) * Math.cos(r) - (y - PIVOT[1]) * Math.sin(r), PIVOT[1] + (x - PIVOT[0]) * Math.sin(r) + (y - PIVOT[1]) * Math.cos(r)];
  };
  const painted = (canvas) => {
    const { data, width } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const points = [];
    for (let i = 3; i < data.length; i += 4) if (data[i] > 8) points.push([((i >> 2) % width + 0.5) / scale, (Math.floor((i >> 2) / width) + 0.5) / scale]);
    return points;
  };
  const stray = {};
  for (const c of document.querySelectorAll('.vu-needles')) {
    const needle = Number(c.drawnValues.needleAngle);
    const peak = Number(c.drawnValues.peakAngle);
    // In face units: halo 2.5 and pivot disc 5 about the needle, marker 1.2, with a unit for the edges.
    stray[c.closest('[data-meter]').dataset.meter] = painted(c).filter(([x, y]) => {
      const p = [(x + SWEEP[0]) / UNIT, (y + SWEEP[1]) / UNIT + 1];
      return away(p, PIVOT, turned([131, 36], needle)) > 6 && away(p, turned([131, 40.5], peak), turned([131, 49], peak)) > 2.5;
    }).length;
  }
  const marker = document.querySelector('.mg-programme');
  // The marker's triangle reaches 5 px above and below its level.
  stray.programme = painted(marker).filter(([, y]) => Math.abs(y + 4 - Number(marker.drawnValues.programmeY)) > 6).length;
  return stray;
}

test('the canvases drawn again only where their parts moved keep nothing of where the parts were', async () => {
  for (const deviceScaleFactor of [1, 2]) {
    const p = await openPage(browser, { embed: true, clock: true, deviceScaleFactor });
    // Needles, peak markers and the programme marker swung across their range, then left to settle.
    for (const [inLevel, outLevel, ticks] of [[3, -20, 6], [-20, 3, 6], [0, -10, 3], [-14, 1, 5], [-3, -3, 2], [-7, -9, 40]]) {
      await p.page.evaluate(([a, b]) => window.VK.setVU(a, b), [inLevel, outLevel]);
      await p.context.clock.runFor(ticks * TICK);
    }
    assert.deepEqual(await p.page.evaluate(strayPaint), { in: 0, out: 0, programme: 0 }, `scale ${deviceScaleFactor}`);
    await p.close();
  }
});
