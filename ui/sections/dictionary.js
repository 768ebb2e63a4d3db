// Dictionary: one term per line.
import { el } from '../dom.js';
import { card } from '../controls.js';
import { dictionaryEntries } from '../format.js';

export function dictionaryCard(ctx) {
  const { state } = ctx;
  const entries = Array.isArray(state.settings.dictionary) ? state.settings.dictionary : [];
  const area = el('textarea', {
    rows: 8, spellcheck: 'false', class: 'input', 'aria-label': 'Custom dictionary',
    oninput: (e) => {
      state.settings.dictionary = dictionaryEntries(e.target.value);
      ctx.markDirty();
    },
  });
  area.value = entries.join('\n');
  // Terms learned from takes arrive with the record read after a save. They are shown, so that
  // the next edit of this list keeps them instead of removing terms the user never saw.
  function refresh() {
    const latest = Array.isArray(state.settings.dictionary) ? state.settings.dictionary : [];
    if (latest.join('\n') !== dictionaryEntries(area.value).join('\n')) area.value = latest.join('\n');
  }
  const node = card('dictionary', 'Dictionary',
    'One term per line. Whisper is prompted to spell them as written. Wisp also remembers capitalized names from what you dictate.',
    area);
  return { card: node, refresh };
}
