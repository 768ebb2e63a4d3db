// History and Privacy: the saved transcripts with copy and delete, clearing them, and
// whether new ones are kept.
import { core } from '../bridge.js';
import { el, fill } from '../dom.js';
import { button, card, note, toggle } from '../controls.js';
import { entryDuration, entryTime, errorText, hotkeyLabel, modelName } from '../format.js';

const COPIED_MS = 1200;
const SEP = ' \u00b7 ';

export function historyCards(ctx) {
  const { state } = ctx;
  const list = el('div', { class: 'history-list', 'data-role': 'history-list' });

  function draw() {
    const off = state.settings.historyEnabled === false;
    const entries = state.history;
    fill(list,
      off ? el('p', { class: 'history-off' }, 'History is off. New dictation is not saved on this PC.') : null,
      entries.length === 0
        ? el('div', { class: 'history-empty' },
          el('p', { class: 'history-empty-title' }, off ? 'No saved transcripts.' : 'Nothing dictated yet.'),
          el('p', { class: 'muted' }, `Hold ${hotkeyLabel(state.settings.hotkey)} in any app, speak, and release.`))
        : el('ul', { class: 'history-items' }, entries.map(item)));
  }

  function item(entry) {
    const meta = [entryTime(entry.createdUnixMs), entryDuration(entry.durationMs), modelName(entry.model)].join(SEP) +
      (entry.cleaned === true ? SEP + 'cleaned' : '');
    const copy = button('outline', 'Copy', async () => {
      try {
        await core.copyText(entry.text);
        copy.textContent = 'Copied';
        setTimeout(() => { copy.textContent = 'Copy'; }, COPIED_MS);
      } catch (failure) {
        copy.textContent = errorText(failure);
      }
    });
    return el('li', { class: 'history-item', 'data-id': entry.id },
      el('div', { class: 'history-body' },
        el('p', { class: 'history-text' }, entry.text),
        el('p', { class: 'history-meta' }, meta)),
      el('div', { class: 'history-actions' }, copy, button('text', 'Delete', () => remove(entry.id))));
  }

  // Deleting shows at once; a refusal puts the entry back where it was.
  async function remove(id) {
    const before = state.history;
    state.history = before.filter((e) => e.id !== id);
    draw();
    try {
      await core.deleteHistoryEntry(id);
    } catch (failure) {
      state.history = before;
      draw();
      list.prepend(el('p', { class: 'note danger', role: 'alert' }, errorText(failure)));
    }
  }

  async function clear(cardNode) {
    if (state.history.length === 0) return;
    if (!window.confirm('Clear every saved transcript on this computer?')) return;
    cardNode.querySelector(':scope > .clear-error')?.remove();
    try {
      await core.clearHistory();
      state.history = [];
      draw();
    } catch (failure) {
      cardNode.append(el('p', { class: 'note danger clear-error', role: 'alert' }, errorText(failure)));
    }
  }

  async function reload() {
    try {
      const entries = await core.getHistory();
      if (Array.isArray(entries)) state.history = entries;
      draw();
    } catch {
      // The list stays as it was.
    }
  }

  const historyCard = card('history', 'History',
    'The last 50 transcripts, newest first, stored only on this PC. History keeps the words. A take\'s audio stays only until the paste is confirmed.',
    list,
    button('outline', 'Clear history', () => clear(historyCard)));

  const privacyCard = card('privacy', 'Privacy',
    'Audio and the transcript go to Groq, using the key stored on this PC, unless Groq can\'t take the request. Then the same audio stays on this PC and whisper.cpp transcribes it. Wisp does not store audio or text on a server of its own. A take\'s audio stays in the local spool until the paste is confirmed. There is no telemetry.',
    toggle('Keep history on this PC', 'On by default. Turn this off to stop saving new transcripts. Transcripts already saved stay until you clear them.',
      state.settings.historyEnabled, (on) => {
        state.settings.historyEnabled = on;
        ctx.markDirty();
        draw();
      }),
    button('outline', 'Clear history', () => clear(privacyCard)),
    note('Clear removes every saved transcript from this computer. It does not contact Groq.'));

  draw();
  return { historyCard, privacyCard, reload };
}
