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
  return card('dictionary', 'Dictionary',
    'One term per line. Whisper is prompted to spell them as written. Wisp also remembers capitalized names from what you dictate.',
    area);
}
