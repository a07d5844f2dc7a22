// Start-up in the browser build: from navigation to the painted home menu of the client, against a
// static copy of the same page (the DOM the client built, with the same stylesheet and no script) in the
// same browser. The copy is what a page costs that has nothing to start; the ratio is what starting the
// compiled client adds. Goal: at most 2. Runs alternate between the two, each from empty storage.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../tests/e2e/support/browser.mjs';
import { startStaticServer } from '../tests/e2e/support/static-server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const web = path.join(root, 'build/web');
const runs = Number(process.env.LUMENFALL_BENCH_RUNS ?? 7);

// Notes the first frame after the home menu's "卡组管理" button is in the document; set up before any
// of the page's own code runs.
function notePaintedMenu() {
  const shown = () => [...document.querySelectorAll('button')].some((b) => b.textContent.includes('卡组管理'));
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      window.__lumenfallPainted = performance.now();
    });
  });
  observer.observe(document, { subtree: true, childList: true });
}

async function timeToPaintedMenu(page, url) {
  await page.goto('about:blank');
  await page.goto(url);
  await page.waitForFunction(() => window.__lumenfallPainted !== undefined, null, { timeout: 60000 });
  const painted = await page.evaluate(() => window.__lumenfallPainted);
  await page.evaluate(() => localStorage.clear());
  return painted;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const client = await startStaticServer(web);
const copyDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumenfall-static-home-'));
const browser = await launchChromium();
let copy;
try {
  const page = await browser.context.newPage();
  await page.addInitScript(notePaintedMenu);
  await timeToPaintedMenu(page, `${client.url}/index.html`);

  // The static copy: the home page as the client drew it, scripts taken out, the stylesheet kept.
  await page.goto(`${client.url}/index.html`);
  await page.getByRole('button', { name: '卡组管理' }).waitFor();
  const html = await page.evaluate(() => {
    const doc = document.documentElement.cloneNode(true);
    for (const script of doc.querySelectorAll('script')) script.remove();
    return `<!doctype html>\n${doc.outerHTML}`;
  });
  await page.evaluate(() => localStorage.clear());
  fs.mkdirSync(path.join(copyDir, 'assets'));
  for (const name of fs.readdirSync(path.join(web, 'assets'))) {
    if (name.endsWith('.css')) fs.copyFileSync(path.join(web, 'assets', name), path.join(copyDir, 'assets', name));
  }
  fs.writeFileSync(path.join(copyDir, 'index.html'), html);
  copy = await startStaticServer(copyDir);

  const times = { client: [], copy: [] };
  for (let i = 0; i < runs; i++) {
    times.client.push(await timeToPaintedMenu(page, `${client.url}/index.html`));
    times.copy.push(await timeToPaintedMenu(page, `${copy.url}/index.html`));
  }
  const a = median(times.client);
  const b = median(times.copy);
  console.log(`navigation to the painted home menu: client ${a.toFixed(0)} ms, static copy ${b.toFixed(0)} ms, ` +
    `ratio ${(a / b).toFixed(2)} (goal ≤ 2; medians of ${runs})`);
} finally {
  await browser.close();
  await client.close();
  await copy?.close();
  fs.rmSync(copyDir, { recursive: true, force: true });
}
