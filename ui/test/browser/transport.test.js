import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

function drawn(page) {
  return page.evaluate(() => [
    document.getElementById('ft-hub-supply').style.transform,
    document.getElementById('ft-hub-takeup').style.transform,
    document.getElementById('ft-tape-dashes').getAttribute('stroke-dashoffset'),
  ]);
}

// The style reads back its number in shortest form (63.0 as 63).
const expectDrawn = (supply, takeup, dash) => [`rotate(${Number(supply)}deg)`, `rotate(${Number(takeup)}deg)`, dash];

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

// Each hub turns about its reel's centre: a point of the hub drawn at an
// angle lands where the still drawing's rotation about that centre puts it.
test('the hubs turn about the centres of their reels', async () => {
  const p = await openPage(browser, { clock: true, embed: true });
  await p.context.clock.runFor(7 * TICK);
  const seen = await p.page.evaluate(() => {
    const onScreen = (el, x, y) => {
      const q = new DOMPoint(x, y).matrixTransform(el.getScreenCTM());
      return [q.x, q.y];
    };
    const still = document.querySelector('.transport-svg');
    return [['supply', 102, 98, 66], ['takeup', 258, 94, 73]].map(([name, cx, cy, spokeTo]) => {
      const hub = document.getElementById(`ft-hub-${name}`);
      const a = (parseFloat(hub.style.transform.slice(7)) * Math.PI) / 180;
      const r = cy - spokeTo;
      return { name, spokeEnd: onScreen(hub.querySelector('line'), cx, spokeTo), expected: onScreen(still, cx + r * Math.sin(a), cy - r * Math.cos(a)) };
    });
  });
  for (const { name, spokeEnd, expected } of seen) {
    spokeEnd.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 0.05, `${name}: spoke end at ${spokeEnd}, expected ${expected}`));
  }
  await p.close();
});
