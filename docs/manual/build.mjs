// Builds "Ferrotone User Manual.pdf" in OUT from manual.html beside this
// script, the figures ferrotone-manual measured into OUT/figures, and a shot
// of the panel taken from the built page (FERROTONE_PAGE) in headless
// Chromium, which also prints the PDF.
//   node docs/manual/build.mjs OUT
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser, openPage } from '../../ui/test/support/browser.js';

const SOURCE = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || 'manual');
mkdirSync(out, { recursive: true });
for (const file of ['manual.html', 'manual.css']) copyFileSync(join(SOURCE, file), join(out, file));

const browser = await launchBrowser();
try {
  // The panel as a session shows it: a steady programme on the meters.
  const panel = await openPage(browser, { embed: true });
  for (let i = 0; i < 40; i++) await panel.page.evaluate(() => window.VK.setVU(-2, -1));
  await panel.page.waitForTimeout(1500);
  await panel.page.screenshot({ path: join(out, 'panel.png') });
  await panel.close();

  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(out, 'manual.html')).href);
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await page.pdf({ path: join(out, 'Ferrotone User Manual.pdf'), format: 'A4', printBackground: true, displayHeaderFooter: true,
                   headerTemplate: '<span></span>',
                   footerTemplate: '<div style="font-size:8px;width:100%;text-align:center;color:#777">Ferrotone User Manual · <span class="pageNumber"></span></div>',
                   margin: { top: '18mm', bottom: '18mm', left: '18mm', right: '18mm' } });
} finally {
  await browser.close();
}
