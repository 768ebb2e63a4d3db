// The browser preview: answers the page's commands when no desktop host is present, with
// sample data and a simulated take, so the page can be looked at and tested in any browser.
import { publishPreviewState } from './bridge.js';
import { DEFAULT_CLEANUP_MODEL, DEFAULT_HOTKEY, DEFAULT_PASTE_HOTKEY } from './format.js';

const query = new URLSearchParams(window.location.search);
const queryText = (name) => {
  const value = query.get(name);
  return value && value.trim() ? value : null;
};

const SAMPLE_MICS = [
  { name: 'Microphone Array', isDefault: true },
  { name: 'USB Headset Microphone', isDefault: false },
];
const KEYS_PAGE = 'https://console.groq.com/keys';
const MINUTE = 60 * 1000;

const preview = {
  settings: {
    hotkey: { ...DEFAULT_HOTKEY },
    microphone: queryText('mic'),
    model: 'whisper-large-v3-turbo',
    cleanupEnabled: true,
    language: 'auto',
    dictionary: ['Wisp', 'Groq'],
    launchAtStartup: false,
    historyEnabled: true,
    pasteHotkey: { ...DEFAULT_PASTE_HOTKEY },
    offlineModel: 'base.en',
    output: 'english',
    verbatim: false,
    cleanupModel: DEFAULT_CLEANUP_MODEL,
  },
  key: null,
  history: [
    {
      id: 'sample-1', text: 'Can we move the design review to Thursday afternoon? I still need the final numbers from Priya.',
      createdUnixMs: Date.now() - 42 * MINUTE, model: 'whisper-large-v3-turbo', cleaned: false, durationMs: 3100,
    },
    {
      id: 'sample-2', text: 'Dear team, the release notes are ready for review. Please send corrections by end of day.',
      createdUnixMs: Date.now() - 5 * 60 * MINUTE, model: 'whisper-large-v3', cleaned: true, durationMs: 4800,
    },
  ],
  appInfoCalls: 0,
  take: null,
};

const copy = (value) => JSON.parse(JSON.stringify(value));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function keyStatus() {
  if (!preview.key) return { configured: false, hint: null, error: null, builtin: false };
  return { configured: true, hint: '····' + preview.key.slice(-4), error: null, builtin: false };
}

function appInfo() {
  preview.appInfoCalls += 1;
  const late = query.get('listener') === 'late';
  const running = late && preview.appInfoCalls >= 8;
  return {
    version: '0.1.0',
    listenerRunning: running,
    listenerError: late ? null : 'Global hook preview is Windows-only in this browser session.',
    platform: 'linux',
    lastError: queryText('error'),
  };
}

function micStatus() {
  const preference = preview.settings.microphone;
  return {
    preference,
    activeName: preference || 'Microphone Array',
    usingFallback: !!preference && !SAMPLE_MICS.some((m) => m.name === preference),
    message: null,
    devices: copy(SAMPLE_MICS),
  };
}

function state(phase, elapsedMs, level, message = null, engine = null) {
  return { phase, message, elapsedMs, level, engine };
}

// One press starts listening, the next ends the take: it is transcribed, saved and "inserted".
async function toggleTake() {
  if (!preview.take) {
    const started = Date.now();
    publishPreviewState(state('recording', 0, 0.35));
    preview.take = setInterval(() => {
      publishPreviewState(state('recording', Date.now() - started, 0.25 + Math.random() * 0.75));
    }, 80);
    return;
  }
  clearInterval(preview.take);
  preview.take = null;
  publishPreviewState(state('transcribing', 1800, 0));
  await sleep(700);
  const entry = {
    id: 'demo-' + Date.now(),
    text: 'This is a preview transcript. On Windows it would be pasted at the cursor.',
    createdUnixMs: Date.now(),
    model: preview.settings.model,
    cleaned: preview.settings.cleanupEnabled,
    durationMs: 1800,
  };
  if (preview.settings.historyEnabled) preview.history = [entry, ...preview.history].slice(0, 50);
  publishPreviewState(state('done', 1800, 0, 'Inserted', 'Groq'));
  window.dispatchEvent(new Event('wisp-history'));
  await sleep(900);
  publishPreviewState(state('idle', 0, 0));
}

const COMMANDS = {
  get_settings: () => copy(preview.settings),
  save_settings: ({ settings }) => { preview.settings = copy(settings); return null; },
  api_key_status: () => keyStatus(),
  set_api_key: ({ key }) => {
    const trimmed = String(key ?? '').trim();
    if (trimmed.length < 20 || /\s/.test(trimmed)) throw "That doesn't look like a Groq API key.";
    preview.key = trimmed;
    return keyStatus();
  },
  clear_api_key: () => { preview.key = null; return null; },
  list_microphones: () => copy(SAMPLE_MICS),
  get_mic_status: () => micStatus(),
  get_history: () => copy(preview.history),
  delete_history_entry: ({ id }) => { preview.history = preview.history.filter((e) => e.id !== id); return null; },
  clear_history: () => { preview.history = []; return null; },
  set_hotkey_capture: () => null,
  dismiss_error: () => null,
  toggle_test_recording: () => { toggleTake(); return null; },
  get_app_info: () => appInfo(),
  mic_level: () => 0.12 + 0.5 * Math.abs(Math.sin(Date.now() / 260)),
  copy_text: async ({ text }) => { await navigator.clipboard.writeText(text); return null; },
  open_groq_keys: () => { window.open(KEYS_PAGE, '_blank', 'noopener'); return null; },
};

export async function mockInvoke(command, args = {}) {
  await sleep(command === 'get_settings' ? 180 : 40);
  const answer = COMMANDS[command];
  if (!answer) throw 'Unknown command ' + command;
  return answer(args || {});
}
