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
import { loadCatalogue, connectRoomProtocol, createRoom, readyWithStarterDeck } from './support/room_protocol.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;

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

for (const size of [{ width: 1024, height: 700 }, { width: 1920, height: 1080 }]) {
  const tag = `${size.width}x${size.height}`;
  test(`at ${tag}: deck builder, lobby and demo match`, { timeout: 180000 }, async () => {
    const browser = await launchChromium({ viewport: size });
    const pageErrors = [];
    try {
      const page = await browser.context.newPage();
      page.on('pageerror', (error) => pageErrors.push(`${tag}: ${error}`));
      await page.goto(site.url + '/index.html');

      // The deck builder with this run's catalogue and one card in the deck.
      const search = await loadCatalogue(page, practice.base);
      await search.getByRole('button', { name: /^添加 余烬飞龙/ }).first().click();
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-deck-builder.png`) });
      await connectRoomProtocol(page, practice.base, '试玩者');
      await createRoom(page, /演示规则/);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-lobby.png`) });

      await readyWithStarterDeck(page);
      await page.getByRole('region', { name: '我的区域' }).getByText('Synthetic 生命').waitFor({ timeout: 20000 });
      const pass = page.getByRole('button', { name: '跳过回合' });
      await pass.waitFor();
      assert.ok(await onScreen(page, pass), `"跳过回合" is on screen at ${tag}`);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-demo-match.png`) });
      assert.deepEqual(pageErrors, [], 'the page raised no uncaught errors');
    } finally {
      await browser.close();
    }
  });

  test(`at ${tag}: the duel table`, { timeout: 180000 }, async () => {
    const browser = await launchChromium({ viewport: size });
    const pageErrors = [];
    try {
      const page = await browser.context.newPage();
      page.on('pageerror', (error) => pageErrors.push(`${tag}: ${error}`));
      await page.goto(site.url + '/index.html');
      await loadCatalogue(page, practice.base);
      await connectRoomProtocol(page, practice.base, '对局者');
      await createRoom(page, /1v1 对局/);
      await readyWithStarterDeck(page);
      const table = page.getByRole('region', { name: '对局桌面', exact: true });
      await table.waitFor({ timeout: 20000 });
      // The setup's main action: confirming the opening hand.
      const keep = table.getByRole('button', { name: /^确认调度，已选/ });
      await keep.waitFor({ timeout: 20000 });
      assert.ok(await onScreen(page, keep), `the opening-hand confirmation is on screen at ${tag}`);
      await page.screenshot({ path: path.join(artifacts, `layout-${tag}-duel-setup.png`) });
      assert.deepEqual(pageErrors, [], 'the page raised no uncaught errors');
    } finally {
      await browser.close();
    }
  });
}
