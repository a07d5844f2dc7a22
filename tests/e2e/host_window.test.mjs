// The desktop host's real window, driven through WebKitWebDriver.
//
//   xvfb-run -a env WEBKIT_DISABLE_DMABUF_RENDERER=1 node --test tests/e2e/host_window.test.mjs
//
// LUMENFALL_DESKTOP may name another build of the host (default build/bin/lumenfall-desktop).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { WebKitDriver } from './support/host-webdriver.mjs';
import { startPracticeServer } from './support/practice-server.mjs';
import { flowSteps } from './support/steps.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const wrapper = path.join(root, 'tests/e2e/support/record-exit.sh');
const artifacts = path.join(root, 'build/test-artifacts');
// A 1 x 1 PNG.
const cachedPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

// A large cached image (an uncompressed PNG of about 5.9 MB whose every pixel is known), answered from
// the disk as the web view reads it.
const largeSide = 1400;
const largePixel = (x, y) => [0, 1, 2].map((c) => (x * 31 + y * 17 + c * 89) & 255);
const largePng = (() => {
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body) >>> 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(largeSide, 0);
  header.writeUInt32BE(largeSide, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rowBytes = 1 + largeSide * 3;
  const raw = Buffer.alloc(largeSide * rowBytes);
  for (let y = 0; y < largeSide; y += 1) {
    for (let x = 0; x < largeSide; x += 1) raw.set(largePixel(x, y), y * rowBytes + 1 + x * 3);
  }
  return Buffer.concat([
    cachedPng.subarray(0, 8),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 0 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
})();

// Whether the window shows the client's home page: "首页菜单" names the home menu region, so it may be an
// accessible name rather than visible text.
const homePageShown = `
  if (!document.body) return false;
  const text = document.body.textContent;
  const names = [...document.querySelectorAll('[aria-label]')].map((node) => node.getAttribute('aria-label'));
  return ['首页菜单', 'Lumenfall'].every((wanted) => text.includes(wanted) || names.includes(wanted));`;

// A host window of its own, on a profile of its own: the host's per-user data (and with it the card image
// cache, here holding the two test images) lives under XDG_DATA_HOME, and the wrapper writes the host's
// exit status to `exitFile`. Answers once the home page is shown.
async function openWindow() {
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'lumenfall-data-'));
  const exitFile = path.join(dataHome, 'exit-status');
  const imageCache = path.join(dataHome, 'com.lumenfall.desktop-client', 'card-images');
  fs.mkdirSync(imageCache, { recursive: true });
  fs.writeFileSync(path.join(imageCache, 'LF-E2E-001.png'), cachedPng);
  fs.writeFileSync(path.join(imageCache, 'LF-E2E-LARGE.png'), largePng);
  let driver;
  let session;
  const close = async () => {
    if (session) await session.close().catch(() => {});
    if (driver) await driver.stop();
    // The wrapper writes the host's exit status into the profile as the host ends, which may be after the
    // driver stopped: removing the profile before that write races it.
    if (session) await fileWritten(exitFile, 10000).catch(() => {});
    fs.rmSync(dataHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  try {
    driver = await WebKitDriver.start({ env: { LUMENFALL_EXIT_FILE: exitFile, XDG_DATA_HOME: dataHome } });
    session = await driver.newSession(wrapper, ['--automation']);
    await session.waitFor(homePageShown);
  } catch (error) {
    await close();
    throw error;
  }
  return { session, exitFile, close };
}

// Resolves once `file` holds a whole line (the wrapper writes the exit status as one), watching its
// directory for the write.
async function fileWritten(file, timeoutMs) {
  const written = () => fs.existsSync(file) && fs.readFileSync(file, 'utf8').endsWith('\n');
  const watcher = fs.watch(path.dirname(file));
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${file} was not written within ${timeoutMs} ms`)), timeoutMs);
      const check = () => {
        if (!written()) return;
        clearTimeout(timer);
        resolve();
      };
      watcher.on('change', check);
      check();
    });
  } finally {
    watcher.close();
  }
}

// The window the tests that only look (and leave the page as it was) share.
let session;
let closeWindow;

before(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  ({ session, close: closeWindow } = await openWindow());
});

after(async () => {
  await closeWindow?.();
});

const twoAnimationFrames =
  'return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));';

function directives(policy) {
  return Object.fromEntries(
    policy
      .split(';')
      .map((directive) => directive.trim().split(/\s+/))
      .filter((parts) => parts[0])
      .map(([name, ...sources]) => [name, sources]),
  );
}

test('the window shows the client home page from the embedded assets', async () => {
  await session.waitFor(homePageShown);
  const page = await session.execute(
    `return { url: location.href, title: document.title, lang: document.documentElement.lang,
              width: innerWidth, height: innerHeight };`,
  );
  assert.deepEqual(page, {
    url: 'lumenfall://app/index.html',
    title: 'Lumenfall 桌面牌桌',
    lang: 'zh-CN',
    width: 1440,
    height: 900,
  });

  await session.execute(twoAnimationFrames);
  const png = await session.screenshotPng();
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  fs.writeFileSync(path.join(artifacts, 'host-home.png'), png);
});

test('a cached card image loads through the lmimg scheme', async () => {
  const image = await session.execute(`
    return new Promise((done) => {
      const img = document.createElement('img');
      const finish = (loaded) => {
        const answer = { loaded, width: img.naturalWidth };
        img.remove();
        done(answer);
      };
      img.onload = () => finish(true);
      img.onerror = () => finish(false);
      img.src = 'lmimg://localhost/LF-E2E-001';
      document.body.appendChild(img);
    });`);
  assert.equal(image.loaded, true);
  assert.ok(image.width > 0);
});

test('a large cached image reaches many simultaneous requests whole', async () => {
  const side = largeSide - 1;
  const answers = await session.executeAwaiting(`
    const [side] = args;
    // Distinct addresses, so that every image is its own request to the host.
    const load = (copy) => new Promise((done) => {
      const img = new Image();
      img.crossOrigin = 'anonymous';
      img.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const corner = context.getImageData(side, side, 1, 1).data;
        done({ width: img.naturalWidth, height: img.naturalHeight, lastPixel: [...corner.slice(0, 3)] });
      };
      img.onerror = () => done({ failed: copy });
      img.src = 'lmimg://localhost/LF-E2E-LARGE?copy=' + copy;
    });
    return Promise.all(Array.from({ length: 12 }, (_, copy) => load(copy)));`, [side]);
  const expected = { width: largeSide, height: largeSide, lastPixel: largePixel(side, side) };
  assert.deepEqual(answers, Array.from({ length: 12 }, () => expected));
});

test('only the embedded files are served, each with the page policy', async () => {
  const answers = await session.execute(`
    const load = (url) => fetch(url).then(async (response) => ({
      url,
      status: response.status,
      policy: response.headers.get('content-security-policy'),
      text: await response.text(),
    }));
    return Promise.all(['/nope.js', '/assets/other.js', '/index.html'].map(load));`);
  const [nope, other, index] = answers;
  assert.equal(nope.status, 404);
  assert.equal(other.status, 404);
  assert.equal(index.status, 200);

  const inlineScripts = [...index.text.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  assert.equal(inlineScripts.length, 1);
  const inlineSource = `'sha256-${createHash('sha256').update(inlineScripts[0]).digest('base64')}'`;
  assert.deepEqual(directives(index.policy), {
    'default-src': ["'self'"],
    'base-uri': ["'self'"],
    'connect-src': ["'self'", 'ipc:', 'http://ipc.localhost', 'http:', 'https:', 'ws:', 'wss:'],
    'img-src': ["'self'", 'http:', 'https:', 'lmimg:'],
    'object-src': ["'none'"],
    'script-src': ["'self'", inlineSource, "'wasm-unsafe-eval'"],
    'style-src': ["'self'"],
  });
  assert.equal(nope.policy, index.policy);

  const assetPaths = [...index.text.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((match) => match[1]);
  assert.equal(assetPaths.length, 2);
  const assets = await session.execute(
    `return Promise.all(arguments[0].map((url) => fetch(url).then((response) =>
       [response.status, response.headers.get('content-security-policy')])));`,
    [assetPaths],
  );
  assert.deepEqual(assets, [
    [200, index.policy],
    [200, index.policy],
  ]);
});

test('the hashed early script ran and any other inline script is refused', async () => {
  const outcome = await session.executeAwaiting(`
    const violation = new Promise((done) =>
      document.addEventListener('securitypolicyviolation', (event) => done(event.effectiveDirective), { once: true }));
    const script = document.createElement('script');
    script.textContent = 'window.__injectedInlineRan = true;';
    document.head.append(script);
    const directive = await Promise.race([violation, new Promise((done) => setTimeout(() => done(null), 2000))]);
    return {
      directive,
      injectedRan: window.__injectedInlineRan === true,
      earlyErrors: typeof window.lumenfallDiagnostics?.attach === 'function',
    };`);
  assert.deepEqual(outcome, { directive: 'script-src-elem', injectedRan: false, earlyErrors: true });
});

test('the bridge object is frozen, builds scheme addresses, delivers events and rejects unknown commands', async () => {
  const bridge = await session.executeAwaiting(`
    const host = window.lumenfallHost;
    const descriptor = Object.getOwnPropertyDescriptor(window, 'lumenfallHost');
    // Host events arrive through the bridge's own delivery function, found here by its name's prefix.
    const deliver = window[Object.getOwnPropertyNames(window).find((name) => name.startsWith('__lumenfallHostEvent_'))];
    const received = [];
    const remove = await host.listen('card-images-progress', (record) => received.push(record));
    deliver('card-images-progress', { total: 2 });
    deliver('another-event', { total: 3 });
    remove();
    deliver('card-images-progress', { total: 4 });
    const outcomeOf = (command) => host.invoke(command, {}).then(
      (value) => ({ resolved: value }),
      (error) => ({ isError: error instanceof Error, message: error.message }));
    const unknown = await outcomeOf('no_such_command');
    const withNul = await outcomeOf('card_image_cache_ids\\u0000; exit_client');
    return {
      frozen: Object.isFrozen(host),
      writable: descriptor.writable,
      configurable: descriptor.configurable,
      schemeUrl: host.schemeUrl('card/猫 1', 'lmimg'),
      received,
      unknown,
      withNul,
    };`);
  assert.deepEqual(bridge, {
    frozen: true,
    writable: false,
    configurable: false,
    schemeUrl: 'lmimg://localhost/card%2F%E7%8C%AB%201',
    received: [{ event: 'card-images-progress', payload: { total: 2 } }],
    unknown: { isError: true, message: 'unknown command: no_such_command' },
    // Reported whole, not cut at the NUL, and never taken for the command before it.
    withNul: { isError: true, message: 'unknown command: card_image_cache_ids\u0000; exit_client' },
  });
});

// Presses the button with this accessible name (aria-label, else its text) in the page.
const pressButton = `
  const [name] = arguments;
  const button = [...document.querySelectorAll('button')].find(
    (b) => (b.getAttribute('aria-label') || b.textContent.trim()) === name && !b.disabled);
  if (!button) return false;
  button.click();
  return true;`;

// Types into the field with this accessible name as a player would: value, then an input event.
const typeInto = `
  const [name, value] = arguments;
  const field = document.querySelector('[aria-label="' + name + '"]') ||
    [...document.querySelectorAll('input, textarea')].find((f) => f.labels?.[0]?.textContent.trim() === name);
  if (!field) return false;
  field.value = value;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return true;`;

// A player's way through one window: each step starts where the previous one left the client (the
// third one meets the connection the second one's service dropped).
test('in the window a player goes from a fresh profile to a duel against the practice opponent', async (t) => {
  const flow = flowSteps(t);
  const { session, close } = await openWindow();
  try {
    await flow('in the window a fresh profile lands on the protocol v2 lobby, connects and creates a room', async () => {
      const practice = await startPracticeServer();
      try {
        await session.waitFor(pressButton, ['房间连接']);
        await session.waitFor(`return !!document.querySelector('[aria-label="协议 v2 房间"]');`);
        await session.waitFor(typeInto, ['V2 服务地址', practice.base]);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['连接']);
        await session.waitFor(`
          if (document.querySelector('.v2-badge[data-status="connected"]')) return true;
          const again = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '连接 V2 服务');
          if (again && !again.disabled) again.click();
          return false;`);
        await session.waitFor(typeInto, ['玩家名', '窗口玩家']);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['创建 1v1 房间']);
        await session.waitFor(`return /房间 \\S+/.test(document.querySelector('.v2-room')?.innerText ?? '');`);
        const room = await session.execute(`return document.querySelector('.v2-room').innerText;`);
        assert.match(room, /提交预组牌组/);
        await session.execute(twoAnimationFrames);
        const png = await session.screenshotPng();
        fs.writeFileSync(path.join(artifacts, 'host-v2-lobby.png'), png);
        // Back where the next step starts: no room held, the home page.
        await session.waitFor(pressButton, ['离开房间']);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['返回首页']);
      } finally {
        await practice.stop();
      }
    });

    await flow('in the window a player connects to the practice service and opens a room', async () => {
      const practice = await startPracticeServer();
      try {
        for (const name of ['房间连接', '切换回旧房间界面']) {
          await session.waitFor(pressButton, [name]);
          await session.execute(twoAnimationFrames);
        }
        await session.waitFor(typeInto, ['服务地址', practice.base.replace('http:', 'ws:')]);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['连接']);
        await session.waitFor(`return document.querySelector('[role="status"].connection-status')?.textContent.includes('已连接');`);
        await session.waitFor(typeInto, ['昵称', '窗口玩家']);
        await session.execute(twoAnimationFrames);
        await session.waitFor(`
          const radio = document.querySelector('input[type="radio"][value="synthetic-demo"]');
          if (!radio) return false;
          radio.click();
          return true;`);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['创建房间']);
        await session.waitFor(`return !!document.querySelector('[aria-label="房间大厅"]');`);
        const lobby = await session.execute(`return document.querySelector('[aria-label="房间大厅"]').innerText;`);
        assert.match(lobby, /演示规则（Synthetic Demo）/);
        assert.match(lobby, /窗口玩家/);
        assert.match(lobby, /等待中/);
        await session.execute(twoAnimationFrames);
        const png = await session.screenshotPng();
        fs.writeFileSync(path.join(artifacts, 'host-room-lobby.png'), png);
      } finally {
        await practice.stop();
      }
    });

    await flow('in the window a player alone plays the first turn of a duel against the practice opponent', async () => {
      const practice = await startPracticeServer(0, ['--opponent', '--opponent-delay', '300']);
      try {
        // The starter deck is read against the catalogue of this run's service.
        for (const name of ['返回首页', '卡组管理']) {
          await session.waitFor(pressButton, [name]);
          await session.execute(twoAnimationFrames);
        }
        await session.waitFor(typeInto, ['仓库服务地址', practice.base]);
        await session.execute(twoAnimationFrames);
        await session.waitFor(`
          const form = document.querySelector('[aria-label="仓库服务"]');
          const retry = form && [...form.querySelectorAll('button')].find((b) => b.textContent.trim() === '重试');
          if (!retry || retry.disabled) return false;
          retry.click();
          return true;`);
        await session.waitFor(`return document.body.innerText.includes('余烬飞龙');`);
        for (const name of ['返回首页', '房间连接']) {
          await session.waitFor(pressButton, [name]);
          await session.execute(twoAnimationFrames);
        }
        // The previous test's service is gone: the lobby says the connection is lost and offers another
        // address; on the new service the old room is unknown, so the client lets it go.
        await session.waitFor(`return !!document.querySelector('[aria-label="连接中断"]');`);
        await session.waitFor(typeInto, ['服务地址', practice.base.replace('http:', 'ws:')]);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['连接']);
        await session.waitFor(`
          const radio = document.querySelector('input[type="radio"][value="lumenfall-duel"]');
          if (!radio || radio.disabled) return false;
          radio.click();
          return true;`);
        await session.execute(twoAnimationFrames);
        await session.waitFor(pressButton, ['创建房间']);
        await session.waitFor(`return !!document.querySelector('[aria-label="房间大厅"]');`);
        for (const name of ['载入预组 ironclad-kvt', '提交当前卡组', '准备开局']) {
          await session.waitFor(pressButton, [name]);
          await session.execute(twoAnimationFrames);
        }
        // The opponent joins and gets ready; the table opens on the opening hand, which the player keeps.
        await session.waitFor(`
          const keep = [...document.querySelectorAll('button')].find(
            (b) => (b.getAttribute('aria-label') || '').startsWith('确认调度，已选') && !b.disabled);
          if (!keep) return false;
          keep.click();
          return true;`, [], { timeoutMs: 30000 });
        await session.waitFor(
          `const head = document.querySelector('[aria-label="对局工具栏"]');
           return !!head && /第 1 回合/.test(head.innerText) && !document.body.innerText.includes('指令处理中');`,
          [],
          { timeoutMs: 30000 },
        );
        const header = await session.execute(`return document.querySelector('[aria-label="对局工具栏"]').innerText;`);
        assert.match(header, /窗口玩家 vs 练习对手|练习对手 vs 窗口玩家/);
        await session.execute(twoAnimationFrames);
        const png = await session.screenshotPng();
        fs.writeFileSync(path.join(artifacts, 'host-duel-first-turn.png'), png);
      } finally {
        await practice.stop();
      }
    });
  } finally {
    await close();
  }
});

test('exit_client answers null and the host exits with code 0', async () => {
  const { session, exitFile, close } = await openWindow();
  // The host ends right after answering, and WebKitWebDriver's reply to a script that is still running
  // then may never arrive. So the page reports what it saw to a listener here, by a synchronous request:
  // that holds the page's thread, and with it the round trip the host waits for before it ends.
  const reports = [];
  const listener = http.createServer((incoming, reply) => {
    let body = '';
    incoming.on('data', (chunk) => (body += chunk));
    incoming.on('end', () => {
      reports.push(JSON.parse(body));
      reply.writeHead(204, { 'access-control-allow-origin': '*' }).end();
    });
  });
  await new Promise((resolve) => listener.listen(0, '127.0.0.1', resolve));
  try {
    const reportUrl = `http://127.0.0.1:${listener.address().port}/`;
    // Whether WebKitWebDriver still answers this script before the host is gone does not matter, so it
    // is not waited for: what the page saw comes through the listener, the exit status through the file.
    session.execute(
      `
      const reportUrl = arguments[0];
      const report = (outcome) => {
        const request = new XMLHttpRequest();
        request.open('POST', reportUrl, false);
        request.send(JSON.stringify(outcome));
      };
      // Started once this script has returned.
      setTimeout(() => window.lumenfallHost.invoke('exit_client', {}).then(
        (value) => report({ resolved: value }), (error) => report({ rejected: error.message })));
      return true;`,
      [reportUrl],
    ).catch(() => {});

    await fileWritten(exitFile, 10000);
    assert.deepEqual(reports, [{ resolved: null }]);
    assert.equal(fs.readFileSync(exitFile, 'utf8').trim(), '0');
  } finally {
    listener.close();
    await close();
  }
});
