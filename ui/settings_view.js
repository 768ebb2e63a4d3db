// The settings view's frame: loading and the error screen, the rail with its status pills,
// the banners, the save bar, the navigation, and following the core's events. The cards
// themselves are in sections/.
import { core, listen, host } from './bridge.js';
import { el, fill } from './dom.js';
import { button } from './controls.js';
import {
  errorText, hotkeyLabel, keyPill, livePhaseLabel, micSituation, tidySettings, trimmedOrNull,
} from './format.js';
import { wordingFor } from './wording.js';
import { buildSections, SECTIONS } from './sections/index.js';

const LISTENER_POLL_MS = 250;
const LISTENER_POLL_LIMIT = 40;
const METER_MS = 120;

function brandBlock() {
  return [
    el('p', { class: 'eyebrow' }, 'Dictation'),
    el('img', { class: 'brand', src: 'brand.svg', alt: 'Wisp' }),
  ];
}

function showLoading(app) {
  fill(app, el('main', { class: 'screen' }, brandBlock(),
    el('p', { class: 'screen-line', role: 'status' }, 'Loading your settings…')));
}

function showLoadError(app, text, retry) {
  fill(app, el('main', { class: 'screen' }, brandBlock(),
    el('p', { class: 'screen-line' }, "Settings didn't load."),
    el('div', { class: 'banner banner-danger', role: 'alert' }, text),
    button('primary', 'Try again', retry)));
}

// Loads the view; resolves with the smoke outcome of this load: { ok, detail }.
export async function loadSettingsView(app) {
  showLoading(app);
  let answers;
  try {
    answers = await Promise.all([
      core.getSettings(),
      core.apiKeyStatus(),
      core.listMicrophones().catch(() => []),
      core.getHistory(),
      core.getAppInfo(),
    ]);
  } catch (failure) {
    const text = errorText(failure);
    showLoadError(app, text, () => loadSettingsView(app));
    return { ok: false, detail: text };
  }
  const [rawSettings, keyStatus, mics, history, info] = answers;
  drawView(app, { rawSettings, keyStatus, mics, history, info });
  return { ok: true, detail: JSON.stringify(rawSettings) };
}

