import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, centreOf, box } from '../support/browser.js';

const MINUS = '\u2212';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const knobSvg = (name) => `.knob[data-knob="${name}"] .knob-svg`;
const readout = (name) => `.knob[data-knob="${name}"] .knob-readout`;

async function drag(page, name, offsets) {
  const c = await centreOf(page, knobSvg(name));
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  for (const dy of offsets) await page.mouse.move(c.x + 3, c.y - dy);
  await page.mouse.up();
}

async function readoutOf(page, name) {
  return page.locator(readout(name)).evaluate((el) => [el.textContent, getComputedStyle(el).fontSize]);
}

test('knob drags: 160 px for the whole range, every move reported, clamped at the ends', async () => {
  const p = await openPage(browser, { embed: true });
  const cases = [
    // knob, vertical offsets of the moves (up positive), reported values, readout
    ['inputGain', [80, 160], [24, 24], ['+24.0', '18px']],
    ['outputGain', [-100, -160, -200, -260], [-24, -24, -24, -24], [`${MINUS}24.0`, '18px']],
    ['noiseTrim', [40], [6], ['+6.0', '11px']],
    ['crosstalk', [16], [80], ['-48', '11px']],
    ['wear', [96], [68], ['WORN', '8.5px']],
  ];
  for (const [name, offsets, reported, shown] of cases) {
    await drag(p.page, name, offsets);
    const reports = await p.reports();
    assert.equal(reports.length, offsets.length, `${name}: one report per move`);
    assert.deepEqual(reports.at(-1), [reports[0][0], reported.at(-1)], name);
    assert.deepEqual(reports.map(([, v]) => v).slice(1), reported.slice(1), name);
    assert.deepEqual(await readoutOf(p.page, name), shown, name);
  }
  await p.close();
});

test('gain drag through zero snaps to exactly 0 across +-0.6 dB and returning restores the start', async () => {
  const p = await openPage(browser, { embed: true });
  await drag(p.page, 'inputGain', [10, 2, 1, 0, -1, -2, 10]);
  assert.deepEqual((await p.reports()).map(([, v]) => v), [3, 0.6, 0, 0, 0, -0.6, 3]);
  await drag(p.page, 'inputGain', [1]);
  assert.deepEqual(await p.reports(), [['input.gain', 3.3]]);
  await drag(p.page, 'inputGain', [-11]);
  assert.deepEqual(await p.reports(), [['input.gain', 0]], '3.3 - 3.3 lands on zero');
  assert.deepEqual(await readoutOf(p.page, 'inputGain'), ['0', '28px']);
  await p.close();
});

test('double-click resets each knob to its reset value and reports it', async () => {
  const p = await openPage(browser, { embed: true });
  const cases = [
    ['inputGain', 'input.gain', 12, 0, '0'],
    ['outputGain', 'output.gain', -5, 0, '0'],
    ['crosstalk', 'tape.crosstalk', 10, 70, '-52'],
    ['noiseTrim', 'tape.noise', 4, 0, '0'],
    ['wear', 'tape.wear', 50, 0, 'NEW'],
  ];
  for (const [name, bind, start, reset, text] of cases) {
    await p.page.evaluate(([b, v]) => window.VK.setParam(b, v), [bind, start]);
    const c = await centreOf(p.page, knobSvg(name));
    await p.page.mouse.dblclick(c.x, c.y);
    assert.deepEqual(await p.reports(), [[bind, reset]], name);
    assert.equal((await readoutOf(p.page, name))[0], text, name);
  }
  await p.close();
});

