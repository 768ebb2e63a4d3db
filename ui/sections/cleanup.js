// Cleanup and style: verbatim, the cleanup pass and its model.
import { card, choice, note, toggle } from '../controls.js';

const CLEANUP_MODELS = [
  ['openai/gpt-oss-20b', 'openai/gpt-oss-20b — fast'],
  ['openai/gpt-oss-120b', 'openai/gpt-oss-120b'],
  ['qwen/qwen3.6-27b', 'qwen/qwen3.6-27b'],
];

export function cleanupCard(ctx) {
  const { state } = ctx;
  const setFlag = (key) => (on) => {
    state.settings[key] = on;
    ctx.markDirty();
  };
  const models = CLEANUP_MODELS.map(([value, text]) => ({ value, text }));
  const current = state.settings.cleanupModel;
  if (!models.some((m) => m.value === current)) models.unshift({ value: current, text: current });

  return card('cleanup', 'Cleanup and style',
    'Groq punctuates and applies spoken corrections such as “scratch that”, “new line”, and “period”. It does not add or drop what you said. Chat stays casual. Mail and documents stay formal. Code editors skip the rewrite. Verbatim pastes the transcript unchanged. If the selected model is gone, the next one in the list is tried.',
    toggle('Verbatim', 'Paste exactly what was said. Cleanup will not add, drop, or rephrase a word, including um and uh.',
      state.settings.verbatim, setFlag('verbatim')),
    toggle('Clean up with Groq', 'On for a new install. A settings file that already saved this off stays off until you turn it on.',
      state.settings.cleanupEnabled, setFlag('cleanupEnabled')),
    choice('Cleanup model', models, current, (value) => {
      state.settings.cleanupModel = value;
      ctx.markDirty();
    }).field,
    note('Used for cleanup and for Urdu or Roman Urdu that is translated into English. A removed model returns 404 and Wisp tries the next one instead of skipping cleanup.'));
}
