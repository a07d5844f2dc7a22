// The deck builder in Chromium against the practice room service: build a legal deck from the real
// catalogue, save it, have the service validate it, export it and import it back as a new deck.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
let site;
let practice;
let browser;
let page;
const pageErrors = [];

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  practice = await startPracticeServer();
  site = await startStaticServer(path.join(root, 'build/web'));
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(site.url + '/index.html');
  await page.getByRole('button', { name: '卡组管理' }).click();
  // Point the page at this run's service, as a player would.
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  await page.getByRole('list', { name: '匹配的卡牌' }).waitFor();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await practice?.stop();
});

test('a deck is built, saved, checked by the service, exported and imported back', async (t) => {
  const flow = flowSteps(t);

  await flow('a deck built from the catalogue is saved and checked against the zone rules by the service', async () => {
    const search = page.getByRole('region', { name: '组卡搜索' });
    await search.getByRole('searchbox', { name: '搜索卡名或规则身份' }).fill('余烬飞龙');
    const add = search.getByRole('button', { name: /^添加 余烬飞龙/ }).first();
    for (let i = 0; i < 3; i++) await add.click();
    await assert.doesNotReject(page.getByText('卡组总计 3 张', { exact: false }).waitFor());
    // The copy limit is reached: the add button explains itself and stays disabled.
    assert.equal(await add.isDisabled(), true);

    await page.getByRole('region', { name: '卡组库' }).getByRole('textbox', { name: '卡组名称' }).fill('飞龙试炼');
    await page.getByRole('button', { name: '保存为命名卡组' }).click();
    await assert.doesNotReject(page.getByRole('list', { name: '已保存的卡组' }).getByText('飞龙试炼').waitFor());

    await page.getByRole('button', { name: '校验卡组' }).click();
    const verdict = page.getByRole('region', { name: '服务端校验结果' });
    // Three cards pass the copy limits but are no match deck: the service names each zone that falls short.
    await assert.doesNotReject(verdict.getByText('主卡组至少需要 39 张（当前 3 张）。').waitFor());
    await assert.doesNotReject(verdict.getByText('符文需要正好 12 张（当前 0 张）。').waitFor());
    assert.equal(await verdict.getByText('服务端校验通过。').count(), 0);
    await page.screenshot({ path: path.join(artifacts, 'deck-builder-validated.png'), fullPage: true });
  });

  // The deck exported is the one built above, and the library holds it beside the saved one.
  await flow('the exported deck imports back as a new library deck', async () => {
    await page.getByRole('button', { name: '导出当前卡组' }).click();
    // The output is filled by the next render.
    await page.waitForFunction(() => document.querySelector('[aria-label="当前卡组 JSON"]')?.value.length > 0);
    const exported = await page.getByRole('textbox', { name: '当前卡组 JSON' }).inputValue();
    const file = JSON.parse(exported);
    // Until something is imported the export carries the panel's default name.
    assert.equal(file.name, '导入卡组');
    assert.deepEqual(Object.values(file.deck.mainDeck), [3]);

    await page.getByRole('textbox', { name: '粘贴卡组文件内容' }).fill(exported);
    await page.getByRole('button', { name: '导入卡组' }).click();
    const saved = page.getByRole('list', { name: '已保存的卡组' }).getByRole('listitem');
    await saved.nth(1).waitFor();
    assert.equal(await saved.count(), 2);
    // The library survives a reload.
    await page.reload();
    await page.getByRole('button', { name: '卡组管理' }).click();
    // The library is read back from storage after the page has started.
    await page.getByRole('list', { name: '已保存的卡组' }).getByRole('listitem').nth(1).waitFor();
    assert.equal(await page.getByRole('list', { name: '已保存的卡组' }).getByRole('listitem').count(), 2);
  });

  // Whatever happened above, the page's own errors are worth reading.
  await t.test('the deck builder raised no uncaught errors', () => {
    assert.deepEqual(pageErrors, []);
  });
});
