// The real desktop program for the shell tests: a private configuration folder, the page's
// web views reached over Chrome DevTools, the program's log, and the desktop helpers (the
// Xvfb keyboard, our text window, screenshots). The tests run inside scripts/with_xvfb.sh (and
// with_pulse_server.sh / with_secret_service.sh where they need them).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, readdirSync, renameSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const BUILD = resolve(process.env.WISP_BUILD_DIR || fileURLToPath(new URL('../../build', import.meta.url)));
export const WISP = join(BUILD, 'src/shell/wisp');
export const CLI = join(BUILD, 'src/cli/wisp-cli');
export const KEYS = join(BUILD, 'tests/shell/wisp_physical_keys');
export const TEXT_WINDOW = join(BUILD, 'tests/insert/wisp_x_test_window');
export const LOOPBACK = join(BUILD, 'tests/pipeline/wisp_loopback_server');
export const SCREENSHOTS = join(BUILD, 'shell-screenshots');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it returns a truthy value; throws with `what` after `limitMs`.
export async function eventually(what, check, limitMs = 30000) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(100);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
    server.on('error', rej);
  });
}

export const TEST_SETTINGS = {
  hotkey: { ctrl: true, alt: false, shift: false, win: true, key: null },
  microphone: null,
  model: 'whisper-large-v3-turbo',
  cleanupEnabled: false,
  language: 'auto',
  dictionary: [],
  launchAtStartup: false,
  historyEnabled: true,
  // Not the default Ctrl + Win + V: pressed in its natural order that chord first completes
  // Ctrl + Win, which starts a take, and the controller ignores paste-again during a take.
  pasteHotkey: { ctrl: true, alt: true, shift: false, win: false, key: 'p' },
  offlineModel: 'off',
  output: 'english',
  verbatim: false,
  cleanupModel: 'openai/gpt-oss-20b',
};

// A fresh configuration folder holding `settings` (none: no settings file).
export function configFolder(settings = TEST_SETTINGS) {
  const dir = mkdtempSync(join(tmpdir(), 'wisp-shell-'));
  if (settings) writeFileSync(join(dir, 'settings.json'), JSON.stringify(settings, null, 2));
  return dir;
}

// The stand-in speech service (answers "This is sentence number N.").
export async function startLoopback(t, delayMs = 0) {
  const child = spawn(LOOPBACK, ['--transcription-delay-ms', String(delayMs)], { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => child.kill('SIGTERM'));
  const url = await new Promise((res, rej) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const line = text.split('\n')[0];
      if (text.includes('\n')) res(line.trim());
    });
    child.on('exit', () => rej(new Error('loopback server ended')));
  });
  return url;
}

export class Wisp {
  constructor({ config, env = {} }) {
    this.config = config;
    this.env = env;
    this.stderr = '';
    this.exited = null;
  }

  async start() {
    this.port = await freePort();
    this.child = spawn(WISP, [], {
      env: {
        ...process.env,
        MURMURA_CONFIG_DIR: this.config,
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${this.port}`,
        ...this.env,
      },
      stdio: ['ignore', 'ignore', 'pipe'],
      // Its own process group, so that stop() also ends the web engine's helper processes.
      detached: true,
    });
    this.child.stderr.on('data', (d) => { this.stderr += d; });
    this.exit = new Promise((res) => this.child.on('exit', (code, signal) => {
      this.exited = { code, signal };
      res(this.exited);
    }));
    return this;
  }

  log() {
    const file = join(this.config, 'wisp.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  }

  async waitForLog(pattern, limitMs = 30000) {
    return eventually(`log ${pattern}`, () => (pattern.test(this.log()) ? true : false), limitMs);
  }

  // The DevTools connection and the two pages.
  async connect() {
    this.browser = await eventually('DevTools', async () => {
      if (this.exited) throw new Error(`wisp exited ${JSON.stringify(this.exited)}: ${this.stderr}`);
      return chromium.connectOverCDP(`http://127.0.0.1:${this.port}`, { noDefaults: true, timeout: 5000 });
    });
    const find = (overlay) => eventually(`the ${overlay ? 'overlay' : 'settings'} page`, () => {
      for (const context of this.browser.contexts()) {
        for (const page of context.pages()) {
          const url = page.url();
          if (url.startsWith('wisp://app/') && url.includes('view=overlay') === overlay) return page;
        }
      }
      return null;
    });
    this.settings = await find(false);
    this.overlay = await find(true);
    for (const page of [this.settings, this.overlay]) {
      await eventually('the page to load', () => page.evaluate(() => document.readyState === 'complete'));
    }
    return this;
  }

  // A command through the page's host object: { ok, value } or { ok: false, error }.
  invoke(command, args, page = this.settings) {
    return page.evaluate(([c, a]) => window.__WISP_HOST__.invoke(c, a).then(
      (value) => ({ ok: true, value }), (error) => ({ ok: false, error })), [command, args]);
  }

  // kill -9 of the program (and its web engine helpers).
  async kill() {
    process.kill(-this.child.pid, 'SIGKILL');
    return this.exit;
  }

  async stop() {
    if (this.browser) await Promise.race([this.browser.close().catch(() => {}), sleep(3000)]);
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    if (!this.exited) await this.exit;
    this.child.stderr.destroy();
  }
}

// Process ids of running programs named wisp started from this build.
export function wispProcesses() {
  return readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try {
      const exe = execFileSync('readlink', [`/proc/${p}/exe`]).toString().trim();
      return exe === WISP;
    } catch {
      return false;
    }
  });
}

export function keys(action, ...names) {
  execFileSync(KEYS, [action, ...names]);
}

export function screenshot(name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const file = join(SCREENSHOTS, `${name}.png`);
  execFileSync('import', ['-window', 'root', file]);
  return file;
}

// xdotool on the private display.
export function xdotool(...args) {
  return execFileSync('xdotool', args).toString().trim();
}

// Our own text window: its text is kept in a file; resolves once it is mapped.
export async function textWindow(t, title = 'Wisp test editor') {
  const dir = mkdtempSync(join(tmpdir(), 'wisp-text-'));
  const file = join(dir, 'text');
  const child = spawn(TEXT_WINDOW, [file, '--title', title], { stdio: 'ignore' });
  t.after(() => child.kill('SIGTERM'));
  const id = await eventually('the text window', () => existsSync(`${file}.ready`) && readFileSync(`${file}.ready`, 'utf8').trim());
  return {
    id,
    text: () => (existsSync(file) ? readFileSync(file, 'utf8') : ''),
    focus: () => xdotool('windowactivate', '--sync', String(Number(id))),
  };
}

// Speech for the virtual microphone: spoken by espeak-ng, played by the feeder.
export function speak(text) {
  const dir = process.env.WISP_TEST_PULSE_DIR;
  const work = mkdtempSync(join(tmpdir(), 'wisp-speech-'));
  execFileSync('espeak-ng', ['-w', join(work, 'speech.wav'), text]);
  execFileSync('sox', [join(work, 'speech.wav'), '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', join(work, 'speech.raw')]);
  mkdirSync(join(dir, 'mic.play'), { recursive: true });
  const target = join(dir, 'mic.play', `${Date.now()}.raw`);
  renameSync(join(work, 'speech.raw'), target);
}
