// Formatting and rule helpers of the page: pure functions of their inputs, so the browser
// tests can also call them directly.

export const DEFAULT_HOTKEY = Object.freeze({ ctrl: true, alt: false, shift: false, win: true, key: null });
export const DEFAULT_PASTE_HOTKEY = Object.freeze({ ctrl: true, alt: false, shift: false, win: true, key: 'v' });
export const DEFAULT_CLEANUP_MODEL = 'openai/gpt-oss-20b';

const NAMED_KEY_LABELS = {
  up: 'Up', tab: 'Tab', end: 'End', esc: 'Esc', home: 'Home', left: 'Left', down: 'Down',
  space: 'Space', enter: 'Enter', right: 'Right', delete: 'Delete', insert: 'Insert',
  pageup: 'Page Up', pagedown: 'Page Down', backspace: 'Backspace',
};

// The same label the core shows in the tray: "Ctrl + Win", "Ctrl + Alt + Page Down", "Not set".
export function hotkeyLabel(hotkey) {
  const h = hotkey || {};
  const parts = [];
  if (h.ctrl) parts.push('Ctrl');
  if (h.alt) parts.push('Alt');
  if (h.shift) parts.push('Shift');
  if (h.win) parts.push('Win');
  if (typeof h.key === 'string') parts.push(keyLabel(h.key));
  return parts.length ? parts.join(' + ') : 'Not set';
}

function keyLabel(key) {
  if ([...key].length === 1) return key.replace(/[a-z]/, (c) => c.toUpperCase());
  if (Object.prototype.hasOwnProperty.call(NAMED_KEY_LABELS, key)) return NAMED_KEY_LABELS[key];
  if (/^f[0-9]+$/.test(key)) return 'F' + key.slice(1);
  return key;
}

export function sameHotkey(a, b) {
  return !!a && !!b && !!a.ctrl === !!b.ctrl && !!a.alt === !!b.alt && !!a.shift === !!b.shift &&
    !!a.win === !!b.win && (a.key ?? null) === (b.key ?? null);
}

const MODEL_NAMES = {
  'whisper-large-v3-turbo': 'Whisper Large v3 Turbo',
  'whisper-large-v3': 'Whisper Large v3',
};

export function modelName(id) {
  return Object.prototype.hasOwnProperty.call(MODEL_NAMES, id) ? MODEL_NAMES[id] : String(id ?? '');
}

// round(ms / 100) / 10 with one decimal, never below 0.1 s: 40 → "0.1s", 3149 → "3.1s".
export function entryDuration(ms) {
  const tenths = Math.max(1, Math.round((Number(ms) || 0) / 100));
  return (tenths / 10).toFixed(1) + 's';
}

// Local time in the user's locale: "14:05" today, "Mar 3, 14:05" on other days.
export function entryTime(unixMs, now = new Date(), locale = undefined) {
  const when = new Date(unixMs);
  const sameDay = when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() &&
    when.getDate() === now.getDate();
  const time = { hour: 'numeric', minute: '2-digit' };
  const options = sameDay ? time : { month: 'short', day: 'numeric', ...time };
  return new Intl.DateTimeFormat(locale, options).format(when);
}

// The text of a failed command: the core's commands reject with a plain sentence.
export function errorText(failure) {
  if (failure && typeof failure === 'object' && typeof failure.message === 'string' && failure.message.trim()) {
    return failure.message.trim();
  }
  if (typeof failure === 'string' && failure.trim()) return failure.trim();
  return 'Something went wrong.';
}

// Blank text becomes null, any other text is trimmed.
export function trimmedOrNull(text) {
  if (typeof text !== 'string') return null;
  const t = text.trim();
  return t ? t : null;
}

// The settings record as the page edits it; keys not named here are kept as received.
export function tidySettings(raw) {
  const s = { ...raw };
  s.historyEnabled = raw.historyEnabled !== false;
  s.offlineModel = typeof raw.offlineModel === 'string' && raw.offlineModel !== '' ? raw.offlineModel : 'base.en';
  s.pasteHotkey = raw.pasteHotkey ? raw.pasteHotkey : { ...DEFAULT_PASTE_HOTKEY };
  s.output = raw.output === 'same' ? 'same' : 'english';
  s.verbatim = raw.verbatim === true;
  s.cleanupModel = (typeof raw.cleanupModel === 'string' ? raw.cleanupModel.trim() : '') || DEFAULT_CLEANUP_MODEL;
  return s;
}

// Microphone names match after trimming, lower-casing and folding runs of white space.
export function micKey(name) {
  return String(name ?? '').trim().toLowerCase().replace(/\s+/g, ' ');
}

