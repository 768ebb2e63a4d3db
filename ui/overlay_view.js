// The overlay: one pill that draws the latest dictation state. No controls, no commands.
import { host, listen } from './bridge.js';
import { el, fill } from './dom.js';
import { BAR_WEIGHTS, barHeights, overlayPhaseLabel, recordingTime } from './format.js';

export const SAMPLE_STATES = {
  transcribing: { phase: 'transcribing', message: null, elapsedMs: 2400, level: 0, engine: null },
  error: { phase: 'error', message: 'Groq rejected the API key. Check it in Settings.', elapsedMs: 0, level: 0, engine: null },
  done: { phase: 'done', message: 'Inserted', elapsedMs: 1800, level: 0, engine: 'Groq' },
  arming: { phase: 'recording', message: null, elapsedMs: 0, level: 0.4, engine: null },
  typed: { phase: 'typed', message: 'Typed', elapsedMs: 1800, level: 0, engine: 'On this PC' },
  recording: { phase: 'recording', message: 'Microphone Array · system default', elapsedMs: 4200, level: 0.62, engine: null },
};
const DEMO_BUTTONS = ['recording', 'transcribing', 'done', 'typed', 'error'];

const trimmed = (text) => (typeof text === 'string' ? text.trim() : '');

export function buildOverlay(app) {
  const label = el('p', { class: 'ov-label' }, 'Listening');
  const detail = el('p', { class: 'ov-detail', hidden: true });
  const bars = BAR_WEIGHTS.map(() => el('span', { class: 'ov-bar' }));
  const barBox = el('div', { class: 'ov-bars', 'aria-hidden': 'true' }, bars);
  const engine = el('span', { class: 'ov-engine', hidden: true });
  const timer = el('span', { class: 'ov-timer' }, '0:00');
  const pill = el('div', { class: 'ov-pill', role: 'status', 'aria-live': 'polite', 'data-phase': 'recording' },
    el('span', { class: 'ov-lamp' }),
    el('div', { class: 'ov-text' }, label, detail),
    barBox, engine, timer);
  const view = el('div', { class: 'ov-view' }, pill);

  function draw(state) {
    const phase = String(state?.phase ?? '');
    pill.dataset.phase = phase;
    label.textContent = overlayPhaseLabel(phase);
    const message = trimmed(state?.message);
    detail.textContent = message;
    detail.hidden = message === '' || message === label.textContent;
    const recording = phase === 'recording';
    timer.textContent = recording ? recordingTime(state.elapsedMs) : '';
    timer.hidden = !recording;
    barHeights(state?.level).forEach((h, i) => { bars[i].style.height = `${h}px`; });
    barBox.hidden = !recording;
    const engineName = trimmed(state?.engine);
    engine.textContent = engineName;
    engine.hidden = engineName === '';
    view.hidden = phase === 'idle';
  }

  fill(app, view);
  listen('dictation-state', draw);

  if (host()) {
    draw({ phase: 'idle', message: null, elapsedMs: 0, level: 0, engine: null });
    return;
  }
  const demo = new URLSearchParams(window.location.search).get('demo');
  draw(SAMPLE_STATES[demo] || SAMPLE_STATES.recording);
  app.append(el('div', { class: 'ov-demo' },
    DEMO_BUTTONS.map((name) => el('button', { type: 'button', onclick: () => draw(SAMPLE_STATES[name]) }, name))));
}
