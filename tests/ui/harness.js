// One Chromium for the whole run, the page served from a loopback HTTP server, a fresh context
// per test; the stand-in host; and the screenshots folder.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveUi } from './static_server.js';

export const SCREENSHOTS = resolve(fileURLToPath(new URL('../../build/ui-screenshots', import.meta.url)));
const CHROMIUM = process.env.WISP_CHROMIUM || '/usr/bin/chromium';

let shared = null;

async function start() {
  mkdirSync(SCREENSHOTS, { recursive: true });
  const server = await serveUi();
  // Playwright starts Chromium on a new, empty profile folder of its own.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return { server, browser };
}

function session() {
  if (!shared) shared = start();
  return shared;
}

export async function stopBrowser() {
  if (!shared) return;
  const { server, browser } = await shared;
  shared = null;
  await browser.close();
  await server.close();
}

// A page in a context of its own, closed when the test `t` ends.
export async function openPage(t, { query = '', width = 1120, height = 760, host = null, smoke = false, clipboard = false } = {}) {
  const { server, browser } = await session();
  const context = await browser.newContext({ viewport: { width, height }, locale: 'en-US' });
  t.after(() => context.close());
  if (clipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url.slice(0, -1) });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  if (host) await page.addInitScript(installStandIn, { ...host, smoke });
  await page.goto(server.url + query);
  return { page, errors, requests, base: server.url };
}

export function shot(page, name, options = {}) {
  return page.screenshot({ path: join(SCREENSHOTS, `${name}.png`), ...options });
}

// Runs in the page before any page script: the stand-in desktop host. It records every call
// and answers from `answers` (command → { result } or { error }, after `delayMs` if given, or
// { pending } for no answer yet; an array is used in order, its last answer repeating).
function installStandIn({ label, answers, smoke }) {
  const calls = [];
  const listeners = {};
  const next = (command) => {
    const answer = answers[command];
    if (!Array.isArray(answer)) return answer;
    return answer.length > 1 ? answer.shift() : answer[0];
  };
  window.__WISP_HOST__ = {
    label,
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
      const answer = next(command);
      if (answer === undefined) return Promise.reject('Unknown command ' + command);
      if (answer.pending) return new Promise(() => {});
      const settle = () => {
        if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
        return JSON.parse(JSON.stringify(answer.result ?? null));
      };
      if (answer.delayMs) return new Promise((resolve) => setTimeout(resolve, answer.delayMs)).then(settle);
      return Promise.resolve().then(settle);
    },
    listen(event, handler) {
      (listeners[event] = listeners[event] || []).push(handler);
    },
  };
  window.__standIn = {
    calls,
    answers,
    emit(event, payload) {
      for (const handler of listeners[event] || []) handler(payload);
    },
  };
  if (smoke) window.__MURMURA_SMOKE__ = true;
}

export const DEFAULT_SETTINGS = {
  hotkey: { ctrl: true, alt: false, shift: false, win: true, key: null },
  microphone: null,
  model: 'whisper-large-v3-turbo',
  cleanupEnabled: true,
  language: 'auto',
  dictionary: [],
  launchAtStartup: false,
  historyEnabled: true,
  pasteHotkey: { ctrl: true, alt: false, shift: false, win: true, key: 'v' },
  offlineModel: 'base.en',
  output: 'english',
  verbatim: false,
  cleanupModel: 'openai/gpt-oss-20b',
};

// A host that answers every command the page sends; tests replace what they need.
export function standInHost({ label = 'settings', platform = 'windows', settings = {}, answers = {} } = {}) {
  return {
    label,
    answers: {
      get_settings: { result: { ...DEFAULT_SETTINGS, ...settings } },
      save_settings: { result: null },
      api_key_status: { result: { configured: false, hint: null, error: null, builtin: false } },
      set_api_key: { result: { configured: true, hint: '····wxyz', error: null, builtin: false } },
      clear_api_key: { result: null },
      open_groq_keys: { result: null },
      get_history: { result: [] },
      delete_history_entry: { result: null },
      clear_history: { result: null },
      set_hotkey_capture: { result: null },
      toggle_test_recording: { result: null },
      get_app_info: {
        result: { version: '0.1.0', listenerRunning: true, listenerError: null, platform, lastError: null },
      },
      dismiss_error: { result: null },
      get_mic_status: { result: { preference: null, activeName: 'Desk Mic', usingFallback: false, message: null, devices: [{ name: 'Desk Mic', isDefault: true }] } },
      mic_level: { result: 0.5 },
      list_microphones: { result: [{ name: 'Desk Mic', isDefault: true }] },
      copy_text: { result: null },
      smoke_finished: { result: null },
      ...answers,
    },
  };
}

export const callsOf = (page, command) =>
  page.evaluate((c) => window.__standIn.calls.filter((x) => x.command === c), command);
export const commandsSent = (page) => page.evaluate(() => window.__standIn.calls.map((x) => x.command));
export const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__standIn.emit(e, p), [event, payload]);
