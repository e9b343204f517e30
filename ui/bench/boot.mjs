// Reports how long the page takes from navigation start until window.VK
// exists, in headless chromium.   node bench/boot.mjs [runs]
import { launchBrowser, PAGE_URL } from '../test/support/browser.js';

const RUNS = Number(process.argv[2] || 15);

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

const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1024, height: 704 } });
  await measureOnce(context); // warm-up: the first page pays for renderer start-up
  const times = [];
  for (let i = 0; i < RUNS; i++) times.push(await measureOnce(context));
  const s = summary(times);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`navigation start -> window.VK over ${s.runs} runs: min ${ms(s.min)}, median ${ms(s.median)}, p90 ${ms(s.p90)}, max ${ms(s.max)}`);
} finally {
  await browser.close();
}
