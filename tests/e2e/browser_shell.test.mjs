// The built client in an ordinary browser (no desktop host): the home page, each page and back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let server;
let browser;

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  server = await startStaticServer(path.join(root, 'build/web'));
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Runs `body` on a page of its own that shows the home page of a client with nothing stored yet (what an
// earlier test saved is gone), and checks that the page raised no uncaught errors meanwhile.
async function onFreshHomePage(body) {
  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  try {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Storage.clearDataForOrigin', { origin: server.url, storageTypes: 'local_storage' });
    await cdp.detach();
    await page.goto(server.url + '/index.html');
    await page.getByRole('navigation', { name: '首页菜单' }).waitFor();
    await body(page);
    assert.deepEqual(pageErrors, [], 'the page raised no uncaught errors');
  } finally {
    await page.close();
  }
}

const entries = [
  ['房间连接', '房间连接'],
  ['卡组管理', '卡组管理'],
  ['对局回放', '对局回放'],
  ['个人信息管理', '个人信息管理'],
  ['设置', '设置'],
  ['问题上报', '问题上报'],
];

test('home page shows the product, the player and the seven entries in order', () =>
  onFreshHomePage(async (page) => {
    assert.equal(await page.title(), 'Lumenfall 桌面牌桌');
    await assert.doesNotReject(page.getByRole('heading', { name: 'Lumenfall' }).waitFor());
    const sidebar = page.getByRole('complementary', { name: '玩家与连接状态' });
    assert.match(await sidebar.innerText(), /玩家/);
    assert.match(await sidebar.innerText(), /未连接服务器/);
    assert.match(await sidebar.innerText(), /未加入房间/);
    const labels = await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button').evaluateAll(
      (buttons) => buttons.map((button) => button.getAttribute('aria-label')));
    assert.deepEqual(labels, ['房间连接', '卡组管理', '对局回放', '个人信息管理', '退出', '设置', '问题上报']);
    await page.screenshot({ path: path.join(artifacts, 'browser-home.png') });
  }));

test('each entry opens its page in the frame, and the back button returns home', () =>
  onFreshHomePage(async (page) => {
    for (const [entry, title] of entries) {
      await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button', { name: entry }).click();
      await page.getByRole('main', { name: title }).waitFor();
      assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), title);
      assert.equal(await page.getByRole('status').first().innerText(), '未连接');
      await page.getByRole('button', { name: '返回首页' }).click();
      await page.getByRole('navigation', { name: '首页菜单' }).waitFor();
    }
  }));

test('exit outside the desktop host goes home and shows no alert', () =>
  onFreshHomePage(async (page) => {
    await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button', { name: '设置' }).click();
    await page.getByRole('button', { name: '退出', exact: true }).click();
    await page.getByRole('navigation', { name: '首页菜单' }).waitFor();
    assert.equal(await page.getByRole('alert').count(), 0);
  }));

test('a saved profile name appears in the frame and survives a reload', () =>
  onFreshHomePage(async (page) => {
    await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button', { name: '个人信息管理' }).click();
    const name = page.getByRole('textbox', { name: '昵称' });
    await name.fill('  星光旅人  ');
    await page.getByRole('button', { name: '保存到本机' }).click();
    await page.getByText('已保存到本机。').waitFor();
    assert.equal(await page.locator('.frame-status .player-name').innerText(), '星光旅人');
    await page.reload();
    await page.getByRole('navigation', { name: '首页菜单' }).waitFor();
    assert.match(await page.getByRole('complementary', { name: '玩家与连接状态' }).innerText(), /星光旅人/);
  }));

test('typing and input-method composition are never reset by renders, and focus stays', () =>
  onFreshHomePage(async (page) => {
    await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button', { name: '个人信息管理' }).click();
    const name = page.getByRole('textbox', { name: '昵称' });
    await name.fill('');
    await name.focus();
    // Each key is one input event and one render; typing faster than frames must lose nothing.
    await page.keyboard.type('Lumen 旅人', { delay: 5 });
    assert.equal(await name.inputValue(), 'Lumen 旅人');
    assert.equal(await name.evaluate((el) => el === document.activeElement), true);

    // An input method composes "xing" before committing 星; renders in between must not disturb it.
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'xi', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.imeSetComposition', { text: 'xing', selectionStart: 4, selectionEnd: 4 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await name.inputValue(), 'Lumen 旅人xing');
    await cdp.send('Input.insertText', { text: '星' });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await name.inputValue(), 'Lumen 旅人星');
    assert.match(await page.locator('#profile-name-help').innerText(), /当前 9/);
    assert.equal(await name.evaluate((el) => el === document.activeElement), true);
  }));
