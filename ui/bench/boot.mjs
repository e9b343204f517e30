// Reports how long the page takes from navigation start until window.VK
// exists, the document's size, and what the page costs while it runs idle
// with live meters (main-thread time, style recalculations, layouts and layer
// paints), in headless chromium.   node bench/boot.mjs [runs]
import { statSync } from 'node:fs';
import { launchBrowser, PAGE_URL, PAGE_FILE, EMBED_FIX } from '../test/support/browser.js';

const RUNS = Number(process.argv[2] || 15);
const IDLE_SECONDS = 10;

// Records the moment the panel assigns window.VK, on the page's own clock
// (milliseconds since navigation start).
const RECORD_VK = `(() => {
  let vk;
  Object.defineProperty(window, 'VK', {
    configurable: true,
    get() { return vk; },
    set(v) { vk = v; if (window.__vkAt === undefined) window.__vkAt = performance.now(); },
  });
})();`;

async function measureOnce(context) {
  const page = await context.newPage();
  await page.addInitScript(RECORD_VK);
  await page.goto(PAGE_URL);
  await page.waitForFunction(() => window.__vkAt !== undefined);
  const at = await page.evaluate(() => window.__vkAt);
  await page.close();
  return at;
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { runs: times.length, min: sorted[0], median: pick(0.5), p90: pick(0.9), max: sorted[sorted.length - 1] };
}

// Meter levels pushed 30 times a second, as the editor does: moving (a
// level drifting slowly), swinging (like music: 30 dB down and up three
// times a second with a flicker on top, so that the needles, the programme
// marker and the margin readouts change at almost every tick), steady (a
// constant tone, where the needles come to rest) or silence.
const PUSH_LEVELS = {
  swinging: `(() => {
    let k = 0;
    setInterval(() => {
      k += 1;
      const level = 3 - 15 * (1 - Math.cos(2 * Math.PI * 3 * k / 30)) + 2 * Math.random() - 1;
      window.VK.setVU(level, level - 1.5);
    }, 1000 / 30);
  })();`,
  moving: `(() => {
    let k = 0;
    setInterval(() => { k += 1; window.VK.setVU(-6 + 4 * Math.sin(k / 9), -8 + 3 * Math.cos(k / 7)); }, 1000 / 30);
  })();`,
  steady: `setInterval(() => window.VK.setVU(-1.0, -2.0), 1000 / 30);`,
  silence: `setInterval(() => window.VK.setVU(-102.0, -102.0), 1000 / 30);`,
};

// Paints of every compositing layer so far, summed from the layer tree.
function layerPaints(cdp) {
  let layers = [];
  cdp.on('LayerTree.layerTreeDidChange', (e) => { if (e.layers) layers = e.layers; });
  return () => layers.reduce((sum, l) => sum + (l.paintCount || 0), 0);
}

// Over IDLE_SECONDS with levels pushed: script and task time of the page's
// main thread as fractions of one core, and style recalculations, layouts
// and layer paints per second.
async function idleLoad(context, levels) {
  const page = await context.newPage();
  await page.goto(PAGE_URL);
  await page.waitForFunction(() => window.VK && typeof window.VK.setVU === 'function');
  await page.evaluate(EMBED_FIX);
  await page.evaluate(PUSH_LEVELS[levels]);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await cdp.send('LayerTree.enable');
  const paints = layerPaints(cdp);
  await page.waitForTimeout(3000);
  const read = async () => ({ paints: paints(), ...Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value])) });
  const before = await read();
  await page.waitForTimeout(IDLE_SECONDS * 1000);
  const after = await read();
  await page.close();
  const span = after.Timestamp - before.Timestamp;
  const rate = (name) => (after[name] - before[name]) / span;
  return { script: rate('ScriptDuration'), task: rate('TaskDuration'), styles: rate('RecalcStyleCount'), layouts: rate('LayoutCount'), paints: rate('paints') };
}

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1024, height: 704 } });
  await measureOnce(context); // warm-up: the first page pays for renderer start-up
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await measureOnce(context));
  const s = summary(times);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`navigation start -> window.VK over ${s.runs} runs: min ${ms(s.min)}, median ${ms(s.median)}, p90 ${ms(s.p90)}, max ${ms(s.max)}`);
  console.log(`document: ${statSync(PAGE_FILE).size} bytes`);
  const pct = (v) => `${(100 * v).toFixed(2)} %`;
  for (const levels of Object.keys(PUSH_LEVELS)) {
    const load = await idleLoad(context, levels);
    console.log(`idle with ${levels} meters pushed at 30 Hz, ${IDLE_SECONDS} s: script ${pct(load.script)}, all main-thread tasks ${pct(load.task)} of one core;`
      + ` per second ${load.styles.toFixed(1)} style recalculations, ${load.layouts.toFixed(1)} layouts, ${load.paints.toFixed(1)} layer paints`);
  }
} finally {
  await browser.close();
}
