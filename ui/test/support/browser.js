// Launches Debian's chromium through playwright-core and opens the built page.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const PAGE_FILE = resolve(process.env.FERROTONE_PAGE || join(UI, 'out', 'Ferrotone embed.html'));
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;

export const EMBED_FIX =
  "if(!document.getElementById('vk-embedfix')){var st=document.createElement('style');st.id='vk-embedfix';st.textContent='html,body{margin:0!important;padding:0!important;overflow:hidden!important;background:#000!important;}::-webkit-scrollbar{width:0!important;height:0!important;display:none!important;}:focus{outline:none!important;}#ft-root{position:fixed!important;left:0!important;top:0!important;width:100%!important;height:100%!important;margin:0!important;transform:none!important;border-radius:0!important;box-shadow:none!important;border:0!important;clip-path:none!important;}';(document.head||document.documentElement).appendChild(st);}";

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch (_) {
      // try the next name
    }
  }
  throw new Error('no chromium on PATH');
}

// playwright adds --no-sandbox itself when it runs as root.
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'ferrotone-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: FLAGS,
    viewport: { width: 1024, height: 704 },
    chromiumSandbox: process.getuid?.() !== 0,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Every request the page makes, other than the document itself and the
// in-memory data: and blob: addresses, is refused and recorded.
export function guardNetwork(page, allowedUrl = PAGE_URL) {
  const offending = [];
  page.on('request', (req) => {
    const url = req.url();
    if (url !== allowedUrl && !/^(data|blob):/.test(url)) offending.push(url);
  });
  return offending;
}
