// A minimal WebDriver client for WebKitWebDriver, enough to drive the desktop host's one window.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

async function freeLoopbackPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    const value = answer.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${value.error ?? response.status} ${value.message ?? ''}`.trim());
  }
  return answer.value;
}

export class HostSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs `body` as a function in the page; its return value (or a promise's result) is answered.
  execute(body, args = []) {
    return this.command('POST', '/execute/sync', { script: body, args });
  }

  // Like execute, for a body that uses await.
  executeAwaiting(body, args = []) {
    return this.execute(`return (async (...args) => {\n${body}\n})(...arguments);`, args);
  }

  // WebKitGTK answers a screenshot only after the next presented frame, and with the DMA-BUF
  // renderer disabled an idle page presents none: a transparent pixel repaints each frame meanwhile.
  async screenshotPng() {
    await this.execute(`
      const pixel = document.createElement('div');
      pixel.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none';
      document.documentElement.append(pixel);
      let frame = 0;
      window.__hostScreenshotRepaint = true;
      const repaint = () => {
        if (!window.__hostScreenshotRepaint) return pixel.remove();
        pixel.style.opacity = frame++ % 2 ? '0.5' : '1';
        requestAnimationFrame(repaint);
      };
      requestAnimationFrame(repaint);`);
    try {
      return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
    } finally {
      await this.execute('window.__hostScreenshotRepaint = false;');
    }
  }

  async waitFor(body, args = [], { timeoutMs = 20000, intervalMs = 100 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(body, args);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms: ${body}`);
      await sleep(intervalMs);
    }
  }

  close() {
    return request(this.base, 'DELETE', `/session/${this.id}`);
  }
}

export class WebKitDriver {
  static async start() {
    const port = await freeLoopbackPort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const driver = new WebKitDriver(`http://127.0.0.1:${port}`, child);
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        const status = await request(driver.base, 'GET', '/status');
        if (status.ready !== false) return driver;
      } catch {
        // Not listening yet.
      }
      if (child.exitCode !== null || Date.now() > deadline) {
        await driver.stop();
        throw new Error('WebKitWebDriver did not start');
      }
      await sleep(50);
    }
  }

  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  async newSession(binary, args) {
    const value = await request(this.base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new HostSession(this.base, value.sessionId);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }
}
