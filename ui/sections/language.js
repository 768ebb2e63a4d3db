// Language and accuracy: the speech model, the language, the output language and the
// on-device model.
import { el } from '../dom.js';
import { card, choice, note } from '../controls.js';

export const LANGUAGES = [
  ['auto', 'Auto-detect'], ['en', 'English'], ['es', 'Spanish'], ['fr', 'French'], ['de', 'German'],
  ['pt', 'Portuguese'], ['it', 'Italian'], ['nl', 'Dutch'], ['pl', 'Polish'], ['sv', 'Swedish'],
  ['da', 'Danish'], ['fi', 'Finnish'], ['no', 'Norwegian'], ['cs', 'Czech'], ['tr', 'Turkish'],
  ['ru', 'Russian'], ['uk', 'Ukrainian'], ['ar', 'Arabic'], ['he', 'Hebrew'], ['hi', 'Hindi'],
  ['ja', 'Japanese'], ['ko', 'Korean'], ['zh', 'Chinese'], ['id', 'Indonesian'], ['vi', 'Vietnamese'],
  ['th', 'Thai'], ['ur', 'Urdu'],
];

const MODELS = [
  ['whisper-large-v3-turbo', 'Whisper Large v3 Turbo', 'Faster, and the default. Best when you want the paste to feel immediate.'],
  ['whisper-large-v3', 'Whisper Large v3', 'Slower, a bit more accurate on names and noisy audio.'],
];

export function languageCard(ctx) {
  const { state } = ctx;
  const set = (key) => (value) => {
    state.settings[key] = value;
    ctx.markDirty();
  };

  // The selected card is marked by class: Chromium 102 has no :has().
  const markSelected = () => {
    for (const c of modelCards) c.classList.toggle('selected', c.dataset.value === state.settings.model);
  };
  const modelCards = MODELS.map(([value, title, text]) =>
    el('label', { class: 'option-card', 'data-value': value },
      el('input', {
        type: 'radio', name: 'model', value, checked: state.settings.model === value,
        onchange: (e) => {
          if (!e.target.checked) return;
          set('model')(value);
          markSelected();
        },
      }),
      el('span', { class: 'option-text' }, el('strong', {}, title), el('span', { class: 'muted' }, text))));
  markSelected();

  const languages = LANGUAGES.map(([value, text]) => ({ value, text }));
  const current = state.settings.language;
  if (!LANGUAGES.some(([value]) => value === current)) languages.push({ value: current, text: current });

  const output = state.settings.output === 'same' ? 'same' : 'english';
  const offline = ['small.en', 'off'].includes(state.settings.offlineModel) ? state.settings.offlineModel : 'base.en';

  return card('language', 'Language and accuracy',
    'Whisper runs on Groq at temperature 0. A low-confidence or empty result is tried once more without the prompt. The dictionary and your two most recent transcripts seed that prompt.',
    el('div', { class: 'option-cards', role: 'radiogroup', 'aria-label': 'Model' }, modelCards),
    choice('Language', languages, current, set('language')).field,
    choice('Output', [
      { value: 'english', text: 'English (translate)' },
      { value: 'same', text: 'Same as spoken' },
    ], output, set('output')).field,
    note('English (translate) is the default. Urdu, Roman Urdu, and any other language come back in English. Same as spoken leaves the transcript in the language you used.'),
    choice('On-device model', [
      { value: 'base.en', text: 'base.en — smaller English model' },
      { value: 'small.en', text: 'small.en — larger English model' },
      { value: 'off', text: 'Off — Groq only' },
    ], offline, set('offlineModel')).field,
    note("If Groq is rate limiting, down, or unreachable, Wisp transcribes this take on the PC with whisper.cpp and tries Groq again on the next one. The model downloads the first time it's needed."));
}
