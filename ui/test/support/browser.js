// Launches Debian's chromium through playwright-core and opens the built page.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const PAGE_FILE = resolve(process.env.FERROTONE_PAGE || join(UI, 'out', 'Ferrotone embed.html'));
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;
export const SHOTS_DIR = resolve(process.env.FERROTONE_SHOTS || join(UI, 'screenshots'));

export const EMBED_FIX =
  "if(!document.getElementById('vk-embedfix')){var st=document.createElement('style');st.id='vk-embedfix';st.textContent='html,body{margin:0!important;padding:0!important;overflow:hidden!important;background:#000!important;}::-webkit-scrollbar{width:0!important;height:0!important;display:none!important;}:focus{outline:none!important;}#ft-root{position:fixed!important;left:0!important;top:0!important;width:100%!important;height:100%!important;margin:0!important;transform:none!important;border-radius:0!important;box-shadow:none!important;border:0!important;clip-path:none!important;}';(document.head||document.documentElement).appendChild(st);}";

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch (_) {
      // try the next name
    }
  }
  throw new Error('no chromium on PATH');
}

const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// playwright gives every launch a fresh profile folder of its own and adds
// --no-sandbox itself when it runs as root.
export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: FLAGS, chromiumSandbox: process.getuid?.() !== 0 });
}

export function readPage() {
  return readFileSync(PAGE_FILE, 'utf8');
}

// Writes a variant of the built document and returns its address.
export function writeVariant(name, html) {
  const dir = mkdtempSync(join(tmpdir(), 'ferrotone-page-'));
  const file = join(dir, `${name}.html`);
  writeFileSync(file, html);
  return pathToFileURL(file).href;
}

// Every request other than the document itself and data: or blob: addresses
// is recorded and refused.
async function guardNetwork(page, allowedUrl) {
  const offending = [];
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url === allowedUrl) return route.continue();
    offending.push(url);
    return route.abort();
  });
  page.on('request', (req) => {
    const url = req.url();
    if (url !== allowedUrl && !/^(data|blob):/.test(url) && !offending.includes(url)) offending.push(url);
  });
  return offending;
}

const CAPTURE_REPORTS = () => {
  window.__reports = [];
  window.VK.onParam = (bind, value) => window.__reports.push([bind, value]);
};

// Opens the page in a fresh context (1024 x 704 like the editor unless told, at `deviceScaleFactor` device px per CSS px). With `clock` the page timers are fake
// and paused, so the 50 ms page tick only moves when the test advances it.
export async function openPage(browser, { url = PAGE_URL, clock = false, embed = false, waitForVK = true, initScript, viewport = { width: 1024, height: 704 }, deviceScaleFactor = 1 } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  if (clock) {
    await context.clock.install({ time: 0 });
    await context.clock.pauseAt(1000);
  }
  const page = await context.newPage();
  const console = [];
  page.on('console', (m) => console.push({ type: m.type(), text: m.text() }));
  if (initScript) await page.addInitScript(initScript);
  const offending = await guardNetwork(page, url);
  await page.goto(url);
  if (waitForVK) {
    // setVU comes only from the page's own boot; a bridge may have put a setParam there before it
    await page.waitForFunction(() => window.VK && typeof window.VK.setVU === 'function');
    await page.evaluate(CAPTURE_REPORTS);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
  }
  if (embed) await page.evaluate(EMBED_FIX);
  return {
    page,
    context,
    console,
    offending,
    reports: () => page.evaluate(() => window.__reports.splice(0)),
    close: () => context.close(),
  };
}

export function box(page, selector) {
  return page.locator(selector).first().evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

export async function centreOf(page, selector) {
  const b = await box(page, selector);
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}
