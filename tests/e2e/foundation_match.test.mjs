// Two players in two browsers play a foundation room of the practice room service through the
// foundation match view: a card aimed at a target, a prompt answered, the concede confirmation opened
// and cancelled, and the match played on to its natural end, where both read who won.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { createChangeWatch } from './support/changes.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
const players = [];
const pageErrors = [];
const seen = { aimed: 0, prompts: 0, confirmation: 0 };
const changes = createChangeWatch();

async function openPlayer(name) {
  const browser = await launchChromium();
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(`${name}: ${error}`));
  await changes.attach(page);
  await page.goto(site.url + '/index.html');
  // Cheap units and cheap spells, so that a card can be played from the first turn on.
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  const search = page.getByRole('region', { name: '组卡搜索' });
  for (const card of ['星火一击', '烬火幼犬']) {
    await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill(card);
    const add = search.getByRole('button', { name: new RegExp(`^添加 ${card}`) }).first();
    for (let i = 0; i < 3; i++) await add.click();
  }

  await page.getByRole('button', { name: '返回首页' }).click();
  await page.getByRole('button', { name: '房间连接' }).click();
  await page.getByRole('button', { name: '切换回旧房间界面' }).click();
  // The server settings stay open until the connection is up: the address field is right there.
  await page.getByRole('textbox', { name: '服务地址' }).fill(practice.base.replace('http:', 'ws:'));
  await page.getByRole('button', { name: '连接' }).click();
  await page.getByRole('textbox', { name: '昵称' }).fill(name);
  await page.getByText('已连接', { exact: true }).first().waitFor();
  return { name, browser, page };
}

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  practice = await startPracticeServer();
  site = await startStaticServer(path.join(root, 'build/web'));
  players.push(await openPlayer('星火'), await openPlayer('潮汐'));
});

after(async () => {
  for (const player of players) await player.browser.close();
  await site?.close();
  await practice?.stop();
});

const table = (player) => player.page.getByRole('region', { name: 'Lumenfall playable match' });
const actions = (player) => table(player).getByRole('region', { name: '合法动作与选择' });
const status = (player) => table(player).getByRole('region', { name: '对局状态' });
const eventCount = (player) => player.page.getByRole('region', { name: '事件日志' }).locator('li').count();

const settled = (player) =>
  player.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Sends the current selection and waits until the server's answer shows in the event log. A command
// built from a projection that was replaced meanwhile is refused by the service; the caller then
// simply reads the table again.
async function submit(player) {
  const before = await eventCount(player);
  await actions(player).getByRole('button', { name: '提交' }).click();
  await player.page
    .waitForFunction((count) => document.querySelectorAll('[aria-label="事件日志"] li').length > count, before, {
      timeout: 10000,
    })
    .catch(() => {});
  await settled(player);
}

// One move of a player whose turn it is: answer the prompt, else play a card (aimed when it asks for a
// target), else end the turn. Answers whether the player had anything to do.
async function move(player) {
  await settled(player);
  const items = actions(player).getByRole('listitem').getByRole('button');
  const labels = [];
  for (const item of await items.all()) {
    if (await item.isEnabled()) labels.push(await item.innerText());
  }
  if (labels.length === 0) return false;
  if (labels.includes('结算触发')) {
    await actions(player).getByRole('button', { name: '结算触发' }).click();
    await submit(player);
    seen.prompts += 1;
    return true;
  }
  const play = labels.find((label) => label.startsWith('打出 '));
  if (play) {
    await actions(player).getByRole('button', { name: play, exact: true }).first().click();
    // The picker of a targeted play is drawn by the render that follows the click.
    await settled(player);
    const targets = actions(player).getByRole('group', { name: '可选目标' });
    if ((await targets.count()) > 0) {
      assert.ok(await actions(player).getByRole('button', { name: '提交' }).isDisabled(), 'a target is needed first');
      await targets.getByRole('button').first().click();
      if (seen.aimed === 0) {
        await player.page.screenshot({ path: path.join(artifacts, 'foundation-target.png'), fullPage: true });
      }
      seen.aimed += 1;
    }
    await submit(player);
    return true;
  }
  await actions(player).getByRole('button', { name: '结束行动' }).click();
  await submit(player);
  return true;
}