function drawView(app, loaded) {
  const info = {
    ...loaded.info,
    listenerError: trimmedOrNull(loaded.info.listenerError),
    lastError: trimmedOrNull(loaded.info.lastError),
  };
  const state = {
    settings: tidySettings(loaded.rawSettings),
    keyStatus: loaded.keyStatus,
    mics: Array.isArray(loaded.mics) ? loaded.mics : [],
    history: Array.isArray(loaded.history) ? loaded.history : [],
    info,
    dirty: false,
    capturing: false,
    live: null,
    lastEngine: 'Groq',
    lastError: info.lastError,
    section: 'general',
  };
  const texts = wordingFor(info.platform, !!host());

  const pills = {
    key: pill('Key'), hotkey: pill('Hotkey'), mic: pill('Mic'), engine: pill('Engine'),
  };
  const liveBanner = el('div', { class: 'banner banner-live', role: 'status', hidden: true });
  const listenerBanner = el('div', { class: 'banner banner-warn', hidden: true });
  const saveStatus = el('p', { class: 'save-status', 'aria-live': 'polite' });
  const saveButton = el('button', { type: 'submit', class: 'btn btn-primary' }, 'Save settings');
  const form = el('form', { class: 'form', novalidate: true });
  let alertBanner = null;

  const ctx = {
    state,
    texts,
    markDirty() {
      state.dirty = true;
      if (saveStatus.dataset.tone !== 'danger') setStatus('Unsaved changes', 'muted');
    },
    refreshPills,
    micSituation: () => micSituation(state.settings.microphone, state.mics, texts.micFollowsSystem),
  };
  const sections = buildSections(ctx);

  function refreshPills() {
    const key = keyPill(state.keyStatus);
    setPill(pills.key, key.value, key.tone);
    setPill(pills.hotkey, hotkeyLabel(state.settings.hotkey), 'neutral');
    setPill(pills.mic, ctx.micSituation().value, 'neutral');
    const engine = trimmedOrNull(state.live?.engine) || state.lastEngine || 'Groq';
    setPill(pills.engine, engine, engine === 'Groq' ? 'good' : 'warn');
  }

  function setStatus(text, tone) {
    saveStatus.textContent = text;
    saveStatus.dataset.tone = tone;
  }

  // Navigation.
  const navEntries = SECTIONS.map((s) => el('button', {
    type: 'button', class: 'nav-entry', 'data-section': s.id, onclick: () => showSection(s.id),
  }, el('span', { class: 'nav-title' }, s.title), el('span', { class: 'nav-hint' }, s.hint)));

  function showSection(id) {
    state.section = id;
    for (const entry of navEntries) {
      const current = entry.dataset.section === id;
      entry.classList.toggle('current', current);
      if (current) entry.setAttribute('aria-current', 'page');
      else entry.removeAttribute('aria-current');
    }
    for (const c of sections.cards) c.hidden = c.dataset.section !== id;
  }

  // Banners.
  function drawLiveBanner() {
    const live = state.live;
    liveBanner.hidden = !live;
    if (!live) return;
    // "Inserted — Inserted" says nothing twice: a message equal to the label is left out.
    const label = livePhaseLabel(live.phase);
    const message = trimmedOrNull(live.message);
    liveBanner.textContent = label + (message && message !== label ? ' — ' + message : '');
    liveBanner.classList.toggle('banner-danger', live.phase === 'error');
  }

  function drawAlertBanner() {
    const text = trimmedOrNull(state.lastError);
    if (alertBanner && alertBanner.dataset.text === text) return;
    if (alertBanner) alertBanner.remove();
    alertBanner = null;
    if (!text) return;
    alertBanner = el('div', { class: 'banner banner-danger banner-alert', role: 'alert', 'data-text': text },
      el('span', {}, text),
      button('text', 'Dismiss', () => {
        state.lastError = null;
        drawAlertBanner();
        core.dismissError().catch(() => {});
      }));
    form.prepend(alertBanner);
  }

  function drawListenerBanner() {
    listenerBanner.hidden = !!state.info.listenerRunning;
    const error = state.info.listenerError;
    listenerBanner.textContent = error
      ? "Global hotkey isn't active. " + error
      : "Global hotkey isn't active yet. You can still record a test below.";
  }

  // Save.
  async function save() {
    saveButton.disabled = true;
    saveButton.textContent = 'Saving…';
    try {
      const typed = sections.keyField.value;
      if (typed.trim() !== '') {
        state.keyStatus = await core.setApiKey(typed);
        sections.keyField.value = '';
        sections.refreshKeyControls();
      }
      await core.saveSettings(state.settings);
      state.dirty = false;
      state.settings = tidySettings(await core.getSettings());
      sections.refreshDictionary();
      setStatus('Settings saved.', 'good');
      refreshPills();
    } catch (failure) {
      setStatus(errorText(failure), 'danger');
    } finally {
      saveButton.disabled = false;
      saveButton.textContent = 'Save settings';
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    save();
  });

  fill(form, liveBanner, listenerBanner, sections.cards,
    el('div', { class: 'savebar' }, saveStatus, saveButton));

  const rail = el('aside', { class: 'rail' },
    el('div', { class: 'rail-head' }, brandBlock(), el('p', { class: 'rail-line' }, texts.railLine)),
    el('nav', { class: 'nav', 'aria-label': 'Settings' }, navEntries),
    el('div', { class: 'pills' }, Object.values(pills).map((p) => p.node)),
    texts.previewNote && info.platform !== 'windows' ? el('p', { class: 'rail-note' }, texts.previewNote) : null,
    el('p', { class: 'version' }, 'Version ' + info.version));

  fill(app, el('div', { class: 'layout' }, rail, el('main', { class: 'main' }, form)));
  showSection(state.section);
  drawAlertBanner();
  drawLiveBanner();
  drawListenerBanner();
  refreshPills();

  // Following the core.
  listen('dictation-state', (live) => {
    if (!live || typeof live !== 'object') return;
    state.live = live.phase === 'idle' ? null : live;
    const message = trimmedOrNull(live.message);
    if (live.phase === 'error' && message) state.lastError = message;
    if (live.phase === 'recording' || live.phase === 'arming') state.lastError = null;
    const engine = trimmedOrNull(live.engine);
    if (engine) state.lastEngine = engine;
    drawLiveBanner();
    drawAlertBanner();
    sections.setTestButton(live.phase);
    if (live.phase === 'done' || live.phase === 'idle') sections.reloadHistory();
    refreshPills();
  });
  listen('mic-status', (status) => {
    if (status && Array.isArray(status.devices)) sections.setMics(status.devices);
  });
  followListener(state, drawListenerBanner);
  window.addEventListener('wisp-history', () => sections.reloadHistory());
  // A window hidden in the tray asks nothing: each read keeps the microphone stream awake.
  setInterval(() => {
    if (state.section === 'microphone' && !document.hidden) sections.meterTick();
  }, METER_MS);
}

function pill(label) {
  const value = el('span', { class: 'pill-value' });
  const node = el('div', { class: 'pill', 'data-pill': label.toLowerCase(), 'data-tone': 'neutral' },
    el('span', { class: 'pill-label' }, label), value);
  return { node, value };
}

function setPill(p, text, tone) {
  p.value.textContent = text;
  p.node.dataset.tone = tone;
}

// The listener may start a little after the page: listen for its news, ask once, then poll
// briefly until it runs or reports why it can't. Once an event has spoken, polling stops and
// an answer still on its way is dropped: it is older than the event.
function followListener(state, redraw) {
  let heard = false;
  const apply = (running, error) => {
    state.info.listenerRunning = !!running;
    state.info.listenerError = trimmedOrNull(error);
    redraw();
  };
  const settled = () => state.info.listenerRunning || !!state.info.listenerError;
  listen('listener-status', (status) => {
    heard = true;
    apply(status?.running, status?.error);
  });
  let asks = 0;
  const ask = async () => {
    try {
      const info = await core.getAppInfo();
      if (heard) return;
      apply(info.listenerRunning, info.listenerError);
    } catch {
      // A failed ask says nothing either way.
    }
    if (heard || settled() || asks >= LISTENER_POLL_LIMIT) return;
    asks += 1;
    setTimeout(ask, LISTENER_POLL_MS);
  };
  ask();
}
