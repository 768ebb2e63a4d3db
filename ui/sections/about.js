// About Wisp.
import { el } from '../dom.js';
import { card } from '../controls.js';

export function aboutCard(ctx) {
  const facts = [
    ['Version', ctx.state.info.version],
    ['Transcription', 'Groq Whisper, temperature 0'],
    ['Cleanup', 'Groq openai/gpt-oss-20b'],
    ['Audio', '16 kHz mono FLAC, WAV if encoding fails'],
    ['Carryover', 'Settings and the Groq key from Murmura (com.murmura.dictation) are copied forward.'],
  ];
  return card('about', 'About Wisp', ctx.texts.aboutIntro,
    el('dl', { class: 'facts' }, facts.map(([term, text]) =>
      el('div', { class: 'fact' }, el('dt', {}, term), el('dd', {}, String(text ?? ''))))));
}
