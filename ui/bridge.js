// The page's only way to the core. A desktop host injects `window.__WISP_HOST__` before any
// page script runs (host_contract.md); without it the page is a browser preview and the
// preview module, loaded on the first command, answers instead.

const HOST_GLOBAL = '__WISP_HOST__';

export function host() {
  const h = window[HOST_GLOBAL];
  return h && typeof h.invoke === 'function' && typeof h.listen === 'function' ? h : null;
}

export function windowLabel() {
  const h = host();
  return h ? String(h.label ?? '') : null;
}

let previewModule = null;
function preview() {
  if (!previewModule) previewModule = import('./preview.js');
  return previewModule;
}

export async function invoke(command, args = {}) {
  const h = host();
  if (h) return h.invoke(command, args);
  const mock = await preview();
  return mock.mockInvoke(command, args);
}

// Preview side: `dictation-state` handlers kept here, called by the preview's simulated take.
const previewStateHandlers = [];

export function publishPreviewState(state) {
  for (const handler of previewStateHandlers) handler(state);
}

export function listen(event, handler) {
  const h = host();
  if (h) {
    h.listen(event, handler);
    return;
  }
  if (event === 'dictation-state') previewStateHandlers.push(handler);
}

// One wrapper per command the page sends.
export const core = {
  getSettings: () => invoke('get_settings'),
  saveSettings: (settings) => invoke('save_settings', { settings }),
  apiKeyStatus: () => invoke('api_key_status'),
  setApiKey: (key) => invoke('set_api_key', { key }),
  clearApiKey: () => invoke('clear_api_key'),
  listMicrophones: () => invoke('list_microphones'),
  getMicStatus: () => invoke('get_mic_status'),
  micLevel: () => invoke('mic_level'),
  dismissError: () => invoke('dismiss_error'),
  getHistory: () => invoke('get_history'),
  deleteHistoryEntry: (id) => invoke('delete_history_entry', { id }),
  clearHistory: () => invoke('clear_history'),
  setHotkeyCapture: (paused) => invoke('set_hotkey_capture', { paused }),
  toggleTestRecording: () => invoke('toggle_test_recording'),
  getAppInfo: () => invoke('get_app_info'),
  copyText: (text) => invoke('copy_text', { text }),
  openGroqKeys: () => invoke('open_groq_keys'),
  smokeFinished: (ok, detail) => invoke('smoke_finished', { ok, detail }),
};
