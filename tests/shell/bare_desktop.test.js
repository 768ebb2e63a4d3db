// The program on an X server without a system tray: smoke mode, and the settings window that
// opens at start-up and really closes.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { configFolder, eventually, sleep, Wisp, xdotool, screenshot } from './wisp_app.js';

const running = [];
after(async () => {
  for (const wisp of running) await wisp.stop();
});

async function smokeRun(env) {
  const config = configFolder();
  const result = join(config, 'smoke-result');
  const wisp = new Wisp({ config, env: { MURMURA_SMOKE_RESULT: result, ...env } });
  running.push(wisp);
  await wisp.start();
  let timer;
  const exited = await Promise.race([wisp.exit, new Promise((r) => { timer = setTimeout(() => r(null), 90000); })]);
  clearTimeout(timer);
  assert.ok(exited, 'the smoke run ended by itself');
  return { exited, result: existsSync(result) ? readFileSync(result, 'utf8') : null, wisp };
}

test('smoke mode loads both pages, writes "OK" with the settings and exits 0', async () => {
  const { exited, result, wisp } = await smokeRun({ MURMURA_SMOKE: '1' });
  assert.deepEqual(exited, { code: 0, signal: null }, wisp.stderr);
  assert.match(result, /^OK \{.*\}\n$/);
  assert.equal(result.split('\n').length, 2, 'one line');
  const settings = JSON.parse(result.slice(3));
  assert.equal(settings.offlineModel, 'off');
  assert.deepEqual(Object.keys(settings), ['hotkey', 'microphone', 'model', 'cleanupEnabled', 'language',
    'dictionary', 'launchAtStartup', 'historyEnabled', 'pasteHotkey', 'offlineModel', 'output', 'verbatim',
    'cleanupModel']);
});

test('smoke mode with a page that cannot load writes one "FAIL" line and exits 1', async () => {
  const empty = mkdtempSync(join(tmpdir(), 'wisp-no-ui-'));
  const { exited, result } = await smokeRun({ MURMURA_SMOKE: '1', WISP_UI_DIR: empty });
  assert.equal(exited.code, 1);
  assert.match(result, /^FAIL .*didn't load\n$/);
});

test('without a tray the settings window opens at start-up, and closing it really closes it', async () => {
  const config = configFolder();
  // "true" is not "1": this is an ordinary start.
  const wisp = new Wisp({ config, env: { MURMURA_SMOKE: 'true' } });
  running.push(wisp);
  await wisp.start();
  await wisp.connect();
  await wisp.waitForLog(/ info Wisp ready, hold Ctrl \+ Win\n/);
  assert.match(wisp.log(), / error tray: no system tray is available\n/);
  await eventually('the settings page shown', () => wisp.settings.evaluate(() => document.visibilityState === 'visible'));
  await eventually('the overlay page at rest', () => wisp.overlay.evaluate(() => document.visibilityState === 'hidden'));
  // Visible comes before the first frame is drawn.
  await wisp.settings.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await sleep(300);
  screenshot('bare-settings-window');
  // The window manager's close (Alt+F4 on the focused settings window).
  const id = await eventually('the settings window', () => xdotool('search', '--onlyvisible', '--name', '^Wisp$').split('\n')[0]);
  xdotool('windowactivate', '--sync', id);
  xdotool('key', '--clearmodifiers', 'alt+F4');
  await eventually('the settings window closed', async () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', '^Wisp$') === '';
    } catch {
      return true;  // xdotool exits 1 when it finds nothing
    }
  });
  assert.equal(wisp.exited, null, 'the program keeps running');
});