export function findMic(mics, name) {
  const wanted = micKey(name);
  return mics.find((m) => micKey(m.name) === wanted) || null;
}

export function defaultMic(mics) {
  return mics.find((m) => m.isDefault) || mics[0] || null;
}

// The Mic pill's value and the microphone note for one preference and device list.
// `followsSystem` is the platform's wording for "This follows Windows …".
export function micSituation(preference, mics, followsSystem) {
  const fallback = defaultMic(mics);
  if (!preference) {
    if (fallback) return { value: fallback.name, note: `In use: ${fallback.name} (system default). ${followsSystem}` };
    return { value: 'No microphone', note: 'No microphone is connected. Plug one in and Wisp will use it automatically.' };
  }
  const chosen = findMic(mics, preference);
  if (chosen) {
    return { value: chosen.name, note: `In use: ${chosen.name}. If you unplug it, Wisp uses the system default and switches back when it returns.` };
  }
  if (fallback) return { value: fallback.name, note: `${preference} isn't connected. Using ${fallback.name} until it's back.` };
  return { value: 'Unavailable', note: `${preference} isn't connected, and no other microphone is available.` };
}

// The options of the microphone choice and the value to select.
export function micOptions(preference, mics) {
  const options = [{ value: '', text: 'System default (auto)' }];
  for (const m of mics) options.push({ value: m.name, text: m.isDefault ? `${m.name} (system default)` : m.name });
  const chosen = preference ? findMic(mics, preference) : null;
  if (preference && !chosen) options.push({ value: preference, text: `${preference} (not connected)` });
  const selected = chosen ? chosen.name : (preference || '');
  return { options, selected };
}

export const KEY_CONSOLE_HOST = 'console.groq.com';
export const KEY_PREFIX = 'gsk_';

export function keyNote(status) {
  if (status && status.error) return status.error;
  if (status && status.configured) {
    return `Key ${status.hint} is in the OS credential store. A key saved by Murmura is copied forward.`;
  }
  return `Paste a key from ${KEY_CONSOLE_HOST}. Nothing is sent until you dictate.`;
}

export function keyPill(status) {
  if (status && status.configured) return { value: status.hint || 'Saved', tone: 'good' };
  return { value: 'Not set', tone: 'warn' };
}

// The dictionary text area's lines as entries: trimmed, blanks dropped.
export function dictionaryEntries(text) {
  return text.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '');
}

export const PHASE_LABELS = {
  arming: 'Listening', recording: 'Listening', transcribing: 'Transcribing', inserting: 'Inserting',
  done: 'Inserted', typed: 'Typed',
};

export function livePhaseLabel(phase) {
  if (phase === 'error') return 'Dictation failed';
  return PHASE_LABELS[phase] || 'Wisp';
}

export function overlayPhaseLabel(phase) {
  if (phase === 'error') return 'Not inserted';
  return PHASE_LABELS[phase] || 'Ready';
}

// Recording time as m:ss; minutes are not padded: 4200 → "0:04", 600000 → "10:00".
export function recordingTime(elapsedMs) {
  const s = Math.floor(Math.max(0, Number(elapsedMs) || 0) / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export const BAR_WEIGHTS = [0.4, 0.62, 0.85, 1, 0.78, 0.55, 0.36];

// Bar heights in pixels for a level; Math.round rounds halves up, as the meter wants.
export function barHeights(level) {
  const l = Math.min(1, Math.max(0, Number(level) || 0));
  return BAR_WEIGHTS.map((w) => 3 + Math.round(l * w * 18));
}

const NAMED_CAPTURE_KEYS = {
  Tab: 'tab', Enter: 'enter', Backspace: 'backspace', Delete: 'delete', Insert: 'insert', Home: 'home',
  End: 'end', PageUp: 'pageup', PageDown: 'pagedown', ArrowLeft: 'left', ArrowRight: 'right',
  ArrowUp: 'up', ArrowDown: 'down',
};

// The hotkey key name for a key press, from its physical position (`code`) where that decides,
// so a chord means the same key whatever the keyboard layout; null when it can't be a trigger.
export function captureKeyName(code, key) {
  if (code === 'Space') return 'space';
  if (/^F[0-9]{1,2}$/.test(key)) return key.toLowerCase();
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].toLowerCase();
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (Object.prototype.hasOwnProperty.call(NAMED_CAPTURE_KEYS, key)) return NAMED_CAPTURE_KEYS[key];
  return null;
}

export const MODIFIER_KEYS = ['Control', 'Alt', 'Shift', 'Meta'];