test('an onParam replaced during a drag receives the rest of it; a native value mid-drag is overridden', async () => {
  const p = await openPage(browser, { embed: true });
  const c = await centreOf(p.page, knobSvg('outputGain'));
  await p.page.mouse.move(c.x, c.y);
  await p.page.mouse.down();
  await p.page.mouse.move(c.x, c.y - 10);
  await p.page.evaluate(() => {
    window.__second = [];
    window.VK.onParam = (b, v) => window.__second.push([b, v]);
    window.VK.setParam('output.gain', -20);
  });
  assert.equal((await readoutOf(p.page, 'outputGain'))[0], `${MINUS}20.0`);
  await p.page.mouse.move(c.x, c.y - 20);
  await p.page.mouse.up();
  await p.page.mouse.move(c.x, c.y - 40);
  assert.deepEqual(await p.reports(), [['output.gain', 3]]);
  assert.deepEqual(await p.page.evaluate(() => window.__second), [['output.gain', 6]]);
  await p.close();
});

const cell = (tip, label) => `.selector[data-tip="${tip}"] .cell >> text="${label}"`;
const selected = (page, tip) => page.textContent(`.selector[data-tip="${tip}"] .cell.sel`);
const note = (page, tip) => page.textContent(`.selector[data-tip="${tip}"] .note`);

test('selectors: speed and format report only a change, flux and drive always', async () => {
  const p = await openPage(browser, { embed: true });
  const steps = [
    // selector, cell label, reports expected, selected label after
    ['tape.speed', '15', [], '15'],
    ['tape.speed', '7½', [['tape.speed', 7.5]], '7½'],
    ['tape.format', '2″', [], '2″'],
    ['tape.format', '½″', [['tape.format', 0.5]], '½″'],
    ['tape.flux', '355', [['tape.flux', 355]], '355'],
    ['tape.flux', '510', [['tape.flux', 510]], '510'],
    ['tape.drive', 'MID', [['tape.drive', 'MID']], 'MID'],
    ['tape.drive', 'LOW', [['tape.drive', 'LOW']], 'LOW'],
  ];
  for (const [tip, label, reports, after] of steps) {
    await p.page.click(cell(tip, label));
    assert.deepEqual(await p.reports(), reports, `${tip} ${label}`);
    assert.equal(await selected(p.page, tip), after);
  }
  const notes = await Promise.all(['tape.speed', 'tape.format', 'tape.flux', 'tape.drive'].map((t) => note(p.page, t)));
  assert.deepEqual(notes, [`BUMP 38 Hz · HF ${MINUS}3 @ 12k`, 'NOISE -59.0 dBFS', '+6.2 dB REL 250', '+0.0 dB INTO TAPE']);
  assert.equal(await p.page.textContent('.transport-readout'), 'RUN · 7½ IPS · 1/2 IN');
  assert.deepEqual(await p.page.$$eval('.pane-ctx', (els) => els.map((e) => e.textContent)), ['½″ · 7½ IPS', '510 nWb/m']);
  await p.close();
});

const menuButton = (name) => `.menu[data-menu="${name}"] .menu-btn`;
const menuItems = (page, name) => page.$$eval(`.menu[data-menu="${name}"] .menu-item`, (els) => els.map((e) => [e.textContent, e.classList.contains('cur')]));
const openMenus = (page) => page.$$eval('.menu', (els) => els.filter((m) => m.querySelector('.menu-list')).map((m) => m.dataset.menu));

