// The pages a new player meets, at the smallest and the largest window we support (1024×700 and
// 1920×1080): the deck builder, the room lobby, the synthetic-demo match and the duel table, each
// photographed; in both matches the main action is on screen without scrolling. The practice opponent
// takes the second seat, so one browser is enough.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
const pageErrors = [];

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  practice = await startPracticeServer(0, ['--opponent', '--opponent-delay', '300']);
  site = await startStaticServer(path.join(root, 'build/web'));
});

after(async () => {
  await site?.close();
  await practice?.stop();
});

// Whether the element is wholly inside the window as it stands, without scrolling.
async function onScreen(page, locator) {
  const box = await locator.boundingBox();
  const { width, height } = page.viewportSize();
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;
}

// The deck builder with this run's catalogue, one card added to the deck.
async function loadCatalogue(page) {
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  const search = page.getByRole('region', { name: '组卡搜索', exact: true });
  await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill('余烬');
  await search.getByRole('button', { name: /^添加 余烬飞龙/ }).first().click();
}

async function connect(page, name) {
  await page.getByRole('button', { name: '返回首页' }).click();
  await page.getByRole('button', { name: '房间连接' }).click();
  await page.getByRole('button', { name: '切换回旧房间界面' }).click();
  await page.getByRole('textbox', { name: '服务地址' }).fill(practice.base.replace('http:', 'ws:'));
  await page.getByRole('button', { name: '连接' }).click();
  await page.getByRole('textbox', { name: '昵称' }).fill(name);
  await page.getByText('已连接', { exact: true }).first().waitFor();
}

async function readyWithStarterDeck(page) {
  const deck = page.getByRole('region', { name: '当前卡组', exact: true });
  await deck.getByRole('button', { name: '载入预组 ironclad-kvt' }).click();
  await deck.getByText('已载入预组 ironclad-kvt。').waitFor();
  const ready = page.getByRole('region', { name: '准备与提交', exact: true });
  await ready.getByRole('button', { name: '提交当前卡组' }).click();
  await deck.getByText('卡组已提交').waitFor();
  await ready.getByRole('button', { name: '准备开局' }).click();
}

for (const size of [{ width: 1024, height: 700 }, { width: 1920, height: 1080 }]) {
  const tag = `${size.width}x${size.height}`;
  test(`at ${tag}: deck builder, lobby and demo match`, { timeout: 180000 }, async () => {
    const browser = await launchChromium({ viewport: size });
    try {
      const page = await browser.context.newPage();
      page.on('pageerror', (error) => pageErrors.push(`${tag}: ${error}`));
      await page.goto(site.url + '/index.html');

      await loadCatalogue(page);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-deck-builder.png`) });
      await connect(page, '试玩者');
      await page.getByRole('radio', { name: /演示规则/ }).check();
      await page.getByRole('button', { name: '创建房间' }).click();
      await page.getByRole('region', { name: '房间大厅', exact: true }).waitFor();
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-lobby.png`) });

      await readyWithStarterDeck(page);
      await page.getByRole('region', { name: '我的区域' }).getByText('Synthetic 生命').waitFor({ timeout: 20000 });
      const pass = page.getByRole('button', { name: '跳过回合' });
      await pass.waitFor();
      assert.ok(await onScreen(page, pass), `"跳过回合" is on screen at ${tag}`);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-demo-match.png`) });

    } finally {
      await browser.close();
    }
  });

  test(`at ${tag}: the duel table`, { timeout: 180000 }, async () => {
    const browser = await launchChromium({ viewport: size });
    try {
      const page = await browser.context.newPage();
      page.on('pageerror', (error) => pageErrors.push(`${tag}: ${error}`));
      await page.goto(site.url + '/index.html');
      await loadCatalogue(page);
      await connect(page, '对局者');
      await page.getByRole('radio', { name: /1v1 对局/ }).check();
      await page.getByRole('button', { name: '创建房间' }).click();
      await page.getByRole('region', { name: '房间大厅', exact: true }).waitFor();
      await readyWithStarterDeck(page);
      const table = page.getByRole('region', { name: '对局桌面', exact: true });
      await table.waitFor({ timeout: 20000 });
      // The setup's main action: confirming the opening hand.
      const keep = table.getByRole('button', { name: /^确认调度，已选/ });
      await keep.waitFor({ timeout: 20000 });
      assert.ok(await onScreen(page, keep), `the opening-hand confirmation is on screen at ${tag}`);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-duel-setup.png`) });
    } finally {
      await browser.close();
    }
  });
}

test('no page raised uncaught errors', () => {
  assert.deepEqual(pageErrors, []);
});
