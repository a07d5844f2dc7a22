// Two players in two browsers on the default protocol v2 interface against the practice room service:
// connect, create and join a room, submit the starter decks, get ready, exchange opening hands and play
// the practice duel to its end with the table's own controls (plays with targets, runes, moves, combat,
// choices, end of turn); one player reloads mid-match and takes the seat again. The first match is kept
// as a replay and walked frame by frame; a second match ends with a concession.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { saveAndReviewReplay } from './support/replays.mjs';
import { createChangeWatch } from './support/changes.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
const players = [];
const problems = [];
// What the first match showed: names each player saw in their own hand, and which kinds of play happened.
const seenInHand = new Map();
const played = { targeted: 0, plays: 0, moves: 0, runes: [], combats: 0, damage: 0, choices: 0, passes: 0, endTurns: 0 };
const changes = createChangeWatch();

async function openPlayer(name, address) {
  const browser = await browserFor(name);
  const page = browser.page;
  await changes.attach(page);
  await page.goto(site.url + '/index.html');
  await page.getByRole('button', { name: '房间连接' }).click();
  // A fresh client opens the protocol v2 room view; its address form points the session at this run's service.
  const lobby = page.getByRole('region', { name: '协议 v2 房间' });
  await lobby.waitFor();
  await lobby.getByRole('textbox', { name: 'V2 服务地址' }).fill(address);
  await lobby.getByRole('button', { name: '连接', exact: true }).click();
  const connected = lobby.locator('.v2-badge[data-status="connected"]');
  const connect = lobby.getByRole('button', { name: '连接 V2 服务' }).and(page.locator(':enabled'));
  // The session may connect by itself as soon as the address is set; then the button is gone.
  await connected.or(connect).first().waitFor();
  if ((await connected.count()) === 0) await connect.click({ timeout: 1000 }).catch(() => {});
  await connected.waitFor();
  await lobby.getByRole('textbox', { name: '玩家名' }).fill(name);
  return { name, browser, page };
}

