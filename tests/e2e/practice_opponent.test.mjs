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
import { createChangeWatch } from './support/changes.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
let browser;
let player;
const pageErrors = [];
const changes = createChangeWatch();

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  // A short wait before the opponent joins, and a low victory score so that the game ends in a few turns.
  practice = await startPracticeServer(0, ['--opponent', '--opponent-delay', '300', '--duel-victory-score', '2']);
  site = await startStaticServer(path.join(root, 'build/web'));
  browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await changes.attach(page);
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

test('alone in a 1v1 room, the player plays a duel against the practice opponent to its end', { timeout: 720000 }, async (t) => {
  const flow = flowSteps(t);

  await flow('alone in a 1v1 room, the player gets ready and the practice opponent joins, greets and gets ready', async () => {
    const { page } = player;
    await createRoom(page, /1v1 对局/);
    await readyWithStarterDeck(page);

    await table(player).waitFor({ timeout: 20000 });
    assert.match(await header(player).innerText(), /孤星 vs 练习对手|练习对手 vs 孤星/);
    await chat().getByText(/你好！我是练习对手/).waitFor();
  });

  await flow('the player plays the duel to its end against the opponent and reads the result', async () => {
    assert.equal(await table(player).count(), 1, 'the duel table is open');
    const { step, seen } = createDuelScript({ artifacts, shotPrefix: 'opponent-duel' });
    // The setup: keep the opening hand when the table asks.
    const keep = table(player).getByRole('button', { name: /^确认调度，已选/ }).and(player.page.locator(':enabled'));
    await keep.waitFor({ timeout: 30000 });
    await keep.click();
    let idle = 0;
    for (let i = 0; i < 600 && (await result(player).count()) === 0; ) {
      const mark = changes.mark();
      if (await step(player)) {
        i += 1;
        idle = 0;
      } else {
        // The opponent is thinking (or the table waits for its command): the table changes when it is done.
        await changes.since(mark, 'the match stalled: neither the player nor the opponent acted');
        idle += 1;
      }
      assert.ok(idle < 200, 'the match stalled: the table kept changing but the player never could act');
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

  // Whatever happened above, the page's own errors are worth reading.
  await t.test('the page raised no uncaught errors', () => {
    assert.deepEqual(pageErrors, []);
  });
});
