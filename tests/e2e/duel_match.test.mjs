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

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
const players = [];
const pageErrors = [];
// Names of cards the guest held: the host's replay must never show them in the opponent's hand.
const guestHandNames = new Set();
const seen = { plays: 0, payments: 0, moves: 0, passes: 0, choices: 0, endTurns: 0, mulligans: 0 };

async function openPlayer(name) {
  const browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(`${name}: ${error}`));
  await page.goto(site.url + '/index.html');
  // The deck pages' catalogue comes from this run's service; no deck is built by hand.
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  const search = page.getByRole('region', { name: '组卡搜索', exact: true });
  await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill('余烬飞龙');
  await search.getByRole('button', { name: /^添加 余烬飞龙/ }).first().waitFor();

  await page.getByRole('button', { name: '返回首页' }).click();
  await page.getByRole('button', { name: '房间连接' }).click();
  await page.getByRole('button', { name: '切换回旧房间界面' }).click();
  await page.getByRole('textbox', { name: '服务地址' }).fill(practice.base.replace('http:', 'ws:'));
  await page.getByRole('button', { name: '连接' }).click();
  await page.getByRole('textbox', { name: '昵称' }).fill(name);
  await page.getByText('已连接', { exact: true }).first().waitFor();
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

const table = (player) => player.page.getByRole('region', { name: '对局桌面', exact: true });
const header = (player) => table(player).getByRole('toolbar', { name: '对局工具栏', exact: true });
const actionArea = (player) => table(player).getByRole('region', { name: '操作面板', exact: true });
const result = (player) => header(player).getByRole('status', { name: '对局结果', exact: true });

const settled = (player) =>
  player.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Waits until the table shows no command in flight any more (or a short while has passed).
async function afterCommand(player) {
  await settled(player);
  await player.page
    .waitForFunction(() => !document.body.innerText.includes('指令处理中'), null, { timeout: 10000 })
    .catch(() => {});
  await settled(player);
}

async function enabledButton(scope, name) {
  const button = scope.getByRole('button', { name, exact: true });
  for (const candidate of await button.all()) {
    if ((await candidate.isVisible()) && (await candidate.isEnabled())) return candidate;
  }
  return null;
}

// Presses the pointer on `source`, moves it past the drag threshold and releases it over `target`.
async function drag(player, source, target) {
  // A card that has just left (the table re-rendered after the last command) is simply not there.
  const from = await source.boundingBox({ timeout: 2000 }).catch(() => null);
  const to = await target.boundingBox({ timeout: 2000 }).catch(() => null);
  if (!from || !to) return false;
  const mouse = player.page.mouse;
  await mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await mouse.down();
  await mouse.move(from.x + from.width / 2 + 12, from.y + from.height / 2 - 12, { steps: 3 });
  await mouse.move(to.x + to.width / 2, to.y + Math.min(to.height / 2, 40), { steps: 8 });
  await mouse.up();
  await afterCommand(player);
  return true;
}

const paymentPending = async (player) => (await enabledButton(actionArea(player), '支付费用')) !== null ||
  (await table(player).getByRole('region', { name: '时点提示', exact: true }).innerText().catch(() => '')).includes('正在支付');

// Pays the pending cost: exhausts runes (or spends what else is offered) until paying is possible.
async function pay(player) {
  for (let step = 0; step < 12; step++) {
    const payNow = await enabledButton(actionArea(player), '支付费用');
    if (payNow) {
      await payNow.click();
      seen.payments += 1;
      await afterCommand(player);
      return true;
    }
    const sources = table(player).getByRole('group', { name: '获取资源', exact: true }).getByRole('button');
    let used = false;
    for (const source of await sources.all()) {
      if ((await source.isVisible()) && (await source.isEnabled())) {
        await source.click();
        await afterCommand(player);
        used = true;
        break;
      }
    }
    if (!used) return false;
  }
  return false;
}

// Answers an open choice popover (a target, a mode, or a combat damage split) with its first options.
async function answerChoice(player) {
  const dialog = player.page.getByRole('dialog').filter({ has: player.page.getByRole('button', { name: '关闭卡牌操作' }) });
  if ((await dialog.count()) === 0) {
    const reopen = await enabledButton(actionArea(player), '处理选择');
    if (!reopen) return false;
    await reopen.click();
    await settled(player);
    if ((await dialog.count()) === 0) return false;
  }
  const popover = dialog.first();
  if (seen.choices === 0) {
    await player.page.screenshot({ path: path.join(artifacts, 'duel-choice.png'), fullPage: true });
  }
  // One-click options first ("{action}：{option}"), then a params editor with its confirm button.
  for (const option of await popover.getByRole('button', { name: /：/ }).all()) {
    if (await option.isEnabled()) {
      await option.click();
      seen.choices += 1;
      await afterCommand(player);
      return true;
    }
  }
  const inputs = popover.getByRole('spinbutton');
  const count = await inputs.count();
  if (count > 0) {
    const budget = Number(((await popover.innerText()).match(/可分配预算：(\d+)/) ?? [])[1] ?? count);
    for (let i = 0; i < count; i++) {
      const share = i === count - 1 ? budget - Math.floor(budget / count) * (count - 1) : Math.floor(budget / count);
      await inputs.nth(i).fill(String(Math.max(1, share)));
    }
  } else {
    for (const toggle of await popover.locator('[aria-pressed="false"]').all()) {
      if (await toggle.isEnabled()) {
        await toggle.click();
        await settled(player);
        break;
      }
    }
  }
  const confirm = popover.getByRole('button', { name: /^确认/ });
  if ((await confirm.count()) > 0 && (await confirm.first().isEnabled())) {
    await confirm.first().click();
    seen.choices += 1;
    await afterCommand(player);
    return true;
  }
  return false;
}

