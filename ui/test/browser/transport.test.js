import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;

function drawn(page) {
  return page.evaluate(() => [
    document.getElementById('ft-hub-supply').getAttribute('transform'),
    document.getElementById('ft-hub-takeup').getAttribute('transform'),
    document.getElementById('ft-tape-dashes').getAttribute('stroke-dashoffset'),
  ]);
}

const expectDrawn = (supply, takeup, dash) => [`rotate(${supply} 102 98)`, `rotate(${takeup} 258 94)`, dash];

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
