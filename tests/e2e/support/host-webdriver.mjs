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

  // Answers the first true value of `body` (a function body, like execute's) in the page. The page looks
  // again whenever its document changes, so the answer comes with the render that makes it true; one
  // script waits at most a few seconds, and one that the page dropped (a document still loading was
  // replaced) is sent again, a few times in a row at most, until `timeoutMs` has passed.
  async waitFor(body, args = [], { timeoutMs = 20000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let lastError = null;
    let errorsInARow = 0;
    for (;;) {
      const remaining = deadline - Date.now();
      if (remaining <= 0) break;
      try {
        const answer = await this.execute(
          `return (async (args, sliceMs) => {
            const check = function () {\n${body}\n};
            const until = Date.now() + sliceMs;
            for (;;) {
              const value = await check.apply(null, args);
              if (value) return { value };
              if (Date.now() >= until) return { value: null };
              await new Promise((resolve) => {
                const finish = () => {
                  observer.disconnect();
                  clearTimeout(timer);
                  resolve();
                };
                const observer = new MutationObserver(finish);
                observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
                const timer = setTimeout(finish, until - Date.now());
              });
            }
          })(arguments[0], arguments[1]);`,
          [args, Math.min(remaining, 5000)],
        );
        errorsInARow = 0;
        if (answer?.value) return answer.value;
      } catch (error) {
        lastError = error;
        if (++errorsInARow >= 5) throw error;
      }
    }
    throw new Error(`condition not met within ${timeoutMs} ms${lastError ? ` (last error: ${lastError.message})` : ''}: ${body}`);
  }

  close() {
    return request(this.base, 'DELETE', `/session/${this.id}`);
  }
}

export class WebKitDriver {
  // `env` is added to this process's environment for the driver and the browsers it starts.
  static async start({ env = {} } = {}) {
    const port = await freeLoopbackPort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, ...env },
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