async function turnKey(player) {
  return (await header(player).innerText()).match(/第 \d+ 回合/)?.[0] ?? '';
}

// Plays one hand card by dragging it onto the player's own base, then pays for it.
async function playFromHand(player) {
  const base = table(player).getByRole('region', { name: '我方基地', exact: true });
  const cards = table(player).getByRole('region', { name: '手牌', exact: true }).locator('[data-uid]');
  const count = await cards.count();
  for (let i = 0; i < count; i++) {
    const card = cards.nth(i);
    if (!(await card.isVisible())) continue;
    const before = await cards.count();
    await drag(player, card, base);
    // A drop that did not play opens nothing or a popover; close it and try the next card.
    if (await paymentPending(player)) {
      seen.plays += 1;
      if (seen.plays === 1) {
        await player.page.screenshot({ path: path.join(artifacts, 'duel-payment.png'), fullPage: true });
      }
      await pay(player);
      return true;
    }
    if ((await cards.count()) < before) {
      seen.plays += 1;
      return true;
    }
    await player.page.keyboard.press('Escape');
    await settled(player);
  }
  return false;
}

// Moves a readied unit from the player's base onto a battlefield, preferring one it does not control.
async function moveUnit(player) {
  const units = table(player).getByRole('region', { name: '我方基地', exact: true }).locator('.base-strip [data-uid]');
  const fields = table(player).getByRole('region', { name: '中央战场', exact: true }).locator('[data-drop-kind="battlefield"]');
  const ownName = player.name;
  for (const unit of await units.all()) {
    const fieldList = await fields.all();
    const ordered = [];
    for (const field of fieldList) {
      const text = await field.innerText();
      if (text.includes(`控制者：${ownName}`)) ordered.push(field);
      else ordered.unshift(field);
    }
    for (const field of ordered) {
      const before = await field.locator('[data-uid]').count();
      const inBase = await units.count();
      if (!(await drag(player, unit, field))) break;
      if ((await field.locator('[data-uid]').count()) > before || (await units.count()) < inBase) {
        seen.moves += 1;
        return true;
      }
      await player.page.keyboard.press('Escape');
      await settled(player);
    }
  }
  return false;
}

// One step of a player: whatever the table lets it do now. Answers whether it did anything.
async function step(player) {
  await settled(player);
  if ((await result(player).count()) > 0) return false;
  if (await answerChoice(player)) return true;
  if (await paymentPending(player)) return pay(player);
  const global = table(player).getByRole('group', { name: '全局操作', exact: true });
  for (const pass of ['让过焦点', '让过优先权']) {
    const button = await enabledButton(global, pass);
    if (button) {
      await button.click();
      seen.passes += 1;
      await afterCommand(player);
      return true;
    }
  }
  const endTurn = await enabledButton(global, '结束回合');
  if (!endTurn) return false;
  const turn = await turnKey(player);
  if (player.lastTurn !== turn) {
    player.lastTurn = turn;
    player.played = false;
    player.moved = false;
  }
  if (!player.moved) {
    player.moved = true;
    if (await moveUnit(player)) return true;
  }
  if (!player.played) {
    player.played = true;
    if (await playFromHand(player)) return true;
  }
  await endTurn.click();
  seen.endTurns += 1;
  await afterCommand(player);
  return true;
}

test('a 1v1 room opens on the duel table once both have loaded a starter deck and are ready', async () => {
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

test('both mulligan through the setup action area', async () => {
  for (let round = 0; round < 40 && seen.mulligans < 2; round++) {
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
    if (!acted) await players[0].page.waitForTimeout(100);
  }
  assert.equal(seen.mulligans, 2);
  for (const player of players) {
    await table(player).getByRole('region', { name: '计分轨', exact: true }).getByRole('listitem', { name: '胜利分' }).waitFor();
  }
});

test('the guest reloads mid-match and finds the table as it was', async () => {
  // Play until someone has a unit on the table, so that the state compared is not empty.
  for (let i = 0; i < 60 && seen.plays === 0; i++) {
    let moved = false;
    for (const player of players) moved = (await step(player)) || moved;
    if (!moved) await players[0].page.waitForTimeout(100);
  }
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

test('the duel is played to its end and both players read the result', async () => {
  for (let i = 0; i < 400; i++) {
    if ((await result(players[0]).count()) > 0 && (await result(players[1]).count()) > 0) break;
    let moved = false;
    for (const player of players) moved = (await step(player)) || moved;
    if (!moved) await players[0].page.waitForTimeout(150);
  }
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

test('the host keeps the duel so far as a replay and reviews it without the guest\'s hand', async () => {
  const [host] = players;
  assert.ok(guestHandNames.size > 0, 'the guest held cards during the match');
  await saveAndReviewReplay(host.page, {
    hiddenNames: [...guestHandNames],
    opponentHand: (page) => page.getByRole('region', { name: '对手手牌', exact: true }),
  });
  await host.page.screenshot({ path: path.join(artifacts, 'duel-replay.png'), fullPage: true });
});

test('neither page raised uncaught errors', () => {
  assert.deepEqual(pageErrors, []);
});