async function browserFor(name) {
  const browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => problems.push(`${name} page error: ${error}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const where = message.location()?.url ?? '';
    // Before the address is typed, a fresh client tries its built-in default service, which no test runs.
    if (where.includes('127.0.0.1:8787') || message.text().includes('127.0.0.1:8787')) return;
    // The test's static server has no icon; the browser asks for one by itself.
    if (where.endsWith('/favicon.ico')) return;
    problems.push(`${name} console error: ${message.text()} (${where})`);
  });
  return { ...browser, page };
}

const panel = (page) => page.getByRole('region', { name: '行动面板' });
const header = (page) => page.locator('.v2-mat-header');

// The state version the play mat shows, or null while no mat is shown.
async function stateVersion(page) {
  const head = header(page);
  if ((await head.count()) === 0) return null;
  const match = /状态 (\d+)/.exec(await head.innerText());
  return match ? Number(match[1]) : null;
}

async function turnNumber(page) {
  const match = /第 (\d+) 回合/.exec(await header(page).innerText());
  return match ? Number(match[1]) : 0;
}

// Both mats show the same state and no command is waiting for its receipt.
async function settle() {
  for (let round = 0; round < 200; round++) {
    const mark = changes.mark();
    const versions = [];
    for (const { page } of players) {
      await page.waitForFunction(() => !document.querySelector('[aria-label="命令处理中"]'));
      versions.push(await stateVersion(page));
    }
    if (versions[0] !== null && versions[0] === versions[1]) return versions[0];
    // The other table shows the new state once the service's update reaches it.
    await changes.since(mark, `the tables stayed at states ${versions.join(' and ')}`);
  }
  throw new Error('the two tables never showed the same state');
}

// Presses a control that sends a command and waits for its receipt; returns the receipt line.
async function send(player, control) {
  const { page } = player;
  const receipt = page.locator('.v2-receipt');
  const before = (await receipt.count()) > 0 ? await receipt.innerText() : '';
  await control.click();
  await page.waitForFunction(
    (previous) => {
      const line = document.querySelector('.v2-receipt');
      return line && line.textContent !== previous && !document.querySelector('[aria-label="命令处理中"]');
    },
    before,
  );
  const line = await receipt.innerText();
  await settle();
  return line;
}

// Presses a toggle of the table (a hand card, a unit to move) and waits for the redraw that shows it
// pressed: what the press offers next (targets, destinations) is read only after that.
async function press(toggle) {
  await toggle.click();
  await toggle.and(toggle.page().locator('[aria-pressed="true"]')).waitFor({ timeout: 5000 });
}

async function enabled(locator) {
  return (await locator.count()) > 0 && (await locator.first().isEnabled());
}

async function recordHand(player) {
  const names = await page(player).getByRole('region', { name: '我的手牌' }).locator('.v2-card-name').allInnerTexts();
  const seen = seenInHand.get(player.name) ?? new Set();
  for (const name of names) seen.add(name.trim());
  seenInHand.set(player.name, seen);
  return names;
}

function page(player) {
  return player.page;
}

async function createAndJoin() {
  const [host, guest] = players;
  const hostLobby = host.page.getByRole('region', { name: '协议 v2 房间' });
  await hostLobby.getByRole('button', { name: '创建 1v1 房间' }).click();
  const roomLine = hostLobby.locator('.v2-room-id');
  await roomLine.waitFor();
  const roomId = (await roomLine.innerText()).replace(/^房间\s*/, '').trim();
  assert.ok(roomId.length > 0, 'the created room has an id');

  const guestLobby = guest.page.getByRole('region', { name: '协议 v2 房间' });
  await guestLobby.getByRole('textbox', { name: '房间号' }).fill(roomId);
  await guestLobby.getByRole('button', { name: '加入房间' }).click();
  await guestLobby.locator('.v2-room-id').waitFor();
  assert.equal((await guestLobby.locator('.v2-room-id').innerText()).trim(), `房间 ${roomId}`);
  return roomId;
}

async function submitAndReady() {
  for (const player of players) {
    const lobby = player.page.getByRole('region', { name: '协议 v2 房间' });
    // Enabled once the service's catalogue has loaded; the click waits for that.
    await lobby.getByRole('button', { name: '提交预组牌组' }).click();
    await lobby.getByRole('button', { name: '提交预组牌组' }).and(lobby.locator('[disabled]')).waitFor();
    await lobby.getByRole('button', { name: '准备' }).click();
  }
  // The match opens by itself: both see the play mat with the opening-hand exchange.
  for (const player of players) {
    await panel(player.page).getByRole('region', { name: '起手调度' }).waitFor();
    // The frame offers the way to the match page, where the match controls sit.
    await player.page.getByRole('button', { name: '返回对局' }).click();
    await panel(player.page).waitFor();
  }
}

// The exchange windows open one after the other; `swap` is how many cards each player puts back.
async function exchangeOpeningHands(swaps) {
  const done = new Set();
  for (let round = 0; round < 200 && done.size < players.length; round++) {
    const mark = changes.mark();
    for (const [index, player] of players.entries()) {
      if (done.has(index)) continue;
      const exchange = panel(player.page).getByRole('region', { name: '起手调度' });
      const picks = exchange.getByRole('button', { name: /^选择调度 / });
      if ((await picks.count()) === 0 || !(await picks.first().isEnabled())) continue;
      const before = await recordHand(player);
      assert.equal(before.length, 4, 'an opening hand has four cards');
      for (let i = 0; i < swaps[index]; i++) await picks.nth(i).click();
      const label = swaps[index] === 0 ? '保留起手' : `换掉 ${swaps[index]} 张`;
      const line = await send(player, exchange.getByRole('button', { name: label }));
      assert.match(line, /已接受/, `${player.name}: ${label}`);
      done.add(index);
    }
    // The next window opens when the service has taken the last answer: a table changes.
    if (done.size < players.length) {
      const changed = await changes.since(mark, 'the next opening-hand exchange window').then(() => true, () => false);
      if (!changed) break;
    }
  }
  if (done.size < players.length) {
    const texts = [];
    for (const player of players) texts.push(await player.page.getByLabel('协议 v2 对局').innerText());
    assert.fail(`the opening-hand exchange did not finish:\n${texts.join('\n=====\n')}`);
  }
  for (const player of players) {
    await panel(player.page).getByRole('region', { name: '出牌目标' }).waitFor();
    assert.equal((await recordHand(player)).length >= 4, true);
  }
}

// One step for a player who can act, in the order a player would: answer what is asked, assign damage,
// then on the own main phase play cards, use a rune once, move units, end the turn; pass otherwise.
async function actOnce(player, turnMemory) {
  const { page } = player;
  const actions = panel(page);
  await recordHand(player);

  const choice = actions.getByRole('region', { name: '选择请求' });
  if ((await choice.count()) > 0 && /请作出选择/.test(await choice.locator('h3').innerText())) {
    const options = choice.locator('.v2-choice-options button');
    if ((await options.count()) > 0 && (await options.first().getAttribute('aria-pressed')) !== 'true') {
      await options.first().click();
    }
    const submit = choice.getByRole('button', { name: '提交选择' });
    if (await enabled(submit)) {
      const line = await send(player, submit);
      assert.match(line, /已接受/, `choice answer: ${line}`);
      played.choices++;
      return true;
    }
  }

  const combat = actions.getByRole('region', { name: '战斗推进与伤害操作' });
  const combatHeading = await combat.locator('h3').innerText();
  if (!combatHeading.includes('无进行中的战斗') && combatHeading !== turnMemory.combat) played.combats++;
  turnMemory.combat = combatHeading;
  const damage = combat.getByRole('button', { name: '提交战斗伤害' });
  if ((await damage.count()) > 0) {
    const need = Number(/需分配 (\d+) 点伤害/.exec(await combat.innerText())?.[1] ?? 0);
    const fields = combat.getByRole('spinbutton');
    const count = await fields.count();
    // Every target takes at least one, the rest goes to the first.
    for (let i = 0; i < count; i++) await fields.nth(i).fill(String(i === 0 ? need - (count - 1) : 1));
    const line = await send(player, damage);
    assert.match(line, /已接受/, `combat damage: ${line}`);
    played.damage++;
    return true;
  }
  const advance = combat.getByRole('button', { name: '推进' });
  if (await enabled(advance)) {
    await send(player, advance);
    return true;
  }

  const endTurn = actions.getByRole('button', { name: '结束回合' });
  if (await enabled(endTurn)) {
    // Once in the match, a rune is turned into energy before anything is played: the pool keeps it
    // for the plays of the turn.
    const runes = actions.getByRole('region', { name: '符文操作' });
    const energy = runes.getByRole('button', { name: /取能量$/ });
    if (played.runes.length === 0 && (await enabled(energy))) {
      const heading = runes.locator('h3');
      const before = await heading.innerText();
      const line = await send(player, energy.first());
      played.runes.push({ line, before, after: await heading.innerText() });
      return true;
    }

    const play = actions.getByRole('region', { name: '出牌目标' });
    const cards = play.getByRole('button', { name: /^选择打出 / });
    const cardCount = await cards.count();
    for (let i = 0; i < cardCount && turnMemory.plays < 3; i++) {
      const card = cards.nth(i);
      const label = await card.innerText();
      if (turnMemory.tried.has(label) || !(await card.isEnabled())) continue;
      turnMemory.tried.add(label);
      await press(card);
      const targets = play.getByRole('button', { name: /^选择目标：/ });
      const targeted = (await targets.count()) > 0;
      // The target buttons are sometimes rebuilt on every frame while a play is being put together (seen
      // as "element was detached" for 30 s): a dispatched click reaches the button of the current frame.
      if (targeted) {
        await targets.first().click({ timeout: 3000 }).catch(() => {});
        // The table redraws on the next frame; only when the press did not take is it repeated, since a
        // second press on a chosen target takes it off again.
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        if ((await targets.first().getAttribute('aria-pressed')) !== 'true') await targets.first().dispatchEvent('click');
      }
      const playButton = play.getByRole('button', { name: '打出手牌' });
      if (await enabled(playButton)) {
        const line = await send(player, playButton);
        assert.match(line, /已接受/, `${label}: ${line}`);
        turnMemory.plays++;
        played.plays++;
        if (targeted) played.targeted++;
        return true;
      }
      // Not playable now: put it down again.
      if ((await card.getAttribute('aria-pressed')) === 'true') await card.click();
    }

    const move = actions.getByRole('region', { name: '移动操作' });
    const movers = move.locator('div button');
    if (turnMemory.moves < 3 && (await movers.count()) > 0) {
      await press(movers.first());
      const destination = move.getByRole('combobox', { name: '目的地' });
      const values = await destination
        .locator('option')
        .evaluateAll((options) => options.map((o) => o.value).filter((v) => v.startsWith('battlefield:')));
      if (values.length > 0) {
        // Everyone heads for the same battlefield, so that units meet there several against several and
        // the combat damage is split by hand.
        await destination.selectOption(values[0]);
        const line = await send(player, move.getByRole('button', { name: '移动单位' }));
        assert.match(line, /已接受/, `move: ${line}`);
        turnMemory.moves++;
        played.moves++;
        return true;
      }
      turnMemory.moves = 3;
    }

    const line = await send(player, endTurn);
    assert.match(line, /已接受/, `end turn: ${line}`);
    played.endTurns++;
    return true;
  }

  const pass = actions.getByRole('button', { name: 'Pass', exact: true });
  if (await enabled(pass)) {
    const line = await send(player, pass);
    assert.match(line, /已接受/, `pass: ${line}`);
    played.passes++;
    return true;
  }
  return false;
}

const ended = async (page) => (await page.locator('.v2-result').count()) > 0;

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  // Every duel is dealt from one seed whose two battlefields are both "十字集市", which asks its conqueror
  // a choice (keep the top card or put it at the bottom): the choice controls are met in every run.
  practice = await startPracticeServer(0, ['--duel-seed', '5']);
  site = await startStaticServer(path.join(root, 'build/web'));
  // One player types the address the way players do, host and port alone: the socket, the catalogue and
  // the starter deck must all reach the same service from it.
  players.push(await openPlayer('晨星', `127.0.0.1:${practice.port}`), await openPlayer('暮潮', practice.base));
});

after(async () => {
  for (const player of players) await player.browser.close();
  await site?.close();
  await practice?.stop();
});

test('two players play a protocol v2 match to its end, keep it as a replay and end a second one by concession', async (t) => {
  const flow = flowSteps(t);

  await flow('the host creates a 1v1 room, the guest joins, both submit starter decks and get ready', async () => {
    await createAndJoin();
    await submitAndReady();
    for (const player of players) {
      const mat = player.page.getByLabel('协议 v2 对局');
      await mat.locator('.v2-matchup').getByText(`${player.name} vs`).waitFor();
      await mat.getByRole('button', { name: '保存回放' }).waitFor();
    }
  });

  await flow('the opening hands are exchanged: one player puts a card back, the other keeps', async () => {
    await exchangeOpeningHands([1, 0]);
  });

  await flow('the match is played to its end through the table, with a reload in the middle', async () => {
    let reloaded = false;
    let shot = false;
    let memory = { turn: 0, tried: new Set(), plays: 0, moves: 0 };
    let idle = 0;
    for (let step = 0; step < 800; step++) {
      if ((await ended(players[0].page)) && (await ended(players[1].page))) break;
      const turn = await turnNumber(players[0].page);
      if (turn !== memory.turn) memory = { turn, tried: new Set(), plays: 0, moves: 0 };

      if (!reloaded && turn >= 4) {
        // The guest reloads: the client starts on the home page, resumes the seat by itself and the
        // match page shows the same table again.
        const guest = players[1];
        const handBefore = await recordHand(guest);
        const versionBefore = await stateVersion(guest.page);
        await guest.page.reload();
        // The typed service address is not kept across a reload: the player gives it again, and the
        // stored seat is resumed on that connection.
        await guest.page.getByRole('button', { name: '房间连接' }).click();
        const lobby = guest.page.getByRole('region', { name: '协议 v2 房间' });
        await lobby.getByRole('textbox', { name: 'V2 服务地址' }).fill(practice.base);
        await lobby.getByRole('button', { name: '连接', exact: true }).click();
        await guest.page.getByRole('button', { name: '返回对局' }).click();
        await panel(guest.page).waitFor();
        assert.equal(await stateVersion(guest.page), versionBefore);
        assert.deepEqual(await recordHand(guest), handBefore);
        reloaded = true;
        continue;
      }
      if (!shot && turn >= 6) {
        await players[0].page.screenshot({ path: path.join(artifacts, 'v2-match-mid.png'), fullPage: true });
        shot = true;
      }

      const mark = changes.mark();
      let acted = false;
      for (const player of players) {
        if (await actOnce(player, memory)) {
          acted = true;
          break;
        }
      }
      idle = acted ? 0 : idle + 1;
      assert.ok(idle < 50, `nobody could act at state ${await stateVersion(players[0].page)}`);
      if (!acted) await changes.since(mark, `nobody could act at state ${await stateVersion(players[0].page)}`);
    }
    assert.ok(reloaded, 'the guest reloaded mid-match');
    assert.ok(shot, 'the mid-match screenshot was taken');

    const outcomes = [];
    for (const player of players) {
      const result = player.page.locator('.v2-result');
      await result.waitFor();
      outcomes.push(await result.locator('strong').innerText());
      assert.match(await result.innerText(), /比分：/);
    }
    // One wins, the other loses, or the turn limit ended it level.
    assert.ok(
      (outcomes.includes('你获胜') && outcomes.includes('你落败')) || outcomes.every((o) => o === '对局结束'),
      outcomes.join(' / '),
    );
    console.log('first match:', JSON.stringify({ outcomes, ...played }));
    assert.ok(played.plays > 0, 'cards were played');
    assert.ok(played.moves > 0, 'units were moved');
    assert.ok(played.combats > 0, 'a combat was fought');
    assert.ok(played.damage > 0, 'combat damage was split between several defenders');
    assert.ok(played.endTurns > 2, 'turns were ended');
    assert.equal(played.runes.length, 1, 'a rune was used');
    assert.ok(played.choices > 0, 'a choice was answered');
    await players[1].page.screenshot({ path: path.join(artifacts, 'v2-match-ended.png'), fullPage: true });
  });

  await flow('a rune gives energy when asked', () => {
    const [use] = played.runes;
    assert.ok(use, 'a rune button was pressed');
    assert.match(use.line, /已接受/, `the rune command: ${use.line}`);
    // The rune panel's heading reads "能量 {energy} · Power …": one more energy than before the press.
    const energy = (heading) => Number(/能量 (\d+)/.exec(heading)?.[1]);
    assert.equal(energy(use.after), energy(use.before) + 1, `${use.before} → ${use.after}`);
  });

  await flow('the first match is kept as a replay that hides the opponent hand on every frame', async () => {
    const [host] = players;
    const hiddenNames = [...(seenInHand.get(players[1].name) ?? [])];
    assert.ok(hiddenNames.length > 0);
    const { total } = await saveAndReviewReplay(host.page, {
      hiddenNames,
      opponentHand: (page) => page.getByRole('region', { name: '对手手牌' }),
    });
    assert.ok(total > 10, `frames: ${total}`);
  });

  await flow('a second match ends when the guest concedes', async () => {
    const [host, guest] = players;
    // The host is on the replay page after the replay review; both leave the finished room first.
    await host.page.getByRole('banner').getByRole('button', { name: '返回首页' }).click();
    await host.page.getByRole('button', { name: '房间连接' }).click();
    // After its reload the host gives the service address again and is seated back at the finished table.
    const hostLobby = host.page.getByRole('region', { name: '协议 v2 房间' });
    await hostLobby.getByRole('textbox', { name: 'V2 服务地址' }).fill(practice.base);
    await hostLobby.getByRole('button', { name: '连接', exact: true }).click();
    for (const player of players) {
      await player.page.getByRole('button', { name: '返回大厅' }).click();
      await player.page.getByRole('region', { name: '协议 v2 房间' }).getByRole('button', { name: '创建 1v1 房间' }).waitFor();
    }
    await createAndJoin();
    await submitAndReady();
    await exchangeOpeningHands([0, 0]);

    const actions = panel(guest.page);
    await actions.getByRole('button', { name: '认输' }).click();
    const confirm = actions.getByRole('group', { name: '确认认输？' });
    const line = await send(guest, confirm.getByRole('button', { name: '确认认输' }));
    assert.match(line, /已接受/);
    for (const [player, outcome] of [
      [host, '你获胜'],
      [guest, '你落败'],
    ]) {
      const result = player.page.locator('.v2-result');
      await result.getByText(outcome).waitFor();
      assert.match(await result.innerText(), new RegExp(`胜者：${host.name}`));
    }
  });

  // Whatever happened above, the pages' own errors are worth reading.
  await t.test('neither page raised an error', () => {
    assert.deepEqual(problems, []);
  });
});
