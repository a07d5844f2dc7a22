// The practice room service as a child process on a loopback port, for tests that play against it.
// By default the service picks a free port itself and the port is read from its "listening on" log line,
// so tests never collide with each other or with a service already running on the machine.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export async function startPracticeServer(port = 0, extraArgs = []) {
  const child = spawn(
    path.join(root, 'build/bin/lumenfall-practice-server'),
    ['--listen', `127.0.0.1:${port}`, ...extraArgs],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const listening = new Promise((resolve, reject) => {
    let seen = '';
    child.stderr.on('data', (chunk) => {
      process.stderr.write(chunk);
      if (seen === null) return;
      seen += chunk.toString();
      const match = /listening on [^\s]*:(\d+)/.exec(seen);
      if (match) {
        seen = null;
        resolve(Number(match[1]));
      }
    });
    child.once('exit', (code) => reject(new Error(`practice server exited (${code}) before listening`)));
  });
  const timeout = new Promise((_, reject) => {
    const timer = setTimeout(() => reject(new Error('practice server did not start within 10 s')), 10000);
    timer.unref();
  });
  let actualPort;
  try {
    actualPort = await Promise.race([listening, timeout]);
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  const base = `http://127.0.0.1:${actualPort}`;
  return {
    base,
    port: actualPort,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}
