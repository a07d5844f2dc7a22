// Two players in two browsers against the practice room service, with the room-protocol interface:
// connect, create and join a room, chat both ways, submit decks, get ready and play a synthetic-demo
// match to its end.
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
const changes = createChangeWatch();

async function openPlayer(name) {
  const browser = await launchChromium();
  const page = await browser.context.newPage();
  // Every room connection passes through a proxy the test can cut from the service's side.
  const connections = [];
  let connectionWaiters = [];
  await page.routeWebSocket(/\/ws$/, (ws) => {
    ws.connectToServer();
    connections.push(ws);
    for (const resolve of connectionWaiters) resolve(ws);
    connectionWaiters = [];
  });
  const nextConnection = () => new Promise((resolve) => connectionWaiters.push(resolve));
  page.on('pageerror', (error) => pageErrors.push(`${name}: ${error}`));
  await changes.attach(page);
  await page.goto(site.url + '/index.html');
  // The catalogue of this run's service feeds the deck pages; then a three-card deck is built.
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  const search = page.getByRole('region', { name: '组卡搜索' });
  await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill('余烬飞龙');
  const add = search.getByRole('button', { name: /^添加 余烬飞龙/ }).first();
  for (let i = 0; i < 3; i++) await add.click();

  await page.getByRole('button', { name: '返回首页' }).click();
  await page.getByRole('button', { name: '房间连接' }).click();
  // A fresh client starts on the protocol v2 interface; the room-protocol one is a press away.
  const toggle = page.getByRole('button', { name: '切换回旧房间界面' });
  await toggle.click();
  // The server settings stay open until the connection is up: the address field is right there.
  await page.getByRole('textbox', { name: '服务地址' }).fill(practice.base.replace('http:', 'ws:'));
  await page.getByRole('button', { name: '连接' }).click();
  await page.getByRole('textbox', { name: '昵称' }).fill(name);
  await page.getByText('已连接', { exact: true }).first().waitFor();
  return { name, browser, page, connections, nextConnection };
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

test('two players meet in a synthetic-demo room, chat, survive a dropped connection and play the match to its end', async (t) => {
  const flow = flowSteps(t);

  await flow('the host creates a synthetic-demo room and the guest joins it', async () => {
    const [host, guest] = players;
    await host.page.getByRole('radio', { name: /演示规则/ }).check();
    await host.page.getByRole('button', { name: '创建房间' }).click();
    const lobby = host.page.getByRole('region', { name: '房间大厅' });
    await lobby.waitFor();
    const facts = await lobby.getByRole('region', { name: '房间信息' }).innerText();
    const roomId = facts.match(/房间号\s*(\S+)/)[1];
    assert.match(facts, /演示规则（Synthetic Demo）/);
    assert.match(facts, /等待中/);

    await guest.page.getByRole('textbox', { name: '房间号' }).fill(roomId);
    await guest.page.getByRole('button', { name: '加入房间' }).click();
    await guest.page.getByRole('region', { name: '房间大厅' }).waitFor();
    for (const player of players) {
      const list = player.page.getByRole('region', { name: '玩家列表' });
      await assert.doesNotReject(list.getByText('潮汐').waitFor());
      assert.match(await list.innerText(), /星火/);
    }
  });

  await flow('chat goes both ways in order', async () => {
    const [host, guest] = players;
    const say = async (player, text) => {
      const input = player.page.getByRole('textbox', { name: '聊天消息输入' });
      await input.fill(text);
      // Sending waits for the session (a player who just joined may still be reconnecting): the button
      // says when, and Enter does nothing before it.
      await player.page.getByRole('button', { name: '发送' }).and(player.page.locator(':enabled')).waitFor();
      await input.press('Enter');
      await player.page.getByRole('log', { name: '房间聊天消息' }).getByText(text).waitFor();
      assert.equal(await input.inputValue(), '');
    };
    await say(host, '你好，准备开始吗？');
    await say(guest, '好的，马上准备');
    for (const player of players) {
      const log = player.page.getByRole('log', { name: '房间聊天消息' });
      await log.getByText('好的，马上准备').waitFor();
      const text = await log.innerText();
      assert.ok(text.indexOf('你好，准备开始吗？') < text.indexOf('好的，马上准备'), text);
      assert.match(text, /#1[\s\S]*#2/);
    }
  });

  await flow('a connection dropped by the service mid-lobby is resumed into the same seat', async () => {
    const [host, guest] = players;
    const rows = () => guest.page.getByRole('region', { name: '玩家列表' }).innerText();
    const before = await rows();
    const opened = guest.connections.length;
    const reconnected = guest.nextConnection();
    await guest.connections.at(-1).close({ code: 1011, reason: 'dropped by the test' });
    // While it is away the chat panel says so.
    await guest.page.getByRole('region', { name: '房间聊天' }).getByText('已断开').waitFor({ timeout: 5000 });
    // A new connection is made by itself and the session resumes: same room, same seat, chat works.
    await Promise.race([
      reconnected,
      new Promise((_, reject) => setTimeout(() => reject(new Error('no reconnection within 20 s')), 20000).unref()),
    ]);
    assert.ok(guest.connections.length > opened, 'the client reconnected');
    const input = guest.page.getByRole('textbox', { name: '聊天消息输入' });
    await guest.page.getByRole('button', { name: '发送' }).waitFor();
    await guest.page.waitForFunction(() => !document.querySelector('.chat-offline'));
    await input.fill('我回来了');
    // Enter submits through the form's send button, which the page enables once it has taken the text:
    // pressed before that redraw (a busy machine), the key would do nothing.
    await guest.page.getByRole('button', { name: '发送' }).and(guest.page.locator(':enabled')).waitFor();
    await input.press('Enter');
    await host.page.getByRole('log', { name: '房间聊天消息' }).getByText('我回来了').waitFor().catch(async (error) => {
      const chat = await guest.page.getByRole('region', { name: '房间聊天' }).innerText();
      throw new Error(`${error.message}\nthe guest's chat panel:\n${chat}\nits input: ${await input.inputValue()}`);
    });
    assert.equal(await rows(), before);
    assert.match(await host.page.getByRole('log', { name: '房间聊天消息' }).innerText(), /#3/);
  });

  await flow('both submit their decks, get ready, and the match opens by itself', async () => {
    for (const player of players) {
      const ready = player.page.getByRole('region', { name: '准备与提交' });
      await ready.getByRole('button', { name: '提交当前卡组' }).click();
      await player.page.getByRole('region', { name: '当前卡组' }).getByText('卡组已提交').waitFor();
      await ready.getByRole('button', { name: '准备开局' }).click();
    }
    for (const player of players) {
      await player.page.getByRole('region', { name: '规则状态与结算链' }).waitFor();
      await player.page.getByRole('region', { name: '我的区域' }).getByText('Synthetic 生命').waitFor();
    }
    await players[0].page.screenshot({ path: path.join(artifacts, 'room-match-start.png'), fullPage: true });
  });

  await flow('the synthetic-demo match is played to its end', async () => {
    const ended = async (page) => (await page.getByRole('region', { name: '规则状态与结算链' }).innerText()).includes('已结束');
    for (let turn = 0; turn < 60 && !(await ended(players[0].page)); turn++) {
      const mark = changes.mark();
      let acted = false;
      for (const player of players) {
        const prompt = player.page.getByRole('region', { name: '当前 Prompt' });
        const resolve = prompt.getByRole('button', { name: '结算触发' });
        if ((await resolve.count()) > 0 && (await resolve.isEnabled())) {
          await resolve.click();
          await prompt.getByText('没有等待你决策的 Prompt').waitFor();
          acted = true;
        }
        const pass = player.page.getByRole('button', { name: '跳过回合' });
        // A trigger arriving between the look and the press takes the button away again; the next round
        // resolves it first.
        const pressed = (await pass.isEnabled()) && (await pass.click({ timeout: 2000 }).then(() => true, () => false));
        if (pressed) {
          await player.page.waitForFunction(
            () => document.querySelector('[aria-label="行动控制"] button')?.disabled === true,
          );
          acted = true;
        }
      }
      // Nobody holds the turn until the service's next update reaches a table.
      if (!acted) await changes.since(mark, 'nobody could act in the synthetic-demo match');
    }
    for (const player of players) {
      const status = player.page.getByRole('region', { name: '规则状态与结算链' });
      await assert.doesNotReject(status.getByText('已结束').waitFor());
      assert.match(await player.page.getByRole('region', { name: '事件日志' }).innerText(), /获胜/);
    }
    await players[1].page.screenshot({ path: path.join(artifacts, 'room-match-ended.png'), fullPage: true });
  });

  // Whatever happened above, the pages' own errors are worth reading.
  await t.test('neither page raised uncaught errors', () => {
    assert.deepEqual(pageErrors, []);
  });
});
