// Time to a usable catalogue in the browser build: the practice catalogue scaled to 5,000 printings is
// answered for the catalogue request, and the clock runs from navigation until the deck builder lists
// its first card. The unscaled catalogue is measured the same way for comparison.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import crypto from 'node:crypto';
import { launchChromium } from '../tests/e2e/support/browser.mjs';
import { startStaticServer } from '../tests/e2e/support/static-server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const port = 18787;
const runs = Number(process.env.LUMENFALL_BENCH_RUNS ?? 5);

async function practiceCatalogue() {
  const server = spawn(path.join(root, 'build/bin/lumenfall-practice-server'), ['--listen', `127.0.0.1:${port}`], {
    stdio: 'ignore',
  });
  try {
    for (let attempt = 0; attempt < 50; attempt++) {
      try {
        const reply = await fetch(`http://127.0.0.1:${port}/api/cards`);
        if (reply.ok) return await reply.json();
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('practice server did not answer');
  } finally {
    server.kill('SIGTERM');
  }
}

function scaled(catalogue, size) {
  const cards = [];
  for (let i = 0; cards.length < size; i++) {
    const base = catalogue.cards[i % catalogue.cards.length];
    const round = Math.floor(i / catalogue.cards.length);
    if (round === 0) {
      cards.push(base);
      continue;
    }
    const hash = crypto.createHash('sha256').update(`${base.canonicalCardId}/${round}`).digest('hex');
    cards.push({
      ...base,
      id: `${base.id}-r${round}`,
      canonicalCardId: `card.hash-${hash}`,
      cardNumber: `${base.cardNumber}-${round}`,
      name: `${base.name} ${round}`,
    });
  }
  return { ...catalogue, cards };
}

// Set up before any of the page's own code: notes when the catalogue's body has arrived (kept for the
// comparison below, decoded only then), when the player opened the deck pages and when the first card
// was listed.
function noteCatalogue() {
  const read = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    const url = this.url;
    return read.call(this).then((bytes) => {
      if (url.includes('/api/cards') && window.__catalogueBody === undefined) {
        window.__catalogueBody = performance.now();
        window.__catalogueBytes = bytes;
      }
      return bytes;
    });
  };
  document.addEventListener('click', () => {
    if (window.__opened === undefined) window.__opened = performance.now();
  }, true);
  const observer = new MutationObserver(() => {
    if (window.__firstCard !== undefined || !document.querySelector('ul[aria-label="匹配的卡牌"] > li')) return;
    window.__firstCard = performance.now();
    observer.disconnect();
  });
  observer.observe(document, { subtree: true, childList: true });
}

// What a plain script client pays for the same body in the same page: JSON.parse and a check loop over
// the fields every card must have.
function plainClientCost() {
  const text = new TextDecoder().decode(window.__catalogueBytes);
  const start = performance.now();
  const data = JSON.parse(text);
  let usable = 0;
  for (const card of data.cards) {
    if (typeof card.id === 'string' && typeof card.canonicalCardId === 'string' && typeof card.name === 'string' &&
        typeof card.cardType === 'string' && Array.isArray(card.domains) && Array.isArray(card.tags)) usable++;
  }
  const elapsed = performance.now() - start;
  if (usable === 0) throw new Error('no usable card');
  return elapsed;
}

// `pageFirst` holds the catalogue's answer until the player has opened the deck pages, as a slow
// network would: the body then meets an open page and everything the client does with it is counted.
// Otherwise the body comes at start, while the home page shows, and only what opening the page costs is.
async function timeToFirstCard(context, url, body, pageFirst) {
  const page = await context.newPage();
  await page.addInitScript(noteCatalogue);
  let release = () => {};
  const opened = new Promise((resolve) => {
    release = resolve;
  });
  await page.route('**/api/cards**', async (route) => {
    if (pageFirst) await opened;
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      body,
      headers: { 'access-control-allow-origin': '*' },
    });
  });
  const start = performance.now();
  await page.goto(url);
  await page.getByRole('button', { name: /卡组管理/ }).click();
  release();
  await page.locator('ul[aria-label="匹配的卡牌"] > li').first().waitFor({ timeout: 60000 });
  const elapsed = performance.now() - start;
  // From the body in hand (or the deck pages opened, when the body came first) to the first card listed.
  const client = await page.evaluate(() => window.__firstCard - Math.max(window.__catalogueBody, window.__opened));
  const plain = await page.evaluate(plainClientCost);
  await page.close();
  return { elapsed, client, plain };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One keystroke in the deck builder's search, from the input event to the DOM patched (the first change
