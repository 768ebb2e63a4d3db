// The program on a whole desktop: a window manager, a compositor, a tray, the virtual
// microphone, the private Secret Service and the stand-in speech service. One program serves
// the tests in order, as one user session would; the last ones restart it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  CLI, SCREENSHOTS, TEST_SETTINGS, WISP, Wisp, configFolder, eventually, keys, screenshot, sleep, speak, startLoopback,
  textWindow, wispProcesses, xdotool,
} from './wisp_app.js';

const SENTENCE = /This is sentence number \d+\./g;
const running = [];
let loopback;
let config;
let wisp;
let editor;
const cleanups = [];

before(async () => {
  loopback = await startLoopback({ after: (f) => cleanups.push(f) });
  config = configFolder();
  wisp = new Wisp({ config, env: { WISP_API_BASE: loopback } });
  running.push(wisp);
  await wisp.start();
  await wisp.connect();
  editor = await textWindow({ after: (f) => cleanups.push(f) });
  xdotool('windowmove', String(Number(editor.id)), '0', '0');
});

after(async () => {
  for (const [n, w] of running.entries()) {
    // Kept beside the screenshots for a look after a failure.
    mkdirSync(SCREENSHOTS, { recursive: true });
    writeFileSync(join(SCREENSHOTS, `desktop-${n}.log`), w.log() + '\n--- stderr\n' + w.stderr);
    await w.stop();
  }
  for (const f of cleanups) f();
});

function visibility(page) {
  return page.evaluate(() => document.visibilityState);
}

