// Microphone: the live level meter, the preferred microphone and its note.
import { core } from '../bridge.js';
import { el } from '../dom.js';
import { button, card, choice, note, row, setNote, setOptions } from '../controls.js';
import { errorText, micOptions } from '../format.js';

export function microphoneCard(ctx) {
  const { state, texts } = ctx;
  const fill = el('div', { class: 'meter-fill' });
  const meter = el('div', {
    class: 'meter', role: 'meter', 'aria-label': 'Microphone level',
    'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-valuenow': '0',
  }, fill);
  const micNote = note('', { 'data-role': 'mic-note' });
  const { field, select } = choice('Microphone', [], '', (value) => {
    state.settings.microphone = value === '' ? null : value;
    ctx.markDirty();
    drawNote();
    ctx.refreshPills();
  });

  function drawOptions() {
    const { options, selected } = micOptions(state.settings.microphone, state.mics);
    setOptions(select, options, selected);
  }

  function drawNote() {
    setNote(micNote, ctx.micSituation().note);
  }

  function setMics(devices) {
    state.mics = devices;
    drawOptions();
    drawNote();
    ctx.refreshPills();
  }

  async function refreshList() {
    try {
      const status = await core.getMicStatus();
      setMics(Array.isArray(status?.devices) ? status.devices : []);
    } catch (failure) {
      setNote(micNote, errorText(failure), true);
    }
  }

  function showLevel(fraction) {
    fill.style.transform = `scaleX(${fraction})`;
    meter.setAttribute('aria-valuenow', String(Math.round(fraction * 100)));
  }

  async function meterTick() {
    try {
      const level = Number(await core.micLevel());
      showLevel(Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0);
    } catch {
      showLevel(0);
    }
  }

  drawOptions();
  drawNote();
  const node = card('microphone', 'Microphone', texts.microphoneIntro,
    meter,
    note('Live level from the microphone that is open now.'),
    field,
    row(button('text', 'Refresh list', refreshList)),
    micNote);
  return { card: node, setMics, meterTick };
}
