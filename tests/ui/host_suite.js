// The page against a stand-in desktop host injected before the page loads: every command goes
// through it, recorded and answered as each test scripts.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { callsOf, commandsSent, DEFAULT_SETTINGS, emit, openPage, shot, standInHost } from './harness.js';

async function openHosted(t, host, options = {}) {
  const view = await openPage(t, { host, ...options });
  await view.page.locator('.layout, .screen .banner-danger').first().waitFor();
  return view;
}

const go = (page, section) => page.click(`.nav-entry[data-section="${section}"]`);
const pillValue = (page, name) => page.locator(`.pill[data-pill="${name}"] .pill-value`).textContent();
const state = (phase, extra = {}) => ({ phase, message: null, elapsedMs: 0, level: 0, engine: null, ...extra });

describe('hosted by a stand-in desktop host', () => {
  test('commands go only through the host; the preview is never loaded', async (t) => {
    const { page, requests, errors } = await openHosted(t, standInHost());
    assert.deepEqual((await commandsSent(page)).slice(0, 5).sort(),
      ['api_key_status', 'get_app_info', 'get_history', 'get_settings', 'list_microphones']);
    await go(page, 'microphone');
    await page.waitForFunction(() => window.__standIn.calls.some((c) => c.command === 'mic_level'));
    const local = requests.map((u) => new URL(u).pathname);
    assert.ok(!local.includes('/preview.js'));
    assert.ok(requests.every((u) => u.startsWith('http://127.0.0.1:')), 'nothing leaves the page\'s own server');
    assert.equal(await page.locator('body').getAttribute('class'), 'view-settings');
    assert.equal(await page.locator('.rail-note').count(), 0);
    assert.deepEqual(errors, []);
  });

  test('the meter asks only while its card is on show', async (t) => {
    const { page } = await openHosted(t, standInHost());
    await page.waitForTimeout(600);
    assert.equal((await callsOf(page, 'mic_level')).length, 0);
    await go(page, 'microphone');
    await page.waitForFunction(() => document.querySelector('.meter').getAttribute('aria-valuenow') === '50');
    await go(page, 'general');
    const asked = (await callsOf(page, 'mic_level')).length;
    await page.waitForTimeout(600);
    assert.ok((await callsOf(page, 'mic_level')).length <= asked + 1);
  });

  test('the loading screen comes first and is announced', async (t) => {
    const { page } = await openPage(t, { host: standInHost({ answers: { get_history: { pending: true } } }) });
    await page.locator('.screen').waitFor();
    assert.equal(await page.getByRole('status').textContent(), 'Loading your settings…');
    assert.equal(await page.locator('.screen .eyebrow').textContent(), 'Dictation');
    assert.equal(await page.locator('.screen img').getAttribute('alt'), 'Wisp');
    await shot(page, 'settings-loading');
  });

  test('a failing load shows the error screen; Try again recovers', async (t) => {
    const host = standInHost({ answers: { get_history: [{ error: "  couldn't read history: denied " }, { result: [] }] } });
    const { page } = await openHosted(t, host);
    assert.equal(await page.locator('.screen-line').textContent(), "Settings didn't load.");
    assert.equal(await page.getByRole('alert').textContent(), "couldn't read history: denied");
    await shot(page, 'settings-load-error');
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.locator('.layout').waitFor();
    assert.equal((await callsOf(page, 'get_settings')).length, 2);
  });

  test('a failed microphone listing is an empty list, not a failed load', async (t) => {
    const { page } = await openHosted(t, standInHost({ answers: { list_microphones: { error: 'no audio' } } }));
    await page.locator('.layout').waitFor();
    assert.equal(await pillValue(page, 'mic'), 'No microphone');
    await go(page, 'microphone');
    assert.deepEqual(await page.locator('#card-microphone select option').allTextContents(), ['System default (auto)']);
  });

  test('key controls report their failures in the key note', async (t) => {
    const host = standInHost({ answers: {
      api_key_status: { result: { configured: true, hint: '····abcd', error: null, builtin: false } },
      clear_api_key: { error: "couldn't delete credential com.wisp.dictation/groq-api-key" },
      open_groq_keys: { error: 'No browser could be started.' },
      get_mic_status: { error: 'The microphone list is not available.' },
    } });
    const { page } = await openHosted(t, host);
    const keyNote = page.locator('[data-role=key-note]');
    assert.equal(await keyNote.textContent(), 'Key ····abcd is in the OS credential store. A key saved by Murmura is copied forward.');
    await page.getByRole('button', { name: 'Remove' }).click();
    await keyNote.filter({ hasText: "couldn't delete credential" }).waitFor();
    assert.ok(await keyNote.evaluate((n) => n.classList.contains('danger')));
    assert.equal(await page.locator('.pill[data-pill="key"] .pill-value').textContent(), '····abcd');
    await page.getByRole('button', { name: 'Open Groq console' }).click();
    await keyNote.filter({ hasText: 'No browser could be started.' }).waitFor();
    await go(page, 'microphone');
    await page.getByRole('button', { name: 'Refresh list' }).click();
    const micNote = page.locator('[data-role=mic-note]');
    await micNote.filter({ hasText: 'The microphone list is not available.' }).waitFor();
    assert.ok(await micNote.evaluate((n) => n.classList.contains('danger')));
  });

  test('a key store that can\'t be read shows its error as the key note', async (t) => {
    const error = "couldn't read credential com.wisp.dictation/groq-api-key: the keyring is locked";
    const { page } = await openHosted(t, standInHost({ answers: { api_key_status: { result: { configured: false, hint: null, error, builtin: false } } } }));
    const keyNote = page.locator('[data-role=key-note]');
    assert.equal(await keyNote.textContent(), error);
    assert.ok(await keyNote.evaluate((n) => n.classList.contains('danger')));
  });

  test('a save sends the whole record; a refused key sends no save_settings', async (t) => {
    const host = standInHost({
      answers: { set_api_key: [{ error: "That doesn't look like a Groq API key." }, { result: { configured: true, hint: '····wxyz', error: null, builtin: false } }] },
    });
    const { page } = await openHosted(t, host);
    const status = page.locator('.save-status');
    await page.getByLabel('Groq API key').fill('gsk_short');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await status.filter({ hasText: "That doesn't look like a Groq API key." }).waitFor();
    assert.equal(await status.getAttribute('data-tone'), 'danger');
    assert.equal((await callsOf(page, 'save_settings')).length, 0);
    assert.equal(await page.getByRole('button', { name: 'Save settings' }).isEnabled(), true);

    await page.getByText('Launch at startup').click();
    assert.equal(await status.textContent(), "That doesn't look like a Groq API key.", 'an error stays until the next save');

    await page.getByLabel('Groq API key').fill('   ');
    await page.getByLabel('Groq API key').fill('gsk_abcdefghijklmnopqrstuvwxyz');
    await page.getByLabel('Groq API key').press('Enter');
    await status.filter({ hasText: 'Settings saved.' }).waitFor();
    assert.deepEqual((await callsOf(page, 'set_api_key')).map((c) => c.args), [{ key: 'gsk_short' }, { key: 'gsk_abcdefghijklmnopqrstuvwxyz' }]);
    const saved = await callsOf(page, 'save_settings');
    assert.equal(saved.length, 1);
    assert.deepEqual(saved[0].args.settings, { ...DEFAULT_SETTINGS, launchAtStartup: true });
    assert.equal(await pillValue(page, 'key'), '····wxyz');
    assert.equal((await callsOf(page, 'get_settings')).length, 2);
  });

  test('terms learned by takes show after a save, so the next edit of the dictionary keeps them', async (t) => {
    const first = { ...DEFAULT_SETTINGS, dictionary: ['Wisp'] };
    const learned = { ...DEFAULT_SETTINGS, dictionary: ['Wisp', 'Kubernetes'] };
    const { page } = await openHosted(t, standInHost({ answers: { get_settings: [{ result: first }, { result: learned }] } }));
    const status = page.locator('.save-status');
    await page.getByText('Launch at startup').click();
    await page.getByRole('button', { name: 'Save settings' }).click();
    await status.filter({ hasText: 'Settings saved.' }).waitFor();
    await go(page, 'dictionary');
    const area = page.getByRole('textbox', { name: 'Custom dictionary' });
    assert.equal(await area.inputValue(), 'Wisp\nKubernetes');
    await area.press('End');
    await area.pressSequentially('\nGrafana');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.waitForFunction(() => window.__standIn.calls.filter((c) => c.command === 'save_settings').length === 2);
    const saved = await callsOf(page, 'save_settings');
    assert.deepEqual(saved[1].args.settings.dictionary, ['Wisp', 'Kubernetes', 'Grafana']);
  });

  test('a key field of only spaces sends no key; a failed save keeps its error through edits', async (t) => {
    const { page } = await openHosted(t, standInHost({ answers: { save_settings: { error: 'Choose Whisper Large v3 Turbo or Whisper Large v3.' } } }));
    await page.getByLabel('Groq API key').fill('    ');
    await page.getByRole('button', { name: 'Save settings' }).click();
    const status = page.locator('.save-status');
    await status.filter({ hasText: 'Choose Whisper' }).waitFor();
    assert.equal((await callsOf(page, 'set_api_key')).length, 0);
    await go(page, 'cleanup');
    await page.getByText('Verbatim', { exact: true }).click();
    assert.equal(await status.textContent(), 'Choose Whisper Large v3 Turbo or Whisper Large v3.');
    await shot(page, 'save-failed');
  });

  test('dictation-state events drive the banners, the test button, the pills and the history', async (t) => {
    const host = standInHost({ answers: { get_app_info: { result: { version: '0.1.0', listenerRunning: true, listenerError: null, platform: 'windows', lastError: 'Old failure' } } } });
    const { page } = await openHosted(t, host);
    const alert = page.locator('.banner-alert');
    const live = page.locator('.banner-live');
    assert.equal(await alert.locator('span').textContent(), 'Old failure');
    await go(page, 'hotkey');
    const testButton = page.locator('#card-hotkey button', { hasText: /Record a test|Stop test/ });

    await emit(page, 'dictation-state', state('recording', { message: 'Hands-free — tap the hotkey to stop', elapsedMs: 900, level: 0.4 }));
    assert.equal(await live.textContent(), 'Listening — Hands-free — tap the hotkey to stop');
    assert.equal(await alert.count(), 0, 'recording clears the alert');
    assert.equal(await testButton.textContent(), 'Stop test');

    await emit(page, 'dictation-state', state('transcribing'));
    assert.equal(await testButton.isDisabled(), true);
    await emit(page, 'dictation-state', state('error', { message: '  ' }));
    assert.equal(await alert.count(), 0, 'a blank error message leaves the alert as it was');
    await emit(page, 'dictation-state', state('error', { message: ' Groq rejected the API key. ' }));
    assert.equal(await alert.locator('span').textContent(), 'Groq rejected the API key.');
    assert.equal(await live.textContent(), 'Dictation failed — Groq rejected the API key.');
    assert.ok(await live.evaluate((n) => n.classList.contains('banner-danger')));
    assert.equal(await testButton.isDisabled(), false);
    await shot(page, 'banners-error');

    await page.evaluate(() => { window.__standIn.answers.get_history = { result: [{ id: 'h1', text: 'Hello there.', createdUnixMs: Date.now(), model: 'whisper-large-v3', cleaned: false, durationMs: 1200 }] }; });
    await emit(page, 'dictation-state', state('typed', { message: 'Typed', engine: ' On this PC ' }));
    assert.equal(await live.textContent(), 'Typed');
    assert.equal(await pillValue(page, 'engine'), 'On this PC');
    assert.equal(await page.locator('.pill[data-pill="engine"]').getAttribute('data-tone'), 'warn');
    await emit(page, 'dictation-state', state('done', { message: 'Inserted' }));
    await go(page, 'history');
    await page.locator('.history-text', { hasText: 'Hello there.' }).waitFor();
    await emit(page, 'dictation-state', state('idle'));
    assert.equal(await live.isHidden(), true);
    assert.equal(await pillValue(page, 'engine'), 'On this PC', 'the last engine stays');

    await alert.getByRole('button', { name: 'Dismiss' }).click();
    assert.equal(await alert.count(), 0);
    await page.waitForFunction(() => window.__standIn.calls.some((c) => c.command === 'dismiss_error'));
  });

  test('mic-status and listener-status events', async (t) => {
    const host = standInHost({
      settings: { microphone: 'USB Mic' },
      answers: { get_app_info: { result: { version: '0.1.0', listenerRunning: false, listenerError: ' ', platform: 'windows', lastError: null } } },
    });
    const { page } = await openHosted(t, host);
    const banner = page.locator('.banner-warn');
    assert.equal(await banner.textContent(), "Global hotkey isn't active yet. You can still record a test below.");
    await emit(page, 'listener-status', { running: false, error: ' Another program holds Ctrl + Win. ' });
    assert.equal(await banner.textContent(), "Global hotkey isn't active. Another program holds Ctrl + Win.");
    await emit(page, 'listener-status', { running: true, error: null });
    assert.equal(await banner.isHidden(), true);

    assert.equal(await pillValue(page, 'mic'), 'Desk Mic');
    await emit(page, 'mic-status', { preference: 'USB Mic', activeName: 'usb  mic', usingFallback: false, message: null,
      devices: [{ name: 'Desk Mic', isDefault: true }, { name: 'usb  mic', isDefault: false }] });
    assert.equal(await pillValue(page, 'mic'), 'usb  mic');
    await go(page, 'microphone');
    assert.equal(await page.locator('#card-microphone select').inputValue(), 'usb  mic');
    await emit(page, 'mic-status', { preference: 'USB Mic', activeName: null, usingFallback: true, message: null, devices: [] });
    assert.equal(await pillValue(page, 'mic'), 'Unavailable');
    assert.equal(await page.locator('[data-role=mic-note]').textContent(), "USB Mic isn't connected, and no other microphone is available.");
  });

  test('listener polling: asks until the listener runs', async (t) => {
    const notYet = { result: { version: '0.1.0', listenerRunning: false, listenerError: null, platform: 'windows', lastError: null } };
    const running = { result: { ...notYet.result, listenerRunning: true } };
    const { page } = await openHosted(t, standInHost({ answers: { get_app_info: [notYet, notYet, { error: 'busy' }, notYet, running] } }));
    await page.locator('.banner-warn').waitFor({ state: 'hidden' });
    assert.equal((await callsOf(page, 'get_app_info')).length, 5);
  });

  test('listener polling: a listener-status event outranks an answer still on its way', async (t) => {
    const notYet = { result: { version: '0.1.0', listenerRunning: false, listenerError: null, platform: 'windows', lastError: null } };
    const { page } = await openHosted(t, standInHost({ answers: { get_app_info: [notYet, { ...notYet, delayMs: 1500 }, notYet] } }));
    await page.waitForFunction(() => window.__standIn.calls.filter((c) => c.command === 'get_app_info').length === 2);
    await emit(page, 'listener-status', { running: true, error: null });
    const banner = page.locator('.banner-warn');
    assert.equal(await banner.isHidden(), true);
    await page.waitForTimeout(2500);
    assert.equal(await banner.isHidden(), true);
    assert.equal((await callsOf(page, 'get_app_info')).length, 2, 'no more asks after the event');
  });

  test('capture pauses the listener and resumes it', async (t) => {
    const { page } = await openHosted(t, standInHost());
    await go(page, 'hotkey');
    await page.getByRole('button', { name: 'Change' }).click();
    await page.keyboard.press('Control+KeyK');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.locator('.save-status', { hasText: 'Settings saved.' }).waitFor();
    assert.deepEqual((await callsOf(page, 'set_hotkey_capture')).map((c) => c.args), [{ paused: true }, { paused: false }]);
    const [saved] = await callsOf(page, 'save_settings');
    assert.deepEqual(saved.args.settings.hotkey, { ctrl: true, alt: false, shift: false, win: false, key: 'k' });
  });

  test('history: the times, durations and models; a failed delete and a failed clear', async (t) => {
    const now = Date.now();
    const entries = [
      { id: 'a', text: 'First.', createdUnixMs: now, model: 'whisper-large-v3', cleaned: true, durationMs: 40 },
      { id: 'b', text: 'Second.', createdUnixMs: now - 3 * 86400000, model: 'some-model', cleaned: false, durationMs: 3149 },
      { id: 'c', text: 'Third.', createdUnixMs: now, model: 'whisper-large-v3-turbo', cleaned: false, durationMs: 3150 },
    ];
    const host = standInHost({ answers: {
      get_history: { result: entries },
      delete_history_entry: { error: "couldn't save history: read-only" },
      clear_history: { error: "couldn't save history: read-only" },
      copy_text: { error: 'The clipboard is busy.' },
    } });
    const { page } = await openHosted(t, host);
    await go(page, 'history');
    const metas = await page.locator('.history-meta').allTextContents();
    assert.match(metas[0], /^\d{1,2}:\d{2}\s?[AP]M · 0\.1s · Whisper Large v3 · cleaned$/);
    assert.match(metas[1], /^[A-Z][a-z]{2} \d{1,2}, \d{1,2}:\d{2}\s?[AP]M · 3\.1s · some-model$/);
    assert.match(metas[2], / · 3\.2s · Whisper Large v3 Turbo$/);

    await page.locator('.history-item[data-id="b"]').getByRole('button', { name: 'Delete' }).click();
    const error = page.locator('.history-list > .note.danger');
    await error.waitFor();
    assert.equal(await error.textContent(), "couldn't save history: read-only");
    assert.deepEqual(await page.locator('.history-item').evaluateAll((n) => n.map((x) => x.dataset.id)), ['a', 'b', 'c']);
    assert.deepEqual((await callsOf(page, 'delete_history_entry')).map((c) => c.args), [{ id: 'b' }]);

    await page.locator('.history-item[data-id="a"]').getByRole('button', { name: 'Copy' }).click();
    await page.locator('.history-item[data-id="a"]').getByRole('button', { name: 'The clipboard is busy.' }).waitFor();

    page.once('dialog', (d) => d.accept());
    await go(page, 'privacy');
    await page.locator('#card-privacy').getByRole('button', { name: 'Clear history' }).click();
    const clearError = page.locator('#card-privacy > .clear-error');
    await clearError.waitFor();
    assert.equal(await page.locator('#card-privacy > :last-child').textContent(), "couldn't save history: read-only");
    assert.equal(await page.locator('.history-item').count(), 3);
    await shot(page, 'history-failures');
  });

  test('languages: "EN" and an unknown code are listed last as they are', async (t) => {
    for (const language of ['EN', 'sw']) {
      const { page } = await openHosted(t, standInHost({ settings: { language, output: 'same', offlineModel: 'SMALL', cleanupModel: 'custom/model-1' } }));
      await go(page, 'language');
      const select = page.locator('#card-language select').first();
      const options = await select.locator('option').evaluateAll((n) => n.map((o) => [o.value, o.textContent]));
      assert.equal(options.length, 28);
      assert.deepEqual(options[27], [language, language]);
      assert.equal(await select.inputValue(), language);
      assert.equal(await page.locator('#card-language select').nth(1).inputValue(), 'same');
      assert.equal(await page.locator('#card-language select').nth(2).inputValue(), 'base.en');
      await go(page, 'cleanup');
      assert.deepEqual(await page.locator('#card-cleanup select option').first().evaluate((o) => [o.value, o.textContent]),
        ['custom/model-1', 'custom/model-1']);
    }
  });

  test('smoke mode reports the settings exactly as received', async (t) => {
    const settings = { ...DEFAULT_SETTINGS, language: 'EN', dictionary: ['Zoë'], offlineModel: '', unknownKey: [1, 2] };
    const { page } = await openHosted(t, standInHost({ settings }), { smoke: true });
    await page.waitForFunction(() => window.__standIn.calls.some((c) => c.command === 'smoke_finished'));
    const [report] = await callsOf(page, 'smoke_finished');
    assert.equal(report.args.ok, true);
    assert.equal(report.args.detail, JSON.stringify(settings));
  });

  test('smoke mode reports a failed load', async (t) => {
    const { page } = await openHosted(t, standInHost({ answers: { api_key_status: { error: "couldn't read credential com.wisp.dictation/groq-api-key" } } }), { smoke: true });
    await page.waitForFunction(() => window.__standIn.calls.some((c) => c.command === 'smoke_finished'));
    const [report] = await callsOf(page, 'smoke_finished');
    assert.deepEqual(report.args, { ok: false, detail: "couldn't read credential com.wisp.dictation/groq-api-key" });
  });

  test('no smoke report outside smoke mode', async (t) => {
    const { page } = await openHosted(t, standInHost());
    await page.waitForTimeout(300);
    assert.equal((await callsOf(page, 'smoke_finished')).length, 0);
  });

  test('a hosted Linux window speaks of the desktop and has no "not Windows" note', async (t) => {
    const { page } = await openHosted(t, standInHost({ platform: 'linux' }));
    assert.equal(await page.locator('.rail-note').count(), 0);
    assert.doesNotMatch(await page.locator('body').textContent(), /not Windows/);
    assert.equal(await page.locator('.rail-line').textContent(), 'Hold a key anywhere on the desktop. Speak. Let go. The words land at the cursor.');
    assert.match(await page.locator('#card-general .card-intro').textContent(), /desktop keyring/);
    await shot(page, 'linux-hosted');
    for (const section of ['hotkey', 'microphone', 'about']) {
      await go(page, section);
      assert.doesNotMatch(await page.locator(`#card-${section}`).textContent(), /\bWindows\b(?! and Linux)/, section);
    }
    assert.match(await page.locator('[data-role=mic-note]').textContent(), /follows the sound server/);
  });

  test('a hosted Windows window has the Windows texts and no note', async (t) => {
    const { page } = await openHosted(t, standInHost({ platform: 'windows' }));
    assert.equal(await page.locator('.rail-note').count(), 0);
    assert.equal(await page.locator('.rail-line').textContent(), 'Hold a key anywhere in Windows. Speak. Let go. The words land at the cursor.');
    assert.equal(await page.locator('#card-general .card-intro').textContent(),
      'Your own Groq key stays in Windows Credential Manager. It is never written into the settings file.');
  });

  test('the window label "overlay" chooses the overlay', async (t) => {
    const { page } = await openPage(t, { host: standInHost({ label: 'overlay' }) });
    await page.locator('.ov-pill').waitFor({ state: 'attached' });
    assert.equal(await page.locator('body').getAttribute('class'), 'view-overlay');
    assert.deepEqual(await commandsSent(page), []);
  });
});