// under #root after it) and to the next frame.
async function keystrokes(context, url, body) {
  const page = await context.newPage();
  await page.route('**/api/cards**', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body, headers: { 'access-control-allow-origin': '*' } }),
  );
  await page.goto(url);
  await page.getByRole('button', { name: /卡组管理/ }).click();
  await page.locator('ul[aria-label="匹配的卡牌"] > li').first().waitFor({ timeout: 60000 });
  await page.evaluate(() => {
    window.__keystrokes = [];
    const root = document.getElementById('root');
    document.addEventListener(
      'input',
      () => {
        const start = performance.now();
        const observer = new MutationObserver(() => {
          observer.disconnect();
          const patched = performance.now() - start;
          requestAnimationFrame(() => window.__keystrokes.push({ patched, frame: performance.now() - start }));
        });
        observer.observe(root, { subtree: true, childList: true, characterData: true, attributes: true });
      },
      true,
    );
  });
  const search = page.getByRole('searchbox', { name: '搜索卡名或规则身份' });
  await search.focus();
  // Each keystroke changes the list: a digit narrows it to the names that carry it, the erase brings
  // every card back.
  for (const key of [...'123456789'].flatMap((digit) => [digit, 'Backspace'])) {
    const before = await page.evaluate(() => window.__keystrokes.length);
    await page.keyboard.press(key);
    // A keystroke that changes nothing on the page (a trailing space) patches nothing: it is not counted.
    await page.waitForFunction((n) => window.__keystrokes.length > n, before, { timeout: 1000 }).catch(() => {});
  }
  const records = await page.evaluate(() => window.__keystrokes);
  await page.close();
  return records;
}

const catalogue = await practiceCatalogue();
const site = await startStaticServer(path.join(root, 'build/web'));
const browser = await launchChromium();
try {
  const results = {};
  // The goal is set for the scaled catalogue; the practice one (a JSON.parse of well under a
  // millisecond) shows what listing the first cards costs when reading costs next to nothing.
  for (const [label, data, goal] of [
    [`practice (${catalogue.cards.length} printings)`, catalogue, ''],
    ['scaled (5000 printings)', scaled(catalogue, 5000), ' (goal at most 2)'],
  ]) {
    const body = JSON.stringify(data);
    for (const [order, pageFirst] of [
      ['body at start, deck pages opened later', false],
      ['deck pages opened before the body came', true],
    ]) {
      const measured = [];
      for (let i = 0; i < runs; i++) measured.push(await timeToFirstCard(browser.context, site.url, body, pageFirst));
      const times = measured.map((m) => m.elapsed);
      const client = median(measured.map((m) => m.client));
      const plain = median(measured.map((m) => m.plain));
      results[`${label}, ${order}`] = median(times);
      console.log(
        `time to a usable catalogue, ${label}, ${(body.length / 1024).toFixed(0)} KiB, ${order}: ` +
          `median ${median(times).toFixed(0)} ms of ${runs}`,
      );
      console.log(
        `  body (or the deck pages opened, when later) to the first card listed ${client.toFixed(0)} ms, ` +
          `JSON.parse and a check loop of the same body ${plain.toFixed(0)} ms: ratio ${(client / plain).toFixed(1)}` +
          goal,
      );
    }
  }
  const records = await keystrokes(browser.context, site.url, JSON.stringify(scaled(catalogue, 5000)));
  const patched = records.map((r) => r.patched);
  const framed = records.map((r) => r.frame);
  const over = framed.filter((t) => t > 16.7).length;
  console.log(
    `deck search keystroke, 5000 printings: to the DOM patched median ${median(patched).toFixed(1)} ms, ` +
      `to the next frame median ${median(framed).toFixed(1)} ms; ${over} of ${records.length} over a frame (16.7 ms)`,
  );
} finally {
  await browser.close();
  await site.close();
}