test('two players play a foundation room through the match view to its natural end', async (t) => {
  const flow = flowSteps(t);

  await flow('a foundation room opens on the foundation match view for both players', async () => {
    const [host, guest] = players;
    await host.page.getByRole('radio', { name: /基础规则/ }).check();
    await host.page.getByRole('button', { name: '创建房间' }).click();
    const lobby = host.page.getByRole('region', { name: '房间大厅' });
    await lobby.waitFor();
    const facts = await lobby.getByRole('region', { name: '房间信息' }).innerText();
    const roomId = facts.match(/房间号\s*(\S+)/)[1];
    await guest.page.getByRole('textbox', { name: '房间号' }).fill(roomId);
    await guest.page.getByRole('button', { name: '加入房间' }).click();
    await guest.page.getByRole('region', { name: '房间大厅' }).waitFor();
    await host.page.getByRole('region', { name: '玩家列表' }).getByText('潮汐').waitFor();

    for (const player of players) {
      const ready = player.page.getByRole('region', { name: '准备与提交' });
      await ready.getByRole('button', { name: '提交当前卡组' }).click();
      await player.page.getByRole('region', { name: '当前卡组' }).getByText('卡组已提交').waitFor();
      await ready.getByRole('button', { name: '准备开局' }).click();
    }
    for (const player of players) {
      await table(player).waitFor();
      assert.match(await status(player).innerText(), /对局进行中/);
      const zones = table(player).getByRole('region', { name: '双方区域' });
      const opponent = player === host ? guest : host;
      const hidden = zones.getByRole('region', { name: `${opponent.name} 区域` }).getByRole('group', { name: '手牌' });
      assert.match(await hidden.innerText(), /隐藏信息/);
      await player.page.getByRole('region', { name: '对局控制' }).waitFor();
      await player.page.getByRole('region', { name: '事件日志' }).waitFor();
    }
    // The first player opens on its turn-start prompt, answered through the view.
    await actions(host).getByRole('button', { name: '结算触发' }).waitFor();
    await host.page.screenshot({ path: path.join(artifacts, 'foundation-start.png'), fullPage: true });
  });

  await flow('conceding asks once more, and cancelling keeps the match going', async () => {
    const [, guest] = players;
    const concede = guest.page.getByRole('button', { name: '认输', exact: true }).first();
    await concede.click();
    const confirmation = guest.page.getByRole('group', { name: '认输确认' });
    await confirmation.waitFor();
    seen.confirmation += 1;
    await guest.page.screenshot({ path: path.join(artifacts, 'foundation-concede-confirmation.png'), fullPage: true });
    await confirmation.getByRole('button', { name: '取消' }).click();
    await confirmation.waitFor({ state: 'detached' });
    for (const player of players) assert.match(await status(player).innerText(), /对局进行中/);
  });

  await flow('the match is played through the view to its natural end', async () => {
    const winnerText = async (player) => (await status(player).innerText()).match(/(\S+) 获胜/)?.[1];
    let idle = 0;
    for (let step = 0; step < 200 && !(await winnerText(players[0])); ) {
      const mark = changes.mark();
      let moved = false;
      for (const player of players) moved = (await move(player)) || moved;
      if (moved) {
        step += 1;
        idle = 0;
      } else {
        // Neither player has anything to do until the service's answer shows on a table.
        await changes.since(mark, 'nobody could act in the foundation match');
        idle += 1;
        assert.ok(idle < 200, 'the tables kept changing but nobody could act');
      }
    }
    assert.ok(seen.prompts > 0, 'a prompt was answered');
    assert.ok(seen.aimed > 0, 'a card was aimed at a target');
    const winners = [];
    for (const player of players) {
      await status(player).getByText(/获胜/).waitFor();
      winners.push(await winnerText(player));
      assert.match(await status(player).innerText(), /只读/);
      const concede = player.page.getByRole('button', { name: '认输', exact: true }).first();
      assert.ok(await concede.isDisabled());
      assert.match(await player.page.getByRole('region', { name: '事件日志' }).innerText(), /获胜/);
    }
    assert.equal(winners[0], winners[1]);
    assert.ok(['星火', '潮汐'].includes(winners[0]), winners[0]);
    assert.equal(seen.confirmation, 1);
    await players[1].page.screenshot({ path: path.join(artifacts, 'foundation-ended.png'), fullPage: true });
  });

  // Whatever happened above, the pages' own errors are worth reading.
  await t.test('neither page raised uncaught errors', () => {
    assert.deepEqual(pageErrors, []);
  });
});
