import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, readPage, writeVariant, EMBED_FIX, box } from '../support/browser.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const BRIDGE =
  "if(window.VK){window.VK.onParam=function(b,v){window.__JUCE__.backend.emitEvent('vkparam',{bind:b,value:v});};window.VK.onGesture=function(b,s){window.__JUCE__.backend.emitEvent('vkgesture',{bind:b,begin:s});};}window.open=function(){return null;};if(window.__JUCE__&&window.__JUCE__.backend)window.__JUCE__.backend.emitEvent('vkparam',{bind:'__warmup__',value:0});";

// Records every text the status chip shows, from the first one on.
const WATCH_STATUS = () => {
  window.__statuses = [];
  document.addEventListener('DOMContentLoaded', () => {
    const chip = document.getElementById('ft-status');
    window.__statuses.push(chip.textContent);
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) window.__statuses.push(n.textContent);
    }).observe(chip, { childList: true });
  });
};

function islandPattern(type) {
  return new RegExp(`<script type="${type.replace('/', '\\/')}">[\\s\\S]*?<\\/script>`);
}

function manifestOf(html) {
  return JSON.parse(html.match(/<script type="__bundler\/manifest">([\s\S]*?)<\/script>/)[1]);
}

test('boots offline through its status texts into the full panel', async () => {
  const p = await openPage(browser, { initScript: WATCH_STATUS });
  const assetCount = Object.keys(manifestOf(readPage())).length;
  const seen = await p.page.evaluate(() => ({
    statuses: window.__statuses,
    chip: !!document.getElementById('ft-status'),
    picture: !!document.getElementById('ft-loading'),
    root: !!document.getElementById('ft-root'),
    resources: Object.entries(window.__resources),
    blobs: Object.values(window.__resourceBlobs).every((b) => b instanceof Blob),
    faces: [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Hanken Grotesk').map((f) => `${f.weight}`),
    fontReady: document.fonts.check('600 24px "Hanken Grotesk"'),
    nameFont: getComputedStyle(document.querySelector('.np-name')).fontFamily,
  }));
  assert.deepEqual(seen.statuses, ['Unpacking...', `Unpacking ${assetCount} assets...`, 'Rendering...']);
  assert.equal(assetCount, 6, 'runtime, library and four font subsets');
  assert.deepEqual([seen.chip, seen.picture, seen.root], [false, false, true]);
  assert.deepEqual(seen.resources.map(([id, url]) => [id, url.slice(0, 5)]), [['./lib/preact.js', 'blob:']]);
  assert.ok(seen.blobs);
  assert.deepEqual(seen.faces.sort(), ['400', '400', '400', '400', '500', '500', '500', '500', '600', '600', '600', '600']);
  assert.ok(seen.fontReady, 'the embedded face has loaded');
  assert.match(seen.nameFont, /Hanken Grotesk/);
  assert.deepEqual(p.offending, [], 'no network request');
  assert.equal(p.console.filter((m) => m.type === 'error').length, 0);
  await p.close();
});

test('a missing data island stops the boot with its status and keeps the loading picture', async () => {
  for (const type of ['__bundler/manifest', '__bundler/template']) {
    const url = writeVariant('missing', readPage().replace(islandPattern(type), ''));
    const p = await openPage(browser, { url, waitForVK: false });
    await p.page.waitForFunction(() => document.getElementById('ft-status').textContent.startsWith('Error'));
    const seen = await p.page.evaluate(() => {
      const chip = getComputedStyle(document.getElementById('ft-status'));
      const picture = document.getElementById('ft-loading').getBoundingClientRect();
      return {
        status: document.getElementById('ft-status').textContent,
        vk: typeof window.VK,
        chip: [chip.position, chip.right, chip.bottom, chip.fontSize, chip.color, chip.backgroundColor, chip.borderRadius],
        picture: [picture.width, picture.height],
      };
    });
    assert.equal(seen.status, 'Error: missing bundle data', type);
    assert.equal(seen.vk, 'undefined');
    assert.deepEqual(seen.chip, ['fixed', '20px', '20px', '13px', 'rgb(136, 136, 136)', 'rgb(45, 45, 45)', '8px']);
    assert.deepEqual(seen.picture, [1024, 704]);
    assert.deepEqual(p.offending, []);
    await p.close();
  }
});

test('an asset that cannot be decoded is logged and the boot goes on', async () => {
  const html = readPage();
  const [fontId, entry] = Object.entries(manifestOf(html)).find(([, e]) => e.mime === 'font/woff2');
  const url = writeVariant('bad-asset', html.replace(entry.data, '%%% not base64 %%%'));
  const p = await openPage(browser, { url });
  const errors = p.console.filter((m) => m.type === 'error').map((m) => m.text);
  assert.ok(errors.some((t) => t.includes(fontId)), `logged: ${errors}`);
  assert.equal(await p.page.evaluate(() => typeof window.VK.setParam), 'function');
  await p.close();
});

test('a boot failure after the islands are found shows "Error unpacking: "', async () => {
  const url = writeVariant('bad-template', readPage().replace(islandPattern('__bundler/template'), '<script type="__bundler/template">{not json</script>'));
  const p = await openPage(browser, { url, waitForVK: false });
  await p.page.waitForFunction(() => document.getElementById('ft-status').textContent.startsWith('Error'));
  assert.match(await p.page.textContent('#ft-status'), /^Error unpacking: \S/);
  await p.close();
});

test('without a decompression stream compressed assets are kept with a warning', async () => {
  const ids = Object.entries(manifestOf(readPage())).filter(([, e]) => e.compressed).map(([id]) => id);
  const p = await openPage(browser, { waitForVK: false, initScript: () => { delete window.DecompressionStream; } });
  await p.page.waitForFunction(() => !document.getElementById('ft-status'));
  const warnings = p.console.filter((m) => m.type === 'warning').map((m) => m.text);
  for (const id of ids) assert.ok(warnings.includes(`DecompressionStream not available, asset ${id} may not render`), id);
  await p.close();
});

test('the error sink: script errors go to the banner, element load failures only warn', async () => {
  const p = await openPage(browser);
  const scriptUrl = await p.page.evaluate(() => new Promise((done) => {
    const el = document.createElement('script');
    el.src = URL.createObjectURL(new Blob(['\n\nthrow new Error("tape snapped")'], { type: 'text/javascript' }));
    el.onload = () => done(el.src);
    document.head.appendChild(el);
  }));
  await p.page.evaluate(() => new Promise((done) => {
    const url = URL.createObjectURL(new Blob(['x']));
    URL.revokeObjectURL(url);
    const img = document.createElement('img');
    img.onerror = () => setTimeout(done, 0);
    img.src = url;
    document.body.appendChild(img);
  }));
  const banner = await p.page.evaluate(() => {
    const el = document.getElementById('ft-bundle-errors');
    const cs = getComputedStyle(el);
    return { text: el.textContent, style: [cs.position, cs.left, cs.right, cs.bottom, cs.fontSize, cs.backgroundColor, cs.color, cs.whiteSpace] };
  });
  assert.equal(banner.text, `[bundle] Uncaught Error: tape snapped (${scriptUrl.slice(0, 60)}:3)`);
  assert.deepEqual(banner.style, ['fixed', '12px', '12px', '12px', '12px', 'rgb(42, 18, 21)', 'rgb(255, 138, 128)', 'pre-wrap']);
  assert.ok(p.console.some((m) => m.type === 'warning' && /^\[bundle\] failed to load <img> blob:/.test(m.text)));
  assert.ok(await p.page.isVisible('#ft-root'), 'the panel keeps running');
  await p.close();
});

test('globals: an existing VK is extended, its onParam kept, setParam always replaced', async () => {
  const p = await openPage(browser, {
    initScript: () => {
      window.__early = [];
      window.VK = { keep: 'me', onParam: (b, v) => window.__early.push([b, v]), setParam: () => 'stale' };
    },
  });
  const seen = await p.page.evaluate(() => ({ keep: window.VK.keep, stale: window.VK.setParam('tape.flux', 250) === 'stale', setVU: typeof window.VK.setVU }));
  assert.deepEqual(seen, { keep: 'me', stale: false, setVU: 'function' });
  await p.close();

  const kept = await openPage(browser, { waitForVK: false, initScript: () => { window.VK = { onParam: (b, v) => (window.__early ||= []).push([b, v]) }; } });
  await kept.page.waitForFunction(() => typeof window.VK.setParam === 'function');
  await kept.page.click('.selector[data-tip="tape.flux"] .cell >> text=510');
  assert.deepEqual(await kept.page.evaluate(() => window.__early), [['tape.flux', 510]]);
  await kept.close();
});

test('a throwing bridge never disturbs the panel', async () => {
  const p = await openPage(browser);
  await p.page.evaluate(() => { window.VK.onParam = () => { throw new Error('bridge down'); }; });
  await p.page.click('.selector[data-tip="tape.drive"] .cell >> text=HIGH');
  assert.equal(await p.page.textContent('.selector[data-tip="tape.drive"] .cell.sel'), 'HIGH');
  assert.equal(await p.page.evaluate(() => document.getElementById('ft-bundle-errors')), null);
  await p.close();
});

test('native scripts before the mount do nothing; the bridge script attaches afterwards', async () => {
  const p = await openPage(browser, {
    waitForVK: false,
    initScript: `window.__events = [];
      window.__JUCE__ = { backend: { emitEvent: (name, payload) => window.__events.push([name, payload]) } };
      document.addEventListener('DOMContentLoaded', () => {
        ${JSON.stringify(BRIDGE)} && eval(${JSON.stringify(BRIDGE)});
        if (window.VK && VK.setParam) VK.setParam('tape.speed', 30);
        window.__vkBeforeMount = typeof window.VK;
      });`,
  });
  await p.page.waitForFunction(() => window.VK && typeof window.VK.setParam === 'function');
  assert.equal(await p.page.evaluate(() => window.__vkBeforeMount), 'undefined');
  assert.equal(await p.page.textContent('.selector[data-tip="tape.speed"] .cell.sel'), '15');
  await p.page.click('.selector[data-tip="tape.flux"] .cell >> text=250');
  assert.deepEqual(await p.page.evaluate(() => window.__events), [['vkparam', { bind: '__warmup__', value: 0 }]], 'only the warm-up before attaching');
  await p.page.evaluate(BRIDGE);
  await p.page.click('.selector[data-tip="tape.flux"] .cell >> text=510');
  const events = await p.page.evaluate(() => window.__events);
  assert.deepEqual(events.slice(1), [
    ['vkparam', { bind: '__warmup__', value: 0 }],
    ['vkgesture', { bind: 'tape.flux', begin: true }],
    ['vkparam', { bind: 'tape.flux', value: 510 }],
    ['vkgesture', { bind: 'tape.flux', begin: false }],
  ]);
  assert.equal(await p.page.evaluate(() => window.open('x')), null);
  await p.close();
});

test('a style injected before the swap is gone; the embed style twice leaves one and pins the plate', async () => {
  const p = await openPage(browser, {
    initScript: `document.addEventListener('DOMContentLoaded', () => { ${EMBED_FIX} });`,
  });
  assert.equal(await p.page.evaluate(() => document.querySelectorAll('#vk-embedfix').length), 0);
  assert.deepEqual(await box(p.page, '#ft-root'), { x: 0, y: 40, width: 1024, height: 704 });
  await p.page.evaluate(EMBED_FIX);
  await p.page.evaluate(EMBED_FIX);
  assert.equal(await p.page.evaluate(() => document.querySelectorAll('#vk-embedfix').length), 1);
  assert.deepEqual(await box(p.page, '#ft-root'), { x: 0, y: 0, width: 1024, height: 704 });
  const css = await p.page.evaluate(() => { const s = getComputedStyle(document.getElementById('ft-root')); return [s.position, s.borderTopWidth, s.boxShadow]; });
  assert.deepEqual(css, ['fixed', '0px', 'none']);
  await p.close();
});
