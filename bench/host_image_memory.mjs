// Memory of the desktop host while its real window reads one large cached card image many times at once:
// the page starts 100 loads of a cached 16 MiB image through the lmimg scheme, each its own request, and
// the host process's peak resident memory above its idle figure is printed next to the file size. The web
// view's own processes are not counted; what the host holds for answers still being sent is.
// Goal: at most 100 MiB above idle, with every image answered whole.
//
//   node bench/host_image_memory.mjs        (uses $DISPLAY, or starts its own xvfb-run -a)
//
// LUMENFALL_DESKTOP names the host binary (default build/bin/lumenfall-desktop); LUMENFALL_BENCH_READERS the
// number of loads (default 100).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { WebKitDriver } from '../tests/e2e/support/host-webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const binary = path.resolve(process.env.LUMENFALL_DESKTOP ?? path.join(root, 'build/bin/lumenfall-desktop'));
const readers = Number(process.env.LUMENFALL_BENCH_READERS ?? 100);
const fileBytes = 16 * 1024 * 1024;
const goalMiB = 100;
const imageId = 'BENCH-LARGE';

if (!fs.existsSync(binary)) {
  console.error(`host_image_memory: ${binary} is missing; build the native host first`);
  process.exit(1);
}
if (!process.env.DISPLAY) {
  const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
  });
  process.exit(run.status ?? 1);
}

// An uncompressed PNG (stored deflate blocks), padded with a private ancillary chunk to exactly `size`
// bytes, so that every load reads the whole file and the page can check the picture arrived whole.
function largePng(size) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body) >>> 0);
    return Buffer.concat([head, body, crc]);
  };
  const side = 2360;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rowBytes = 1 + side * 3;
  const raw = Buffer.alloc(side * rowBytes);
  for (let y = 0; y < side; y += 1) raw.fill((y * 7) & 255, y * rowBytes + 1, (y + 1) * rowBytes);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const parts = [signature, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw, { level: 0 }))];
  const end = chunk('IEND', Buffer.alloc(0));
  const used = parts.reduce((total, part) => total + part.length, 0) + end.length;
  const padding = size - used - 12;
  if (padding < 0) throw new Error('the picture does not fit the file size');
  return Buffer.concat([...parts, chunk('lfPd', Buffer.alloc(padding)), end]);
}

function statusField(pid, name) {
  const line = fs
    .readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith(`${name}:`));
  if (!line) throw new Error(`no ${name} for process ${pid}`);
  return Number(line.split(/\s+/)[1]) * 1024;
}

// The host process: the descendant of the driver that runs the host binary (the web view's processes
// are other programs).
function hostProcess(driverPid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  for (const pid of parents.keys()) {
    let exe;
    try {
      exe = fs.readlinkSync(`/proc/${pid}/exe`);
    } catch {
      continue;
    }
    if (exe !== binary) continue;
    for (let up = parents.get(pid); up; up = parents.get(up)) {
      if (up === driverPid) return pid;
    }
  }
  return null;
}

const mib = (bytes) => (bytes / (1024 * 1024)).toFixed(1);

const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'lumenfall-bench-'));
const cacheDir = path.join(dataHome, 'com.lumenfall.desktop-client', 'card-images');
fs.mkdirSync(cacheDir, { recursive: true });
fs.writeFileSync(path.join(cacheDir, `${imageId}.png`), largePng(fileBytes));

let driver;
let session;
try {
  driver = await WebKitDriver.start({
    env: { XDG_DATA_HOME: dataHome, WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '1' },
  });
  session = await driver.newSession(binary, ['--automation']);
  await session.waitFor(`return document.body && document.body.textContent.includes('Lumenfall');`, [], {
    timeoutMs: 60000,
  });
  const pid = hostProcess(driver.child.pid);
  if (!pid) throw new Error('the host process was not found');

  // Idle: the home page shown and settled.
  await sleep(2000);
  let idle = 0;
  for (let i = 0; i < 10; i += 1) {
    idle = Math.max(idle, statusField(pid, 'VmRSS'));
    await sleep(100);
  }
  // Resets the peak (VmHWM) to the current figure, so the peak read afterwards is this run's.
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  let sampled = 0;
  const sampler = setInterval(() => {
    try {
      sampled = Math.max(sampled, statusField(pid, 'VmRSS'));
    } catch {
      // The host ended; the run below reports it.
    }
  }, 5);

  const started = Date.now();
  // Started in one script and collected by polling: the run can take longer than one WebDriver request may.
  await session.execute(
    `const [count, id, side] = arguments;
    const load = (copy) => new Promise((done) => {
      const img = new Image();
      img.onload = () => done(img.naturalWidth === side && img.naturalHeight === side);
      img.onerror = () => done(false);
      // Distinct addresses, so that every load is its own request to the host.
      img.src = 'lmimg://localhost/' + id + '?copy=' + copy;
    });
    window.__benchLoads = null;
    Promise.all(Array.from({ length: count }, (_, copy) => load(copy))).then((answers) => {
      window.__benchLoads = answers;
    });`,
    [readers, imageId, 2360],
  );
  const answers = await session.waitFor('return window.__benchLoads;', [], { timeoutMs: 1800000 });
  const seconds = (Date.now() - started) / 1000;
  clearInterval(sampler);
  const peak = Math.max(sampled, statusField(pid, 'VmHWM'));
  const answered = answers.filter(Boolean).length;

  console.log(
    `host memory, ${readers} concurrent lmimg reads of a cached ${mib(fileBytes)} MiB image: ` +
      `peak ${mib(peak - idle)} MiB above idle (idle ${mib(idle)} MiB, peak ${mib(peak)} MiB; goal: at most ${goalMiB} MiB)`,
  );
  console.log(`images answered whole: ${answered} of ${readers}, in ${seconds.toFixed(1)} s`);
  if (answered !== readers) process.exitCode = 1;
} finally {
  if (session) await session.close().catch(() => {});
  if (driver) await driver.stop();
  fs.rmSync(dataHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
}
