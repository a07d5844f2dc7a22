// Two players in two browsers play a "1v1 对局" room of the practice room service on the duel table, with
// the room-protocol interface: each loads a starter deck with one press, both get ready and mulligan, and
// the duel is played to its end with the table's own controls (cards played by drag and drop, rune
// payments, a unit moved onto a battlefield, passes, pending choices, end turn). The guest reloads its page
// mid-match and finds the table as it left it; at the end the winner and the loser each read the result.
// The service runs with a victory score of 2 so that a real game ends in a few turns.
// At the end the host keeps the match as a replay and walks it frame by frame: no frame shows a card of the
// guest's hand.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { saveAndReviewReplay } from './support/replays.mjs';
import { loadCatalogue, connectRoomProtocol } from './support/room_protocol.mjs';
import { createDuelScript, table, header, result, settled } from './support/duel_script.mjs';
import { createChangeWatch } from './support/changes.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
const players = [];
const pageErrors = [];
const changes = createChangeWatch();
// Names of cards the guest held: the host's replay must never show them in the opponent's hand.
const guestHandNames = new Set();
const seen = { plays: 0, payments: 0, moves: 0, passes: 0, choices: 0, endTurns: 0, mulligans: 0 };

async function openPlayer(name) {
  const browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(`${name}: ${error}`));
  await changes.attach(page);
  await page.goto(site.url + '/index.html');
  // The deck pages' catalogue comes from this run's service; no deck is built by hand.
  await loadCatalogue(page, practice.base);
  await connectRoomProtocol(page, practice.base, name);
  return { name, browser, page, lastTurn: null, played: false, moved: false };
}

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  practice = await startPracticeServer(0, ['--duel-victory-score', '2']);
  site = await startStaticServer(path.join(root, 'build/web'));
  players.push(await openPlayer('星火'), await openPlayer('潮汐'));
});

after(async () => {
  for (const player of players) await player.browser.close();
  await site?.close();
  await practice?.stop();
});

const { step, afterCommand } = createDuelScript({ artifacts, seen });

// Lets each player take one step; when neither could act, waits until one of the tables changes (the
// service answered a command or moved the duel on). Answers whether someone acted.
async function eachPlayerSteps(why) {
  const mark = changes.mark();
  let moved = false;
  for (const player of players) moved = (await step(player)) || moved;
  if (!moved) await changes.since(mark, why);
  return moved;
}

// Steps the players until `finished` answers true, with at most `limit` rounds in which someone acted.
async function playUntil(finished, limit, why) {
  let idle = 0;
  for (let acted = 0; acted < limit && !(await finished()); ) {
    if (await eachPlayerSteps(why)) {
      acted += 1;
      idle = 0;
    } else {
      idle += 1;
      assert.ok(idle < 200, `${why}: the tables kept changing but nobody could act`);
    }
  }
}

