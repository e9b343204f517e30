import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, readPage, writeVariant, centreOf, box } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const TICK = 50;
const selection = (page) => page.evaluate(() => window.getSelection().toString());

test('no text on the panel can be selected: select-all, double and triple clicks', async () => {
  const p = await openPage(browser, { embed: true });
  await p.page.mouse.click(500, 690);
  await p.page.keyboard.press('Control+A');
  assert.equal(await selection(p.page), '', 'select-all');
  await p.page.evaluate(() => document.execCommand('selectAll'));
  assert.equal(await selection(p.page), '', 'the select-all command');
  // The probe readout needs the pointer over the plot.
  const plot = await box(p.page, '.plot-response');
  await p.page.mouse.move(plot.x + 200, plot.y + 60);
  for (const clickCount of [2, 3]) {
    await p.page.mouse.click(plot.x + 200, plot.y + 60, { clickCount });
    assert.ok(await p.page.isVisible('.rp-readout'), 'the probe readout is up');
    assert.equal(await selection(p.page), '', `${clickCount} clicks beside the probe readout`);
  }
  const targets = ['.np-name', '.pane-title', '.mg-margin', '.knob[data-knob="crosstalk"] .knob-readout', '.knob[data-knob="inputGain"] .knob-readout', '.note', '.transport-readout'];
  for (const selector of targets) {
    const c = await centreOf(p.page, selector);
    for (const clickCount of [2, 3]) {
      await p.page.mouse.click(c.x, c.y, { clickCount });
      assert.equal(await selection(p.page), '', `${clickCount} clicks on ${selector}`);
    }
  }
  await p.close();
});

// The widest texts the status line can hold: silence (the editor sends
// -99 VU at a -18 reference) beside the biggest S/N and headroom.
const STATUS_CASES = [
  // label, setParam calls, input VU
  ['silence at the initial settings', [], -99],
  ['silence, LOW drive, 510 nWb/m, -30 reference, 3.75 ips, noise -12', [['tape.drive', 0], ['tape.flux', 510], ['vu.ref', -30], ['tape.speed', 3.75], ['tape.noise', -12]], -87],
  ['silence, HIGH drive, 250 nWb/m, 2 inch at 3.75 ips, noise -12', [['tape.drive', 2], ['tape.flux', 250], ['tape.speed', 3.75], ['tape.noise', -12]], -99],
  ['pinned, HIGH drive, 250 nWb/m', [['tape.drive', 2], ['tape.flux', 250]], 10],
  ['at the reference', [], 0],
];

test('the margin status line keeps its groups apart at every level', async () => {
  for (const [label, params, vu] of STATUS_CASES) {
    const p = await openPage(browser, { embed: true, clock: true });
    await p.page.evaluate(([calls, level]) => { for (const [b, v] of calls) window.VK.setParam(b, v); window.VK.setVU(level, level); }, [params, vu]);
    await p.context.clock.runFor(300 * TICK);
    const seen = await p.page.evaluate(() => {
      const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      return { state: r('.mg-state').right, sn: r('.mg-status-right .mg-word').left, right: r('.mg-status-right').right, pane: r('.plot-margin').right, texts: document.querySelector('.mg-status').textContent };
    });
    assert.ok(seen.sn - seen.state >= 8, `${label}: "${seen.texts}": ${seen.sn - seen.state} px between the state and S/N`);
    assert.ok(seen.right <= seen.pane + 0.5, `${label}: the line ends inside the pane`);
    await p.close();
  }
});

test('dark from the first frame: the loader and the panel document paint #1B1B1B', async () => {
  // The loader as the web view shows it first: stopped before any asset is unpacked.
  const url = writeVariant('loader-only', readPage().replace(/<script type="__bundler\/template">[\s\S]*?<\/script>/, ''));
  const p = await openPage(browser, { url, waitForVK: false });
  await p.page.waitForFunction(() => document.getElementById('ft-status').textContent.startsWith('Error'));
  const shot = (await p.page.screenshot()).toString('base64');
  const pixels = await p.page.evaluate(async (png) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, img.width, img.height).data;
    let bright = 0;
    for (let i = 0; i < data.length; i += 4) if (Math.min(data[i], data[i + 1], data[i + 2]) > 0xc0) bright += 1;
    const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return { bright, corners: [at(0, 0), at(img.width - 1, 0), at(0, img.height - 1), at(100, 350)] };
  }, shot);
  assert.equal(pixels.bright, 0, 'no white or light grey pixel anywhere');
  for (const c of pixels.corners) assert.deepEqual(c, [0x1b, 0x1b, 0x1b]);
  const css = await p.page.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.getElementById('ft-loading')).backgroundColor]);
  assert.deepEqual(css, ['rgb(27, 27, 27)', 'rgb(27, 27, 27)']);
  await p.close();

  // The panel document from its first line on, before the panel has mounted;
  // the native embed style's black body stays covered.
  const panel = await openPage(browser, {
    waitForVK: false,
    initScript: () => {
      new MutationObserver(() => {
        if (document.querySelector('script[src^="blob:"]') && !window.__early) {
          const cs = getComputedStyle(document.documentElement);
          window.__early = [cs.backgroundColor, getComputedStyle(document.body, '::before').backgroundColor, getComputedStyle(document.body, '::before').position];
        }
      }).observe(document, { childList: true, subtree: true });
    },
  });
  await panel.page.waitForFunction(() => window.__early);
  assert.deepEqual(await panel.page.evaluate(() => window.__early), ['rgb(27, 27, 27)', 'rgb(27, 27, 27)', 'fixed']);
  await panel.close();
});
