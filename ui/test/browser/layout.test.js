import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, box, SHOTS_DIR } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const SELECTORS = {
  plate: '#ft-root',
  nameplate: '.nameplate',
  bays: '.bays',
  inputBay: '.bay-in',
  inputFace: '.bay-in .vu-face',
  inputKnob: '.bay-in .knob',
  transport: '.transport',
  transportDrawing: '.transport-svg',
  outputBay: '.bay-out',
  outputFace: '.bay-out .vu-face',
  help: '.help',
  glass: '.glass',
  responsePane: '.pane-response',
  responsePlot: '.plot-response',
  marginPane: '.pane-margin',
  marginPlot: '.plot-margin',
  deck: '.deck',
  footer: '.footer',
};

async function measure(page) {
  const entries = await Promise.all(Object.entries(SELECTORS).map(async ([name, sel]) => [name, await box(page, sel)]));
  return Object.fromEntries(entries);
}

// The boxes the design fixes, for a plate whose top is at `top` with a
// border of `edge` px (1 without the embed style, 0 with it).
function designBoxes(top, edge, m) {
  const x0 = edge + 64;
  const width = 1024 - 2 * edge - 128;
  const baysTop = top + edge + 64 + 12;
  const transportWidth = width - 2 * 256 - 2 * 12;
  const glassTop = m.bays.y + m.bays.height + 12;
  const paneTop = glassTop + 4;
  return {
    plate: { x: 0, y: top, width: 1024, height: 704 },
    nameplate: { x: edge, y: top + edge, width: 1024 - 2 * edge, height: 64 },
    inputBay: { x: x0, y: baysTop, width: 256 },
    inputFace: { x: x0, y: baysTop, width: 256, height: 128 },
    inputKnob: { x: x0 + 76, y: baysTop + 140, width: 104, height: 104 },
    transport: { x: x0 + 268, y: baysTop, width: transportWidth },
    transportDrawing: { x: x0 + 268 + (transportWidth - 352) / 2, y: baysTop, width: 352, height: 224 },
    outputBay: { x: x0 + width - 256, y: baysTop, width: 256 },
    outputFace: { x: x0 + width - 256, y: baysTop, width: 256, height: 128 },
    help: { x: x0 + width + 48 - 26, y: baysTop, width: 26, height: 58 },
    glass: { x: x0, y: glassTop, width: 896, height: 184 },
    responsePane: { x: x0 + 4, y: paneTop, width: 460, height: 176 },
    responsePlot: { x: x0 + 4 + 14, y: paneTop + 8 + 22, width: 432, height: 138 },
    marginPane: { x: x0 + 4 + 461, y: paneTop, width: 427, height: 176 },
    marginPlot: { x: x0 + 4 + 461 + 14, y: paneTop + 8 + 22, width: 399, height: 106 },
    deck: { x: x0, y: glassTop + 184 + 10, width },
    footer: { x: edge, y: top + 704 - edge - 64, width: 1024 - 2 * edge, height: 64 },
  };
}

function assertWithin(measured, design, label) {
  for (const [name, want] of Object.entries(design)) {
    for (const [k, v] of Object.entries(want)) {
      assert.ok(Math.abs(measured[name][k] - v) <= 1, `${label}: ${name}.${k} is ${measured[name][k]}, design ${v}`);
    }
  }
}

const variants = [
  // label, embed style applied, plate top, plate border
  ['embedded', true, 0, 0],
  ['plain', false, 40, 1],
];

test('panel geometry with and without the embed style', async () => {
  mkdirSync(SHOTS_DIR, { recursive: true });
  for (const [label, embed, top, edge] of variants) {
    const p = await openPage(browser, { embed, viewport: { width: 1024, height: embed ? 704 : 784 } });
    const m = await measure(p.page);
    assertWithin(m, designBoxes(top, edge, m), label);
    assert.ok(m.deck.y + m.deck.height <= m.footer.y, `${label}: deck clears the footer`);
    const strip = await box(p.page, '#ft-strip');
    if (!embed) assert.deepEqual([strip.x, strip.y, strip.width], [0, 40, 1024], 'black strip with the 40 px margin');
    await p.page.screenshot({ path: join(SHOTS_DIR, `panel-${label}.png`), fullPage: true });
    assert.deepEqual(p.offending, [], 'no network request');
    await p.close();
  }
});

test('colours of the plate and its text come from the panel variables', async () => {
  const p = await openPage(browser);
  const look = await p.page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      plate: [cs('#ft-root').backgroundColor, cs('#ft-root').borderTopColor, cs('#ft-root').borderTopWidth],
      body: cs('body').backgroundColor,
      wordmark: [cs('.wm-a').color, cs('.wm-b').color],
      mute: cs('.bay-cap').color,
      texts: ['.np-name', '.np-sub', '.bay-out .bay-cap', '.pane-response .pane-title', '.footer .global-cap'].map((s) => document.querySelector(s).textContent),
    };
  });
  assert.deepEqual(look, {
    plate: ['rgb(45, 45, 45)', 'rgb(15, 15, 15)', '1px'],
    body: 'rgb(27, 27, 27)',
    wordmark: ['rgb(228, 228, 228)', 'rgb(212, 83, 126)'],
    mute: 'rgb(136, 136, 136)',
    texts: ['Ferrotone', 'MAGNETIC TAPE RECORDER', 'OUTPUT GAIN', 'RESPONSE — VS PINK', 'GLOBAL'],
  });
  await p.close();
});
