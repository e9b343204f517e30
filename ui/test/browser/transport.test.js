import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

// The values the moving parts' canvas was last drawn with.
function drawn(page) {
  return page.evaluate(() => {
    const { supplyAngle, takeupAngle, dashOffset } = document.querySelector('.transport-moving').drawnValues;
    return [supplyAngle, takeupAngle, dashOffset];
  });
}

const expectDrawn = (supply, takeup, dash) => [supply, takeup, dash];

test('reels and tape dashes advance once per 50 ms tick at the selected speed', async () => {
  const p = await openPage(browser, { clock: true, embed: true });
  assert.deepEqual(await drawn(p.page), expectDrawn('0.0', '0.0', '0.0'), 'at mount');
  const steps = [
    // ticks, speed for them, expected supply, take-up, dash offset
    [10, null, '63.0', '138.0', '-82.5'],
    [5, '30', '126.0', '276.0', '-165.0'],
    [100, null, '306.0', '156.0', '-1815.0'],
    [4, '3¾', '312.3', '169.8', '-1823.3'],
  ];
  for (const [ticks, speed, supply, takeup, dash] of steps) {
    if (speed) await p.page.click(`.selector[data-tip="tape.speed"] .cell >> text="${speed}"`);
    await p.context.clock.runFor(ticks * TICK);
    assert.deepEqual(await drawn(p.page), expectDrawn(supply, takeup, dash), `after ${ticks} more ticks`);
  }
  assert.equal(await p.page.textContent('.transport-readout'), 'RUN · 3¾ IPS · 2 IN');
  await p.close();
});

// Each hub turns about its reel's centre: the spoke is drawn where the still
// drawing's rotation about that centre puts it, and the hub's own colour
// beside it.
test('the hubs turn about the centres of their reels', async () => {
  const p = await openPage(browser, { clock: true, embed: true });
  await p.context.clock.runFor(7 * TICK);
  const seen = await p.page.evaluate(() => {
    const canvas = document.querySelector('.transport-moving');
    const box = canvas.getBoundingClientRect();
    const ctm = document.querySelector('.transport-svg').getScreenCTM();
    const ctx = canvas.getContext('2d');
    const colourAt = (x, y) => {
      const q = new DOMPoint(x, y).matrixTransform(ctm);
      const px = Math.floor(((q.x - box.left) * canvas.width) / box.width);
      const py = Math.floor(((q.y - box.top) * canvas.height) / box.height);
      return [...ctx.getImageData(px, py, 1, 1).data];
    };
    const { supplyAngle, takeupAngle } = canvas.drawnValues;
    return [['supply', 102, 98, 66, supplyAngle], ['takeup', 258, 94, 73, takeupAngle]].map(([name, cx, cy, spokeTo, angle]) => {
      const a = (Number(angle) * Math.PI) / 180;
      const along = (r, across) => colourAt(cx + r * Math.sin(a) + across * Math.cos(a), cy - r * Math.cos(a) + across * Math.sin(a));
      // Near the spoke's end, past the hole it crosses.
      const r = 0.95 * (cy - spokeTo);
      return { name, angle, spoke: along(r, 0), beside: along(r, 3) };
    });
  });
  const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 12);
  for (const { name, angle, spoke, beside } of seen) {
    assert.notEqual(Number(angle), 0, `${name}: turned`);
    assert.ok(near(spoke, [0x4a, 0x4a, 0x4a, 255]), `${name}: spoke at ${angle} degrees, found ${spoke}`);
    assert.ok(near(beside, [0x26, 0x26, 0x26, 255]), `${name}: hub beside the spoke, found ${beside}`);
  }
  await p.close();
});
