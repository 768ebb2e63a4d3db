// Start-up: choose the view (settings or overlay) and build it.
import { host, windowLabel, core } from './bridge.js';

async function start() {
  const app = document.getElementById('app');
  if (!app) return;
  const smoke = window.__MURMURA_SMOKE__ === true;
  const hosted = !!host();
  const overlay = new URLSearchParams(window.location.search).get('view') === 'overlay' ||
    (hosted && windowLabel() === 'overlay');
  document.body.classList.add(overlay ? 'view-overlay' : 'view-settings');
  if (!hosted) document.body.classList.add('browser-preview');

  if (overlay) {
    const { buildOverlay } = await import('./overlay_view.js');
    buildOverlay(app);
    return;
  }
  try {
    const { loadSettingsView } = await import('./settings_view.js');
    const outcome = await loadSettingsView(app);
    if (smoke) await core.smokeFinished(outcome.ok, outcome.detail).catch(() => {});
  } catch (failure) {
    if (!smoke) throw failure;
    const message = failure instanceof Error ? failure.message.trim() : '';
    await core.smokeFinished(false, message || "Settings didn't load.").catch(() => {});
  }
}

start();
