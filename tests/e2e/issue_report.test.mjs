// Diagnostics in Chromium against the practice room service: the page's errors and console warnings
// reach the client log from the first moment, redacted; an issue report carries them to the service;
// the service's 429 and 413 answers are shown with their texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './support/static-server.mjs';
import { launchChromium } from './support/browser.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const artifacts = path.join(root, 'build/test-artifacts');
const logKey = 'lumenfall.desktop-client.client-log.v1';
const secret = 'hunter2-very-secret';
let site;
let practice;
let browser;
let page;
const consoleLines = [];

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  // Small limits, so that one accepted report fills the minute and a large client log is refused.
  practice = await startPracticeServer(0, ['--issue-report-max-bytes', '40000', '--issue-reports-per-minute', '1']);
  site = await startStaticServer(path.join(root, 'build/web'));
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  // A warning written before the client application has started must still reach its log.
  await page.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => console.warn('early warning before start'));
  });
  await page.goto(site.url + '/index.html');
  await page.getByRole('navigation', { name: '首页菜单' }).waitFor();
  // Point the client at this run's service, as a player would (the deck pages' service address).
  await page.getByRole('button', { name: '卡组管理' }).click();
  await page.getByRole('textbox', { name: '仓库服务地址' }).fill(practice.base);
  await page.getByRole('form', { name: '仓库服务' }).getByRole('button', { name: '重试' }).click();
  await page.getByRole('list', { name: '匹配的卡牌' }).waitFor();
  await page.getByRole('button', { name: '返回首页' }).click();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await practice?.stop();
});

async function storedLog() {
  return JSON.parse((await page.evaluate((key) => localStorage.getItem(key), logKey)) || '[]');
}

// The first stored log entry whose fields equal those of `wanted` (`messageStart` compares the start of
// the message), as soon as the client has written it.
async function waitForLogEntry(wanted) {
  const entry = await page
    .waitForFunction(
      ([key, { messageStart, ...fields }]) =>
        JSON.parse(localStorage.getItem(key) || '[]').find(
          (entry) =>
            (messageStart === undefined || String(entry.message).startsWith(messageStart)) &&
            Object.entries(fields).every(([name, value]) => entry[name] === value),
        ),
      [logKey, wanted],
      { timeout: 10000 },
    )
    .then((handle) => handle.jsonValue(), () => null);
  if (!entry) assert.fail(`the entry ${JSON.stringify(wanted)} never reached the client log`);
  return entry;
}

test('the inline capture script is the one the content security policy names', () => {
  const html = fs.readFileSync(path.join(root, 'build/web/index.html'), 'utf8');
  const inline = /<script>([\s\S]*?)<\/script>/.exec(html)[1];
  const source = fs.readFileSync(path.join(root, 'build/web/inline-script-source.txt'), 'utf8').trim();
  assert.equal(source, `'sha256-${createHash('sha256').update(inline).digest('base64')}'`);
});

// One page through the whole story: what it logs is what its report carries, and the report it sends
// is the one that fills the service's minute.
test('the client log captures, redacts and reports, and the service\'s refusals are shown', async (t) => {
  const flow = flowSteps(t);

  await flow('page errors, rejections and console output are captured, redacted and still shown', async () => {
    const early = await waitForLogEntry({ message: 'early warning before start' });
    assert.equal(early.level, 'warn');
    assert.equal(early.source, 'console');

    await page.evaluate((value) => {
      setTimeout(() => { throw new Error(`页面出错 token=${value}`); }, 0);
      Promise.reject(new Error(`异步失败 password=${value}`));
      const looped = { name: 'loop', password: value };
      looped.self = looped;
      console.error('联机失败', looped, `authorization: bearer ${value}`);
    }, secret);

    const windowError = await waitForLogEntry({ messageStart: '页面出错' });
    assert.deepEqual([windowError.level, windowError.source, windowError.message],
      ['error', 'window', '页面出错 token=[redacted]']);
    const rejection = await waitForLogEntry({ messageStart: '异步失败' });
    assert.equal(rejection.message, '异步失败 password=[redacted]');
    const consoleError = await waitForLogEntry({ source: 'console', level: 'error' });
    assert.equal(consoleError.message,
      '联机失败 {"name":"loop","password":"[redacted]","self":"[circular]"} authorization: [redacted]');
    assert.deepEqual(consoleError.data.args[1], { name: 'loop', password: '[redacted]', self: '[circular]' });
    assert.ok(!JSON.stringify(await storedLog()).includes(secret));
    // The console still shows what was written to it.
    assert.ok(consoleLines.some((line) => line.startsWith('error: 联机失败')));
    assert.ok(consoleLines.some((line) => line.startsWith('warning: early warning before start')));
  });

  await flow('an issue report reaches the service with the client log and no secret', async () => {
    await page.getByRole('navigation', { name: '首页菜单' }).getByRole('button', { name: '问题上报' }).click();
    const form = page.getByRole('form', { name: '问题描述' });
    await form.waitFor();
    await assert.doesNotReject(page.getByText(`提交到 ${practice.base}`).waitFor());
    const submit = form.getByRole('button', { name: '提交报告' });
    assert.equal(await submit.isDisabled(), true);
    await form.getByRole('textbox', { name: '标题' }).fill('  对局中页面报错  ');
    await form.getByRole('textbox', { name: '描述' }).fill(`打开房间后出错，我的 password=${secret}`);
    const side = page.getByRole('complementary', { name: '随报告提交的日志' });
    assert.match(await side.innerText(), /当前未在对局中，不附带对局日志。/);
    await submit.click();
    const status = page.getByRole('status').filter({ hasText: '已提交，编号' });
    await status.waitFor();
    await page.screenshot({ path: path.join(artifacts, 'issue-report-sent.png'), fullPage: true });

    const collected = await (await fetch(`${practice.base}/api/issue-reports/collect`, { method: 'POST' })).json();
    assert.equal(collected.reports.length, 1);
    const report = collected.reports[0];
    assert.equal(await status.innerText(), `已提交，编号 ${report.reportId.slice(0, 8)}`);
    assert.equal(report.title, '对局中页面报错');
    assert.equal(report.description, '打开房间后出错，我的 password=[redacted]');
    assert.equal(report.client.platform, 'web');
    assert.equal(report.client.serverUrl, practice.base);
    assert.equal(report.matchLog, null);
    assert.ok(report.clientLog.some((entry) => entry.source === 'window' && entry.message === '页面出错 token=[redacted]'));
    assert.ok(!JSON.stringify(report).includes(secret));
    // The fields keep their text after a submission.
    assert.equal(await form.getByRole('textbox', { name: '标题' }).inputValue(), '  对局中页面报错  ');
  });

  await flow('the service answers 429 for too many reports and 413 for one too large', async () => {
    const form = page.getByRole('form', { name: '问题描述' });
    await form.getByRole('button', { name: '提交报告' }).click();
    const alert = page.getByRole('alert');
    await assert.doesNotReject(alert.getByText('提交过于频繁，请稍后再试。 可保留内容后重试。').waitFor());

    // A client log larger than the service takes: each entry carries 8 KiB of data at most.
    await page.evaluate(() => {
      for (let i = 0; i < 8; i++) console.warn(`大日志 ${i}`, { blob: 'x'.repeat(7000) });
    });
    await form.getByRole('button', { name: '提交报告' }).click();
    await assert.doesNotReject(
      alert.getByText('报告超过服务器允许的大小，请缩短描述后重试。 可保留内容后重试。').waitFor());
    await page.screenshot({ path: path.join(artifacts, 'issue-report-too-large.png'), fullPage: true });
  });
});
