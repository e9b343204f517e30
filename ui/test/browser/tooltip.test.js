import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, box, centreOf } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const REGIONS = [
  // region selector, tip title
  ['.knob[data-knob="inputGain"]', 'INPUT GAIN'],
  ['.knob[data-knob="outputGain"]', 'OUTPUT GAIN'],
  ['.transport-readout', 'TRANSPORT'],
  ['.pane-response .pane-plot', 'RESPONSE — VS PINK'],
  ['.pane-margin .pane-title', 'MARGIN — VS KNEE'],
  ['.selector[data-tip="tape.speed"] .note', 'SPEED — IPS'],
  ['.selector[data-tip="tape.format"] .deck-cap', 'FORMAT — WIDTH'],
  ['.selector[data-tip="tape.flux"] .strip', 'FLUX — nWb/m'],
  ['.selector[data-tip="tape.drive"] .cell', 'DRIVE'],
  ['.knob[data-knob="crosstalk"]', 'CROSSTALK'],
  ['.knob[data-knob="noiseTrim"]', 'NOISE'],
  ['.hiss-slot', 'HISS'],
  ['.knob[data-knob="wear"]', 'WEAR'],
  ['.help-tips', 'TOOLTIPS'],
  ['.help-manual', 'MANUAL'],
  ['.menu[data-menu="osLive"] .menu-btn', 'OS LIVE'],
  ['.menu[data-menu="osRender"] .menu-btn', 'OS RENDER'],
  ['.global-cap', 'GLOBAL'],
  ['.menu[data-menu="vuRef"] .menu-btn', '0 VU REF'],
];

const NO_TIP = ['.vu-face[data-meter="in"]', '.np-name', '.wordmark', '.foot-cap'];

async function hover(page, selector) {
  const c = await centreOf(page, selector);
  await page.mouse.move(c.x, c.y);
}

const tipNow = (page) => page.evaluate(() => {
  const el = document.querySelector('.tip');
  return el ? { title: el.querySelector('.tip-title').textContent, body: el.querySelector('.tip-body').textContent } : null;
});

test('tooltips appear only while switched on, with the text of the innermost region', async () => {
  for (const embed of [true, false]) {
    // without the embed style the plate sits 40 px down and needs a taller view
    const p = await openPage(browser, { embed, viewport: { width: 1024, height: 800 } });
    await hover(p.page, '.knob[data-knob="inputGain"]');
    assert.equal(await tipNow(p.page), null, 'off by default');
    await p.page.click('.help-tips');
    for (const [selector, title] of REGIONS) {
      await hover(p.page, selector);
      assert.equal((await tipNow(p.page))?.title, title, `${selector} (embed ${embed})`);
    }
    for (const selector of NO_TIP) {
      await hover(p.page, selector);
      assert.equal(await tipNow(p.page), null, selector);
    }
    await p.close();
  }
});

test('tooltip bodies keep their exact texts', async () => {
  const p = await openPage(browser, { embed: true });
  await p.page.click('.help-tips');
  const bodies = [
    ['.pane-response', 'The machine\u2019s own frequency response against the pink reference. Change SPEED or FORMAT and watch the head bump walk.'],
    ['.hiss-slot', 'Switches the format noise bed on or off entirely. Binary — a machine either hisses or it doesn\u2019t.'],
    ['.menu[data-menu="vuRef"] .menu-btn', 'Calibrates what dBFS the VU meters call 0 VU. \u221218 is the usual modern reference.'],
    ['.help-manual', 'Opens the full VELDMARK manual for this plugin.'],
  ];
  for (const [selector, body] of bodies) {
    await hover(p.page, selector);
    assert.equal((await tipNow(p.page)).body, body, selector);
  }
  await p.close();
});

// The anchor rule: below a region whose top is within 120 px of the plate's
// top, above it otherwise; x centred on the region and kept 109 px from the edges.
async function expectedAnchor(page, selector) {
  const r = await box(page, selector);
  const b = await box(page, '#ft-root');
  const above = r.y - b.y >= 120;
  const x = Math.round(Math.min(b.width - 109, Math.max(109, r.x - b.x + r.width / 2)));
  const y = above ? Math.round(r.y - b.y - 8) : Math.round(r.y + r.height - b.y + 8);
  return { above, left: b.x + x - 105, edge: b.y + y };
}

test('tooltip placement, a fixed tip inside one region, and clearing on leaving the plate', async () => {
  const p = await openPage(browser, { embed: false, viewport: { width: 1024, height: 800 } });
  await p.page.click('.help-tips');
  // each selector names a keyed region itself, so its rectangle is the one the rule uses
  const cases = ['.help-manual', '.transport', '.knob[data-knob="inputGain"]', '.menu[data-menu="vuRef"]', '.selector[data-tip="tape.speed"]'];
  const sides = [];
  for (const selector of cases) {
    await hover(p.page, selector);
    const want = await expectedAnchor(p.page, selector);
    const tip = await box(p.page, '.tip');
    assert.equal(tip.width, 210, selector);
    assert.ok(Math.abs(tip.x - want.left) <= 0.5, `${selector}: left ${tip.x} vs ${want.left}`);
    const edge = want.above ? tip.y + tip.height : tip.y;
    assert.ok(Math.abs(edge - want.edge) <= 0.5, `${selector}: edge ${edge} vs ${want.edge}`);
    sides.push(want.above);
  }
  assert.deepEqual(sides, [false, false, true, true, true]);

  const knob = await box(p.page, '.knob[data-knob="inputGain"]');
  await p.page.mouse.move(knob.x + 10, knob.y + 10);
  const first = await box(p.page, '.tip');
  await p.page.mouse.move(knob.x + knob.width - 10, knob.y + knob.height - 10);
  assert.deepEqual(await box(p.page, '.tip'), first, 'the tip stays where it was put');

  await p.page.mouse.move(512, 10); // above the plate, outside the panel root
  assert.equal(await tipNow(p.page), null);
  await hover(p.page, '.hiss-slot');
  await p.page.click('.help-tips');
  await hover(p.page, '.hiss-slot');
  assert.equal(await tipNow(p.page), null, 'switching off hides the tip');
  await p.close();
});