// The tray icon's own small window inside trayer: its centre on the screen.
function trayIcon() {
  const tree = execFileSync('xwininfo', ['-root', '-tree']).toString();
  for (const line of tree.split('\n')) {
    const m = line.match(/\("wisp" "Wisp"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
    if (m && Number(m[1]) < 64 && Number(m[2]) < 64) {
      return { x: Number(m[3]) + Math.floor(Number(m[1]) / 2), y: Number(m[4]) + Math.floor(Number(m[2]) / 2) };
    }
  }
  return null;
}

function activeWindow() {
  return Number(xdotool('getactivewindow'));
}

function settingsWindowId() {
  const found = xdotool('search', '--onlyvisible', '--name', '^Wisp$').split('\n').filter(Boolean);
  // The settings window is the big one.
  for (const id of found) {
    const geometry = xdotool('getwindowgeometry', id);
    const size = geometry.match(/Geometry: (\d+)x(\d+)/);
    if (size && Number(size[1]) >= 800) return id;
  }
  return null;
}

// Every mapped window of the program, whatever its size (xdotool's search fails on none).
function mappedWispWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Wisp$').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

async function closeSettingsWindow() {
  const id = await eventually('the settings window', settingsWindowId);
  xdotool('windowactivate', '--sync', id);
  xdotool('key', '--clearmodifiers', 'alt+F4');
  await eventually('the settings window hidden', async () => (await visibility(wisp.settings)) === 'hidden');
}

// Records every dictation state the overlay page hears, from now on.
async function recordStates() {
  await wisp.overlay.evaluate(() => {
    window.__states = [];
    if (!window.__recording) {
      window.__recording = true;
      window.__WISP_HOST__.listen('dictation-state', (s) => window.__states.push(s));
    }
  });
}
const phases = () => wisp.overlay.evaluate(() => window.__states.map((s) => s.phase));
const waitForPhase = (phase, limitMs = 30000) =>
  eventually(`phase ${phase}`, async () => (await phases()).includes(phase), limitMs);

function clipboard() {
  return execFileSync('xclip', ['-o', '-selection', 'clipboard']).toString();
}

function setClipboard(text) {
  const child = spawn('xclip', ['-selection', 'clipboard', '-loops', '0'], { stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end(text);
  cleanups.push(() => child.kill());
}

test('without a key the settings window opens at start-up; the tray icon is there', async () => {
  await wisp.waitForLog(/ info Wisp ready, hold Ctrl \+ Win\n/);
  assert.doesNotMatch(wisp.log(), / error (tray|windows): /);
  await eventually('the settings page shown', async () => (await visibility(wisp.settings)) === 'visible');
  await eventually('the overlay page at rest', async () => (await visibility(wisp.overlay)) === 'hidden');
  assert.ok(await eventually('the tray icon', trayIcon));
});

test('commands answer with JSON and refuse a missing or mistyped argument before running', async () => {
  const info = await wisp.invoke('get_app_info', {});
  assert.ok(info.ok);
  assert.deepEqual(Object.keys(info.value), ['version', 'listenerRunning', 'listenerError', 'platform', 'lastError']);
  assert.equal(info.value.version, '0.1.0');
  assert.equal(info.value.platform, 'linux');
  assert.deepEqual((await wisp.invoke('get_settings', {})).value, TEST_SETTINGS);
  const status = await eventually('the microphone', async () => {
    const s = await wisp.invoke('get_mic_status', {});
    return s.value.activeName === 'Test-Microphone' && s;
  });
  assert.deepEqual(Object.keys(status.value), ['preference', 'activeName', 'usingFallback', 'message', 'devices']);
  const level = await wisp.invoke('mic_level', {});
  assert.equal(typeof level.value, 'number');
  for (const [command, args, refusal] of [
    ['set_api_key', {}, /^set_api_key: missing argument `key`/],
    ['set_api_key', { key: 42 }, /^set_api_key: `key` should be a string, not a number/],
    ['delete_history_entry', { id: null }, /^delete_history_entry: `id` should be a string/],
    ['set_hotkey_capture', { paused: 'yes' }, /^set_hotkey_capture: `paused` should be true or false/],
    ['save_settings', { settings: [] }, /^save_settings: `settings` should be an object/],
    ['smoke_finished', { detail: null }, /^smoke_finished: missing argument `ok`/],
    ['copy_text', { text: ['a'] }, /^copy_text: `text` should be a string/],
    ['no_such_command', {}, /^unknown command `no_such_command`/],
  ]) {
    const answer = await wisp.invoke(command, args);
    assert.equal(answer.ok, false, command);
    assert.match(answer.error, refusal);
  }
  // Refused before running: nothing was stored.
  assert.equal((await wisp.invoke('api_key_status', {})).value.configured, false);
  // Both windows get the same events: the overlay page answers commands too.
  assert.ok((await wisp.invoke('get_history', {}, wisp.overlay)).ok);
});

test('a save through the page changes settings.json, the hotkey at once and launch at sign-in', async () => {
  const file = join(config, 'settings.json');
  const autostart = join(process.env.XDG_CONFIG_HOME || join(process.env.HOME, '.config'), 'autostart', 'com.wisp.dictation.desktop');
  const changed = { ...TEST_SETTINGS, hotkey: { ctrl: true, alt: true, shift: false, win: false, key: 'j' }, launchAtStartup: true, language: 'EN' };
  assert.deepEqual(await wisp.invoke('save_settings', { settings: changed }), { ok: true, value: null });
  const saved = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual(saved, { ...changed, language: 'en' });
  assert.deepEqual((await wisp.invoke('get_settings', {})).value, saved);
  assert.match(readFileSync(autostart, 'utf8'), new RegExp(`^Exec="${WISP}"$`, 'm'));

  // The new chord starts a take, without a restart.
  editor.focus();
  await recordStates();
  await sleep(500);
  keys('press', 'Control_L', 'Alt_L', 'j');
  await waitForPhase('recording');
  // Held past a tap.
  await sleep(800);
  keys('release', 'j', 'Alt_L', 'Control_L');
  await waitForPhase('transcribing');
  await eventually('idle', async () => (await phases()).at(-1) === 'idle');

  // A refused save leaves the file and the running settings as they were.
  const before = readFileSync(file);
  const refused = await wisp.invoke('save_settings', { settings: { ...saved, model: 'whisper-tiny' } });
  assert.deepEqual(refused, { ok: false, error: 'Choose Whisper Large v3 Turbo or Whisper Large v3.' });
  assert.deepEqual(readFileSync(file), before);
  assert.deepEqual((await wisp.invoke('get_settings', {})).value, saved);

  assert.deepEqual(await wisp.invoke('save_settings', { settings: TEST_SETTINGS }), { ok: true, value: null });
  assert.equal(existsSync(autostart), false);
});

test('the key set through the page lands in the Secret Service and never in the log or a file', async () => {
  const key = 'gsk_' + [...Array(48)].map(() => Math.floor(Math.random() * 16).toString(16)).join('');
  const stored = await wisp.invoke('set_api_key', { key });
  assert.deepEqual(stored.value, { configured: true, hint: '····' + key.slice(-4), error: null, builtin: false });
  const status = JSON.parse(execFileSync(CLI, ['key', 'status'], { env: { ...process.env, MURMURA_CONFIG_DIR: config } }).toString());
  assert.equal(status.configured, true);
  assert.equal(status.hint, '····' + key.slice(-4));

  const roots = [config, process.env.HOME, process.env.WISP_TEST_X_DIR, process.env.WISP_TEST_PULSE_DIR].filter(Boolean);
  const found = [];
  const walk = (path) => {
    let info;
    try {
      info = statSync(path);
    } catch {
      return;
    }
    if (info.isDirectory()) {
      for (const name of readdirSync(path)) walk(join(path, name));
    } else if (info.isFile() && info.size < 50e6) {
      if (readFileSync(path).includes(key)) found.push(path);
    }
  };
  roots.forEach(walk);
  assert.deepEqual(found, []);
  assert.ok(!wisp.stderr.includes(key));
});

test('the overlay never takes the focus and lets clicks through to the window beneath', async () => {
  // The settings window lies under the overlay's place; our editor has the focus.
  const id = await eventually('the settings window', settingsWindowId);
  await wisp.settings.evaluate(() => {
    window.__clicks = [];
    document.addEventListener('mousedown', (e) => window.__clicks.push([e.screenX, e.screenY]), true);
  });
  xdotool('windowmove', id, '400', '300');
  editor.focus();
  const editorId = activeWindow();
  await recordStates();
  assert.ok((await wisp.invoke('toggle_test_recording', {})).ok);
  await waitForPhase('recording');
  await eventually('the overlay shown', async () => (await visibility(wisp.overlay)) === 'visible');
  await sleep(300);
  assert.equal(activeWindow(), editorId, 'the editor keeps the focus');
  const box = await wisp.overlay.evaluate(() => ({ x: window.screenX, y: window.screenY, w: window.innerWidth, h: window.innerHeight }));
  const x = box.x + Math.floor(box.w / 2);
  const y = box.y + Math.floor(box.h / 2);
  screenshot('overlay-click-through');
  xdotool('mousemove', String(x), String(y));
  xdotool('click', '1');
  const clicks = await eventually('the click beneath', () => wisp.settings.evaluate(() => window.__clicks.length && window.__clicks));
  assert.deepEqual(clicks[0], [x, y]);
  editor.focus();
  assert.ok((await wisp.invoke('toggle_test_recording', {})).ok);
  await eventually('idle', async () => (await phases()).at(-1) === 'idle', 40000);
});

test('a whole take: hold the hotkey, speak, release; the text lands, the clipboard stays', async () => {
  editor.focus();
  setClipboard('kept on the clipboard');
  await eventually('the clipboard', () => clipboard() === 'kept on the clipboard');
  const before = (editor.text().match(SENTENCE) || []).length;
  await recordStates();
  keys('press', 'Control_L', 'Super_L');
  await waitForPhase('recording');
  speak('Hello from the shell test, this is a whole take.');
  await sleep(1500);
  screenshot('overlay-recording');
  await sleep(1500);
  keys('release', 'Super_L', 'Control_L');
  const sentences = await eventually('the text in the editor', () => {
    const all = editor.text().match(SENTENCE) || [];
    return all.length > before && all;
  });
  const text = sentences.at(-1);
  await eventually('idle', async () => (await phases()).at(-1) === 'idle');
  const seen = await phases();
  const order = ['recording', 'transcribing', 'done', 'idle'].map((p) => seen.indexOf(p));
  assert.deepEqual([...order].sort((a, b) => a - b), order, `phases in order: ${seen}`);
  assert.ok(order.every((i) => i >= 0), `phases: ${seen}`);
  await eventually('the overlay hidden', async () => (await visibility(wisp.overlay)) === 'hidden');
  assert.equal(clipboard(), 'kept on the clipboard');
  const history = (await wisp.invoke('get_history', {})).value;
  assert.equal(history[0].text, text);
  assert.match(wisp.log(), / info stages held=\d+ /);

  // Paste-again puts the same text in a second time.
  keys('press', 'Control_L', 'Alt_L', 'p');
  keys('release', 'p', 'Alt_L', 'Control_L');
  await eventually('the text pasted again', () => editor.text().split(text).length - 1 === 2 || editor.text().endsWith(text + text));
});

test('closing the settings window hides it; a second start, the tray click and menu bring it back; Quit exits 0 mid-take', async () => {
  await closeSettingsWindow();
  assert.equal(wisp.exited, null);

  const second = spawn(WISP, [], { env: { ...process.env, MURMURA_CONFIG_DIR: config }, stdio: 'ignore' });
  const code = await new Promise((r) => second.on('exit', r));
  assert.equal(code, 0);
  await eventually('the settings window back', async () => (await visibility(wisp.settings)) === 'visible');
  assert.deepEqual(wispProcesses(), [String(wisp.child.pid)]);

  await closeSettingsWindow();
  const icon = await eventually('the tray icon', trayIcon);
  xdotool('mousemove', String(icon.x), String(icon.y));
  xdotool('click', '1');
  await eventually('opened by a left click', async () => (await visibility(wisp.settings)) === 'visible');

  await closeSettingsWindow();
  xdotool('mousemove', String(icon.x), String(icon.y));
  xdotool('click', '3');
  await sleep(500);
  screenshot('tray-menu');
  xdotool('key', 'Down', 'Return');
  await eventually('opened from the menu', async () => (await visibility(wisp.settings)) === 'visible');
  screenshot('settings-window');

  // Quit with a take in flight ends at once, with exit code 0.
  await recordStates();
  assert.ok((await wisp.invoke('toggle_test_recording', {})).ok);
  await waitForPhase('recording');
  xdotool('mousemove', String(icon.x), String(icon.y));
  xdotool('click', '3');
  await sleep(500);
  xdotool('key', 'Down', 'Down', 'Return');
  const exited = await wisp.exit;
  assert.deepEqual(exited, { code: 0, signal: null });
});

test('with a key it starts silently in the tray; a take killed mid-way is recovered and pasted again', async () => {
  const slow = await startLoopback({ after: (f) => cleanups.push(f) }, 8000);
  const readyLines = () => wisp.log().split('Wisp ready, hold').length;
  const before = readyLines();
  wisp = new Wisp({ config, env: { WISP_API_BASE: slow } });
  running.push(wisp);
  await wisp.start();
  await wisp.connect();
  await eventually('ready', () => readyLines() > before);
  // Drawn once off the screen after loading (so the engine rests it), but never mapped, not
  // even for a moment.
  for (const until = Date.now() + 4500; Date.now() < until; await sleep(100)) {
    assert.deepEqual(mappedWispWindows(), [], 'no settings window with a key and a tray');
  }
  assert.equal(await visibility(wisp.settings), 'hidden');

  editor.focus();
  await recordStates();
  keys('press', 'Control_L', 'Super_L');
  await waitForPhase('recording');
  speak('This take is cut short by a crash.');
  await sleep(3000);
  keys('release', 'Super_L', 'Control_L');
  await waitForPhase('transcribing');
  const spool = join(config, 'spool');
  await eventually('the piece in the spool', () => existsSync(spool) &&
    readdirSync(spool).some((take) => readdirSync(join(spool, take)).some((f) => f.endsWith('.audio'))));
  const killed = await wisp.kill();
  assert.equal(killed.signal, 'SIGKILL');

  const sentences = (editor.text().match(SENTENCE) || []).length;
  wisp = new Wisp({ config, env: { WISP_API_BASE: loopback } });
  running.push(wisp);
  await wisp.start();
  await wisp.connect();
  await wisp.waitForLog(/ info recovered take \S+ audio that hadn't been transcribed; paste-again will retry it\n/);
  editor.focus();
  keys('press', 'Control_L', 'Alt_L', 'p');
  keys('release', 'p', 'Alt_L', 'Control_L');
  await eventually('the recovered take pasted', () => (editor.text().match(SENTENCE) || []).length > sentences);
  assert.equal((await wisp.invoke('get_history', {})).value[0].text, editor.text().match(SENTENCE).at(-1));

  // The window that was drawn off the screen at start-up opens at its own size.
  const second = spawn(WISP, [], { env: { ...process.env, MURMURA_CONFIG_DIR: config }, stdio: 'ignore' });
  assert.equal(await new Promise((r) => second.on('exit', r)), 0);
  const id = await eventually('the settings window', settingsWindowId);
  assert.match(xdotool('getwindowgeometry', id), /Geometry: 1120x760/);
  assert.match(execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS']).toString(), /minimum size: 880 by 600/);
  assert.equal(await visibility(wisp.settings), 'visible');
});