test('two players play a 1v1 duel to its end on the duel table, reload midway and keep it as a replay', async (t) => {
  const flow = flowSteps(t);

  await flow('a 1v1 room opens on the duel table once both have loaded a starter deck and are ready', async () => {
    const [host, guest] = players;
    await host.page.getByRole('radio', { name: /1v1 对局/ }).check();
    await host.page.getByRole('button', { name: '创建房间' }).click();
    const lobby = host.page.getByRole('region', { name: '房间大厅', exact: true });
    await lobby.waitFor();
    const facts = await lobby.getByRole('region', { name: '房间信息', exact: true }).innerText();
    const roomId = facts.match(/房间号\s*(\S+)/)[1];
    assert.match(facts, /1v1 对局/);
    await guest.page.getByRole('textbox', { name: '房间号' }).fill(roomId);
    await guest.page.getByRole('button', { name: '加入房间' }).click();
    await guest.page.getByRole('region', { name: '房间大厅', exact: true }).waitFor();
    await host.page.getByRole('region', { name: '玩家列表', exact: true }).getByText('潮汐').waitFor();

    for (const [player, deck] of [[host, 'ironclad-kvt'], [guest, 'duelist-kvt']]) {
      const panel = player.page.getByRole('region', { name: '当前卡组', exact: true });
      await panel.getByRole('button', { name: `载入预组 ${deck}` }).click();
      await panel.getByText(`已载入预组 ${deck}。`).waitFor();
      assert.match(await panel.innerText(), /56 张/);
      const ready = player.page.getByRole('region', { name: '准备与提交', exact: true });
      await ready.getByRole('button', { name: '提交当前卡组' }).click();
      await panel.getByText('卡组已提交').waitFor();
      await ready.getByRole('button', { name: '准备开局' }).click();
    }
    for (const player of players) {
      await table(player).waitFor();
      assert.match(await header(player).innerText(), /星火 vs 潮汐|潮汐 vs 星火/);
    }
    await host.page.screenshot({ path: path.join(artifacts, 'duel-setup.png'), fullPage: true });
  });

  await flow('both mulligan through the setup action area', async () => {
    for (let round = 0; round < 200 && seen.mulligans < 2; round++) {
      const mark = changes.mark();
      let acted = false;
      for (const player of players) {
        const confirm = table(player).getByRole('button', { name: /^确认调度，已选/ });
        if ((await confirm.count()) === 0 || !(await confirm.isEnabled())) continue;
        if (seen.mulligans === 0) {
          // The first player sends one card back.
          await table(player).getByRole('button', { name: /^调度选择 / }).first().click();
          await settled(player);
          assert.equal(await table(player).getByRole('button', { name: /^确认调度，已选/ }).getAttribute('aria-label'), '确认调度，已选 1 张');
        }
        await table(player).getByRole('button', { name: /^确认调度，已选/ }).click();
        seen.mulligans += 1;
        await afterCommand(player);
        acted = true;
      }
      if (!acted) await changes.since(mark, `waiting for a mulligan to be offered (${seen.mulligans} done)`);
    }
    assert.equal(seen.mulligans, 2);
    for (const player of players) {
      await table(player).getByRole('region', { name: '计分轨', exact: true }).getByRole('listitem', { name: '胜利分' }).waitFor();
    }
  });

  await flow('the guest reloads mid-match and finds the table as it was', async () => {
    // Play until someone has a unit on the table, so that the state compared is not empty.
    await playUntil(async () => seen.plays > 0, 60, 'playing until a card is played');
    assert.ok(seen.plays > 0, 'a card was played before the reload');
    const [, guest] = players;
    await afterCommand(guest);
    const snapshot = async () => ({
      header: await header(guest).innerText(),
      score: await table(guest).getByRole('region', { name: '计分轨', exact: true }).innerText(),
      own: await table(guest).getByRole('region', { name: '我方基地', exact: true }).innerText(),
      opponent: await table(guest).getByRole('region', { name: '对手基地', exact: true }).innerText(),
      center: await table(guest).getByRole('region', { name: '中央战场', exact: true }).innerText(),
      hand: await table(guest).getByRole('region', { name: '手牌', exact: true }).innerText(),
    });
    const before = await snapshot();
    for (const title of await table(guest).getByRole('region', { name: '手牌', exact: true }).locator('.card-title').allInnerTexts()) {
      guestHandNames.add(title.trim());
    }
    await guest.page.reload();
    await table(guest).waitFor({ timeout: 20000 });
    await guest.page.waitForFunction(() => !document.body.innerText.includes('正在重连'), null, { timeout: 20000 });
    // Card names come back once the match catalogue is loaded again.
    await guest.page.getByRole('region', { name: '对局卡牌目录', exact: true }).waitFor({ state: 'detached' });
    await afterCommand(guest);
    const afterReload = await snapshot();
    assert.deepEqual(afterReload, before);
    await guest.page.screenshot({ path: path.join(artifacts, 'duel-resumed.png'), fullPage: true });
  });

  await flow('the duel is played to its end and both players read the result', async () => {
    const bothEnded = async () => (await result(players[0]).count()) > 0 && (await result(players[1]).count()) > 0;
    await playUntil(bothEnded, 400, 'playing the duel to its end');
    const texts = [];
    for (const player of players) {
      await result(player).waitFor({ timeout: 10000 });
      texts.push(await result(player).innerText());
      assert.match(await table(player).innerText(), /对局已结束，界面只读/);
    }
    assert.ok(seen.payments > 0, 'a cost was paid');
    assert.ok(seen.moves > 0, 'a unit was moved');
    assert.ok(seen.endTurns > 0, 'a turn was ended');
    const won = texts.filter((text) => text === '对局结束：你获胜').length;
    const lost = texts.filter((text) => /^对局结束：你落败，(星火|潮汐) 获胜$/.test(text)).length;
    assert.deepEqual([won, lost], [1, 1], texts.join(' / '));
    console.log('duel e2e:', JSON.stringify(seen), texts.join(' / '));
    await players[0].page.screenshot({ path: path.join(artifacts, 'duel-ended-0.png'), fullPage: true });
    await players[1].page.screenshot({ path: path.join(artifacts, 'duel-ended-1.png'), fullPage: true });
  });

  await flow('the host keeps the duel so far as a replay and reviews it without the guest\'s hand', async () => {
    const [host] = players;
    assert.ok(guestHandNames.size > 0, 'the guest held cards during the match');
    await saveAndReviewReplay(host.page, {
      hiddenNames: [...guestHandNames],
      opponentHand: (page) => page.getByRole('region', { name: '对手手牌', exact: true }),
    });
    await host.page.screenshot({ path: path.join(artifacts, 'duel-replay.png'), fullPage: true });
  });

  // Whatever happened above, the pages' own errors are worth reading.
  await t.test('neither page raised uncaught errors', () => {
    assert.deepEqual(pageErrors, []);
  });
});
