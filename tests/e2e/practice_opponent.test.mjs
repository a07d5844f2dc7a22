// One player alone against the practice service's own opponent: the player creates a "1v1 对局" room,
// loads a starter deck, submits it and gets ready; nobody else comes, so "练习对手" joins, greets in the
// room chat, gets ready and plays the duel to its end. The player plays with the table's own controls and
// reads the result; the opponent says good game.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { loadCatalogue, connectRoomProtocol, createRoom, readyWithStarterDeck } from './support/room_protocol.mjs';
import { createDuelScript, table, header, result, settled } from './support/duel_script.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
let browser;
let player;
const pageErrors = [];

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  // A short wait before the opponent joins, and a low victory score so that the game ends in a few turns.
  practice = await startPracticeServer(0, ['--opponent', '--opponent-delay', '300', '--duel-victory-score', '2']);
  site = await startStaticServer(path.join(root, 'build/web'));
  browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(site.url + '/index.html');
  // The starter decks are read against this run's card catalogue.
  await loadCatalogue(page, practice.base);
  await connectRoomProtocol(page, practice.base, '孤星');
  player = { name: '孤星', page, lastTurn: null, played: false, moved: false };
});

after(async () => {
  await browser?.close();
  await site?.close();
  await practice?.stop();
});

const chat = () => player.page.getByRole('region', { name: '房间聊天', exact: true });

test('alone in a 1v1 room, the player gets ready and the practice opponent joins, greets and gets ready', { timeout: 120000 }, async () => {
  const { page } = player;
  await createRoom(page, /1v1 对局/);
  await readyWithStarterDeck(page);

  await table(player).waitFor({ timeout: 20000 });
  assert.match(await header(player).innerText(), /孤星 vs 练习对手|练习对手 vs 孤星/);
  await chat().getByText(/你好！我是练习对手/).waitFor();
});

test('the player plays the duel to its end against the opponent and reads the result', { timeout: 600000 }, async () => {
  assert.equal(await table(player).count(), 1, 'the duel table is open');
  const { step, seen } = createDuelScript({ artifacts, shotPrefix: 'opponent-duel' });
  // The setup: keep the opening hand when the table asks.
  for (let i = 0; i < 100; i++) {
    const keep = table(player).getByRole('button', { name: /^确认调度，已选/ });
    if ((await keep.count()) > 0 && (await keep.isEnabled())) {
      await keep.click();
      break;
    }
    await player.page.waitForTimeout(100);
  }
  let idle = 0;
  for (let i = 0; i < 600 && (await result(player).count()) === 0; i++) {
    if (await step(player)) {
      idle = 0;
    } else {
      // The opponent is thinking (or the table waits for its command).
      idle += 1;
      await player.page.waitForTimeout(150);
    }
    assert.ok(idle < 200, 'the match stalled: neither the player nor the opponent acted for 30 s');
  }
  await result(player).waitFor({ timeout: 10000 });
  const text = await result(player).innerText();
  assert.match(text, /^对局结束：(你获胜|你落败，练习对手 获胜|平局)$/);
  assert.match(await table(player).innerText(), /对局已结束，界面只读/);
  await settled(player);
  await player.page.screenshot({ path: path.join(artifacts, 'opponent-duel-ended.png'), fullPage: true });
  await chat().getByText('打得好，谢谢你的对局！').waitFor();
  assert.ok(seen.endTurns > 0, 'the player took at least one turn of its own');
  console.log('against the practice opponent:', text, JSON.stringify(seen));
});

test('the page raised no uncaught errors', () => {
  assert.deepEqual(pageErrors, []);
});
