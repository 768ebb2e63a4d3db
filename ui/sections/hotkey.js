// Hotkey: the push-to-talk chord (presets, reset, capture), the test recording and the
// paste-again hotkey.
import { core } from '../bridge.js';
import { el } from '../dom.js';
import { button, card, note, row, setNote } from '../controls.js';
import { captureKeyName, DEFAULT_HOTKEY, hotkeyLabel, MODIFIER_KEYS } from '../format.js';

const PRESETS = [
  ['Ctrl + Win', { ctrl: true, alt: false, shift: false, win: true, key: null }],
  ['Ctrl + Space', { ctrl: true, alt: false, shift: false, win: false, key: 'space' }],
  ['Ctrl + Alt', { ctrl: true, alt: true, shift: false, win: false, key: null }],
  ['Alt + Space', { ctrl: false, alt: true, shift: false, win: false, key: 'space' }],
];

const PASTE_PRESETS = [
  ['Ctrl + Win + V', { ctrl: true, alt: false, shift: false, win: true, key: 'v' }],
  ['Ctrl + Alt + V', { ctrl: true, alt: true, shift: false, win: false, key: 'v' }],
  ['Alt + V', { ctrl: false, alt: true, shift: false, win: false, key: 'v' }],
];

const CAPTURE_PROMPT = 'Modifiers plus a key, or two modifiers such as Ctrl + Win.';
const CAPTURED = 'Saved locally. Click Save settings to keep it.';
const CANCELLED = 'Click Change, then press the chord. Escape cancels.';
const NO_TRIGGER = "That key can't be used as the trigger.";
const NO_MODIFIER = 'Add at least one modifier, for example Ctrl + Space.';

function modifiersOf(event, released = null) {
  return {
    ctrl: event.ctrlKey || released === 'Control',
    alt: event.altKey || released === 'Alt',
    shift: event.shiftKey || released === 'Shift',
    win: event.metaKey || released === 'Meta',
  };
}

const countModifiers = (m) => [m.ctrl, m.alt, m.shift, m.win].filter(Boolean).length;

export function hotkeyCard(ctx) {
  const { state, texts } = ctx;
  const chip = el('span', { class: 'key-chip', 'data-role': 'hotkey-chip' });
  const pasteChip = el('span', { class: 'key-chip', 'data-role': 'paste-chip' });
  const hotkeyNote = note(texts.hotkeyNote, { 'data-role': 'hotkey-note' });
  const change = button('outline', 'Change', startCapture);
  const testButton = button('outline', 'Record a test', () => {
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    core.toggleTestRecording().catch(() => {});
  });

  function chooseHotkey(hotkey) {
    state.settings.hotkey = { ...hotkey };
    chip.textContent = hotkeyLabel(state.settings.hotkey);
    ctx.markDirty();
    ctx.refreshPills();
  }

  function choosePasteHotkey(hotkey) {
    state.settings.pasteHotkey = { ...hotkey };
    pasteChip.textContent = hotkeyLabel(state.settings.pasteHotkey);
    ctx.markDirty();
  }

  // Capture: the listener is paused meanwhile, so the chord being pressed doesn't dictate.
  function startCapture() {
    if (state.capturing) return;
    state.capturing = true;
    change.disabled = true;
    chip.textContent = 'Press a chord…';
    setNote(hotkeyNote, CAPTURE_PROMPT);
    core.setHotkeyCapture(true).catch(() => {});
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
  }

  function endCapture(outcome) {
    window.removeEventListener('keydown', onKeyDown, true);
    window.removeEventListener('keyup', onKeyUp, true);
    state.capturing = false;
    change.disabled = false;
    core.setHotkeyCapture(false).catch(() => {});
    if (outcome.chord) {
      state.settings.hotkey = outcome.chord;
      ctx.markDirty();
      ctx.refreshPills();
      setNote(hotkeyNote, CAPTURED);
    } else if (outcome.error) {
      setNote(hotkeyNote, outcome.error, true);
    } else {
      setNote(hotkeyNote, CANCELLED);
    }
    chip.textContent = hotkeyLabel(state.settings.hotkey);
  }

  function onKeyDown(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.key === 'Escape') return endCapture({});
    if (event.repeat || MODIFIER_KEYS.includes(event.key)) return;
    const name = captureKeyName(event.code, event.key);
    if (!name) return endCapture({ error: NO_TRIGGER });
    const modifiers = modifiersOf(event);
    if (countModifiers(modifiers) === 0) return endCapture({ error: NO_MODIFIER });
    endCapture({ chord: { ...modifiers, key: name } });
  }

  // Letting go of one of two held modifiers captures the modifier-only chord.
  function onKeyUp(event) {
    if (!MODIFIER_KEYS.includes(event.key)) return;
    event.preventDefault();
    const modifiers = modifiersOf(event, event.key);
    if (countModifiers(modifiers) >= 2) endCapture({ chord: { ...modifiers, key: null } });
  }

  function setTestButton(phase) {
    testButton.textContent = phase === 'recording' ? 'Stop test' : 'Record a test';
    testButton.disabled = phase === 'transcribing' || phase === 'inserting';
  }

  chip.textContent = hotkeyLabel(state.settings.hotkey);
  pasteChip.textContent = hotkeyLabel(state.settings.pasteHotkey);

  const node = card('hotkey', 'Push to talk',
    'Hold the chord to record. Release it to transcribe and paste. Double-tap to leave the mic open, then tap once to stop. The default is Ctrl + Win.',
    row(chip, change, button('text', 'Reset', () => chooseHotkey(DEFAULT_HOTKEY))),
    row(PRESETS.map(([label, hotkey]) => button('text', label, () => chooseHotkey(hotkey), { 'data-preset': label }))),
    hotkeyNote,
    row(testButton),
    note('Record a test uses the selected microphone and pastes into whichever app is focused when you stop. The first press starts listening.'),
    el('div', { class: 'subsection' },
      el('p', { class: 'field-label' }, 'Paste the last take again'),
      row(pasteChip, PASTE_PRESETS.map(([label, hotkey]) => button('text', label, () => choosePasteHotkey(hotkey), { 'data-preset': label })))),
    note('Press this when a take didn\'t land, or after Wisp starts again. The audio stays on this PC until a paste is confirmed.'));
  return { card: node, setTestButton };
}
