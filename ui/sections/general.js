// General: the API key and launch at sign-in.
import { core } from '../bridge.js';
import { el } from '../dom.js';
import { button, card, note, row, setNote, toggle } from '../controls.js';
import { errorText, KEY_PREFIX, keyNote } from '../format.js';

export function generalCard(ctx) {
  const { state, texts } = ctx;
  const keyNoteNode = note('', { 'data-role': 'key-note' });
  const keyField = el('input', {
    type: 'password', autocomplete: 'off', spellcheck: 'false', 'aria-label': 'Groq API key', class: 'input',
  });
  const saveKey = button('primary', 'Save key', storeKey);
  const remove = button('outline', 'Remove', removeKey);

  function refreshKeyControls() {
    const status = state.keyStatus || {};
    setNote(keyNoteNode, keyNote(status), !!status.error);
    keyField.placeholder = status.configured
      ? `Saved ${status.hint}. Paste a new key to replace it.`
      : `${KEY_PREFIX}…`;
    remove.disabled = !status.configured;
    ctx.refreshPills();
  }

  async function storeKey() {
    saveKey.disabled = true;
    try {
      state.keyStatus = await core.setApiKey(keyField.value);
      keyField.value = '';
      refreshKeyControls();
    } catch (failure) {
      setNote(keyNoteNode, errorText(failure), true);
    } finally {
      saveKey.disabled = false;
    }
  }

  async function removeKey() {
    try {
      await core.clearApiKey();
      state.keyStatus = await core.apiKeyStatus();
      keyField.value = '';
      refreshKeyControls();
    } catch (failure) {
      setNote(keyNoteNode, errorText(failure), true);
    }
  }

  async function openConsole() {
    try {
      await core.openGroqKeys();
    } catch (failure) {
      setNote(keyNoteNode, errorText(failure), true);
    }
  }

  const node = card('general', 'Account', texts.accountIntro,
    keyNoteNode,
    el('label', { class: 'field' }, el('span', { class: 'field-label' }, 'Groq API key'), keyField),
    row(saveKey, remove, button('text', 'Open Groq console', openConsole)),
    toggle('Launch at startup', texts.launchAtStartup, state.settings.launchAtStartup, (on) => {
      state.settings.launchAtStartup = on;
      ctx.markDirty();
    }));
  refreshKeyControls();
  return { card: node, keyField, refreshKeyControls };
}