test('menus: lists, exclusivity, labels and picks', async () => {
  const p = await openPage(browser, { embed: true });
  const labels = await p.page.$$eval('.menu-label', (els) => els.map((e) => e.textContent));
  assert.deepEqual(labels, ['4×', '16×', `${MINUS}18 dB`]);

  await p.page.click(menuButton('osLive'));
  assert.deepEqual(await menuItems(p.page, 'osLive'), [['Off', false], ['2×', false], ['4×', true], ['8×', false], ['16×', false]]);
  await p.page.click(menuButton('osRender'));
  assert.deepEqual(await openMenus(p.page), ['osRender']);
  assert.deepEqual((await menuItems(p.page, 'osRender')).map(([t]) => t), ['Off', '2×', '4×', '8×', '16×', '32×', '64×', '128×']);
  await p.page.click(menuButton('vuRef'));
  assert.deepEqual(await openMenus(p.page), ['osRender', 'vuRef']);
  assert.deepEqual(await menuItems(p.page, 'vuRef'), [[`${MINUS}18 dB`, true], [`${MINUS}21 dB`, false], [`${MINUS}24 dB`, false], [`${MINUS}27 dB`, false], [`${MINUS}30 dB`, false]]);
  await p.page.click(menuButton('osLive'));
  assert.deepEqual(await openMenus(p.page), ['osLive', 'vuRef'], 'opening OS LIVE closes OS RENDER');
  await p.page.click(menuButton('osRender'));
  assert.deepEqual(await openMenus(p.page), ['osRender', 'vuRef'], 'opening OS RENDER closes OS LIVE');

  const list = await box(p.page, '.menu[data-menu="vuRef"] .menu-list');
  const button = await box(p.page, menuButton('vuRef'));
  assert.deepEqual([list.x, list.width, list.y + list.height], [button.x, button.width, button.y - 3], 'list sits 3 px above its button');

  await p.page.click('.menu[data-menu="osRender"] .menu-item >> text="128×"');
  await p.page.click(`.menu[data-menu="vuRef"] .menu-item >> text="${MINUS}24 dB"`);
  assert.deepEqual(await p.reports(), [['os.render', '128×'], ['vu.ref', -24]]);
  assert.deepEqual(await openMenus(p.page), []);
  assert.deepEqual(await p.page.$$eval('.menu-label', (els) => els.map((e) => e.textContent)), ['4×', '128×', `${MINUS}24 dB`]);

  await p.page.click(menuButton('osLive'));
  await p.page.click(menuButton('osLive'));
  assert.deepEqual(await openMenus(p.page), [], 'a second click on the button closes the list');
  assert.deepEqual(await p.reports(), [], 'opening and closing report nothing');
  await p.close();
});

test('hiss, GLOBAL, help buttons and the wordmark', async () => {
  const p = await openPage(browser, { embed: true });
  const look = () => p.page.evaluate(() => {
    const cs = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
    return {
      hissCapTop: cs('.hiss-cap', 'top'),
      lamp: cs('.hiss-lamp', 'backgroundColor'),
      globalBox: cs('.global-box', 'backgroundColor'),
      tipsGlyph: cs('.help-tips', 'color'),
    };
  });
  assert.deepEqual(await look(), { hissCapTop: '3px', lamp: 'rgb(226, 120, 156)', globalBox: 'rgb(29, 29, 29)', tipsGlyph: 'rgb(180, 180, 180)' });

  const clicks = [
    ['.hiss-slot', [['tape.hiss', false]]],
    ['.global-cap', [['os.global', true]]],
    ['.help-tips', [['help.tooltips', true]]],
    ['.help-manual', [['help.manual', 1]]],
    ['.wordmark', [['brand.click', 1]]],
  ];
  for (const [selector, reports] of clicks) {
    await p.page.click(selector);
    assert.deepEqual(await p.reports(), reports, selector);
  }
  assert.deepEqual(await look(), { hissCapTop: '23px', lamp: 'rgb(61, 61, 61)', globalBox: 'rgb(212, 83, 126)', tipsGlyph: 'rgb(237, 147, 177)' });

  await p.page.click('.hiss-slot');
  await p.page.click('.global-box');
  await p.page.click('.help-tips');
  assert.deepEqual(await p.reports(), [['tape.hiss', true], ['os.global', false], ['help.tooltips', false]]);
  assert.deepEqual(await p.page.$$eval('.help-btn', (els) => els.map((e) => [e.getAttribute('title'), e.textContent])), [['Tooltips', '!'], ['Manual', '?']]);
  await p.close();
});

const SITE = process.env.FERROTONE_SITE;
test("the wordmark's hover title is the maker's site root the page was built with", { skip: !SITE && 'FERROTONE_SITE not given' }, async () => {
  const p = await openPage(browser);
  assert.equal(await p.page.getAttribute('.wordmark', 'title'), SITE);
  await p.close();
});
