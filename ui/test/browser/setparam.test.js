import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.js';

const MINUS = '\u2212';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// What the panel shows, read back from the document.
function shown(page) {
  return page.evaluate(() => {
    const text = (sel) => document.querySelector(sel)?.textContent ?? null;
    const readout = (name) => {
      const el = document.querySelector(`.knob[data-knob="${name}"] .knob-readout`);
      return `${el.textContent}@${getComputedStyle(el).fontSize}`;
    };
    const labels = [...document.querySelectorAll('.menu-label')].map((e) => e.textContent);
    return {
      inputGain: readout('inputGain'),
      outputGain: readout('outputGain'),
      crosstalk: readout('crosstalk'),
      noiseTrim: readout('noiseTrim'),
      wear: readout('wear'),
      hiss: document.querySelector('.hiss-slot').classList.contains('on'),
      speed: text('.selector[data-tip="tape.speed"] .cell.sel'),
      format: text('.selector[data-tip="tape.format"] .cell.sel'),
      flux: text('.selector[data-tip="tape.flux"] .cell.sel'),
      drive: text('.selector[data-tip="tape.drive"] .cell.sel'),
      tooltips: document.querySelector('.help-tips').classList.contains('on'),
      osLive: labels[0],
      osRender: labels[1],
      vuRef: labels[2],
      global: document.querySelector('.global').classList.contains('on'),
    };
  });
}

test('VK.setParam drives every bind path; only differing speed and format are reported back', async () => {
  const p = await openPage(browser, { embed: true });
  const steps = [
    // bind, value, what changes on the panel, reports
    ['input.gain', 9.96, { inputGain: '+10.0@21px' }, []],
    ['output.gain', -12, { outputGain: `${MINUS}12.0@18px` }, []],
    ['tape.crosstalk', 0, { crosstalk: '-80@11px' }, []],
    ['tape.noise', -3, { noiseTrim: `${MINUS}3.0@11px` }, []],
    ['tape.wear', 64, { wear: 'WORN@8.5px' }, []],
    ['tape.hiss', false, { hiss: false }, []],
    ['tape.speed', 7.5, { speed: '7½' }, [['tape.speed', 7.5]]],
    ['tape.speed', 7.5, {}, []],
    ['tape.format', 0.25, { format: '¼″' }, [['tape.format', 0.25]]],
    ['tape.format', 0.25, {}, []],
    ['tape.flux', 510, { flux: '510' }, []],
    ['tape.flux', 510, {}, []],
    ['tape.drive', 2, { drive: 'HIGH' }, []],
    ['tape.drive', 'LOW', { drive: 'LOW' }, []],
    ['tape.drive', '1', { drive: 'MID' }, []],
    ['help.tooltips', true, { tooltips: true }, []],
    ['vu.ref', -27, { vuRef: `${MINUS}27 dB` }, []],
    ['os.live', '2×', { osLive: '2×' }, []],
    ['os.render', '128×', { osRender: '128×' }, []],
    ['os.global', true, { global: true }, []],
    ['help.manual', 1, {}, []],
    ['no.such.path', 1, {}, []],
  ];
  let expected = await shown(p.page);
  for (const [bind, value, changes, reports] of steps) {
    await p.page.evaluate(([b, v]) => window.VK.setParam(b, v), [bind, value]);
    expected = { ...expected, ...changes };
    assert.deepEqual(await shown(p.page), expected, `${bind} <- ${JSON.stringify(value)}`);
    assert.deepEqual(await p.reports(), reports, `${bind} <- ${JSON.stringify(value)}`);
  }
  await p.close();
});

test('values outside the option lists are shown unchanged', async () => {
  const p = await openPage(browser, { embed: true });
  await p.page.evaluate(() => {
    window.VK.setParam('tape.drive', 'Q');
    window.VK.setParam('os.live', '3×');
    window.VK.setParam('input.gain', 40);
  });
  const s = await shown(p.page);
  assert.deepEqual([s.drive, s.osLive, s.inputGain], [null, '3×', '+40.0@18px']);
  assert.equal(await p.page.textContent('.selector[data-tip="tape.drive"] .note'), '');
  await p.page.click('.menu[data-menu="osLive"] .menu-btn');
  assert.equal(await p.page.$$eval('.menu[data-menu="osLive"] .menu-item.cur', (els) => els.length), 0, 'no list item highlighted');
  await p.page.evaluate(() => window.VK.setVU(1.5, -3));
  assert.deepEqual(await p.reports(), []);
  await p.close();
});

test('a speed or format that is not a number is ignored and the transport keeps turning', async () => {
  const p = await openPage(browser, { embed: true, clock: true });
  const hubs = () => p.page.evaluate(() => {
    const { supplyAngle, takeupAngle, dashOffset } = document.querySelector('.transport-moving').drawnValues;
    return [supplyAngle, takeupAngle, dashOffset];
  });
  await p.page.evaluate(() => {
    for (const bad of [NaN, 'NaN', 'fast', undefined, null, Infinity]) window.VK.setParam('tape.speed', bad);
    window.VK.setParam('tape.format', 'wide');
  });
  await p.context.clock.runFor(2 * 50);
  assert.equal(await p.page.textContent('.transport-readout'), 'RUN · 15 IPS · 2 IN');
  assert.deepEqual(await hubs(), ['12.6', '27.6', '-16.5']);
  assert.deepEqual(await p.reports(), []);
  await p.page.evaluate(() => window.VK.setParam('tape.speed', 30));
  await p.context.clock.runFor(50);
  assert.deepEqual(await hubs(), ['25.2', '55.2', '-33.0']);
  assert.deepEqual(await p.reports(), [['tape.speed', 30]]);
  assert.deepEqual(p.console.filter((m) => m.type === 'error'), []);
  await p.close();
});
