// A new projection reaching the duel table in the browser build, with a full table: both hands full,
// twelve units, gears and a spell on the chain. A player starts a real duel against the practice
// opponent; from then on the page's socket gets, instead of the service's messages, full-table
// projections of the same match at later state versions (written by duel_board_messages), and the clock
// runs from the message's arrival in the page to the table's DOM patched, and to the next frame.
// Prints the medians against one animation frame (16.7 ms).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../tests/e2e/support/browser.mjs';
import { startStaticServer } from '../tests/e2e/support/static-server.mjs';
import { startPracticeServer } from '../tests/e2e/support/practice-server.mjs';
import { loadCatalogue, connectRoomProtocol, createRoom, readyWithStarterDeck } from '../tests/e2e/support/room_protocol.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const helper = path.join(root, 'build/native/bin/duel_board_messages');
const projections = 40;
const frame = 1000 / 60;

// Every socket the page opens, so that the benchmark can hand a message to the client's own socket.
const keepSockets = () => {
  window.__sockets = [];
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      window.__sockets.push(this);
    }
  };
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const practice = await startPracticeServer(0, ['--opponent', '--opponent-delay', '300']);
const site = await startStaticServer(path.join(root, 'build/web'));
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  let frozen = false;
  let captured = null;
  await page.routeWebSocket(/.*/, (ws) => {
    const server = ws.connectToServer();
    ws.onMessage((message) => server.send(message));
    server.onMessage((message) => {
      if (frozen) return;
      if (typeof message === 'string' && message.includes('"duel-projection"')) {
        const parsed = JSON.parse(message);
        if (parsed.projection?.match?.stage === 'playing') captured = parsed;
      }
      ws.send(message);
    });
  });

  // After the route, so that the kept sockets are the ones the route serves.
  await page.addInitScript(keepSockets);
  await page.goto(site.url + '/index.html');
  await loadCatalogue(page, practice.base);
  await connectRoomProtocol(page, practice.base, '测速者');
  await createRoom(page, /1v1 对局/);
  await readyWithStarterDeck(page);
  const table = page.getByRole('region', { name: '对局桌面', exact: true });
  await table.getByRole('button', { name: /^确认调度，已选/ }).click({ timeout: 30000 });
  for (let i = 0; i < 200 && !captured; i++) await page.waitForTimeout(50);
  if (!captured) throw new Error('no playing duel projection arrived');
  frozen = true;
  await page.waitForTimeout(300);

  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'lumenfall-bench-')), 'captured.json');
  fs.writeFileSync(file, JSON.stringify(captured));
  const lines = execFileSync(helper, [file, String(projections)], { encoding: 'utf8' }).trim().split('\n');

  const patched = [];
  const painted = [];
  for (const [index, line] of lines.entries()) {
    // The message is handed to the room socket the way the network would deliver it; the clock runs
    // from there to the first change of the page and to the frame after it.
    const timing = await page.evaluate(
      (data) =>
        new Promise((done) => {
          const socket = window.__sockets.filter((s) => s.url.includes('/ws') && s.readyState === 1).at(-1);
          if (!socket) return done(null);
          let start = 0;
          const observer = new MutationObserver(() => {
            observer.disconnect();
            const patchedAt = performance.now();
            requestAnimationFrame(() => done({ patched: patchedAt - start, painted: performance.now() - start }));
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
          setTimeout(() => done(null), 5000);
          start = performance.now();
          socket.dispatchEvent(new MessageEvent('message', { data }));
        }),
      line,
    );
    if (!timing) {
      const banner = await page.locator('.duel-match-error, [role="alert"]').allInnerTexts();
      throw new Error(`the table did not change for full-table projection ${index}: ${banner.join(' / ')}`);
    }
    patched.push(timing.patched);
    painted.push(timing.painted);
    await page.waitForTimeout(20);
  }
  const { units, hand } = await page.evaluate(() => ({
    units: document.querySelectorAll('[aria-label="对局桌面"] .unit').length,
    hand: document.querySelectorAll('[aria-label="手牌"] .card-face').length,
  }));
  if (hand < 6 || units < 12) throw new Error(`the full table did not show: ${hand} hand cards, ${units} units`);
  const p = median(patched);
  const q = median(painted);
  console.log(
    `duel table, full table (${units} units, ${hand} cards in hand, gears, a chain), new projection to DOM patched: ` +
      `median ${p.toFixed(2)} ms (${(p / frame).toFixed(2)} of a 16.7 ms frame), to the next frame ` +
      `${q.toFixed(2)} ms; ${patched.length} projections`,
  );
} finally {
  await browser.close();
  await site.close();
  await practice.stop();
}
