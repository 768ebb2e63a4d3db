// The settings view in the browser preview: no host, the preview module answers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openPage, shot } from './harness.js';

const SECTION_TITLES = {
  general: 'Account', hotkey: 'Push to talk', microphone: 'Microphone', language: 'Language and accuracy',
  cleanup: 'Cleanup and style', dictionary: 'Dictionary', history: 'History', privacy: 'Privacy', about: 'About Wisp',
};

async function openPreview(t, options = {}) {
  const view = await openPage(t, options);
  await view.page.locator('.layout').waitFor();
  return view;
}

const go = (page, section) => page.click(`.nav-entry[data-section="${section}"]`);
const pill = (page, name) => page.locator(`.pill[data-pill="${name}"]`);
const pillValue = (page, name) => pill(page, name).locator('.pill-value').textContent();
const text = (locator) => locator.textContent();

// A key press as a keyboard of any layout sends it (`modifiers`: 2 is Ctrl).
async function pressRaw(page, key) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await cdp.detach();
}

describe('browser preview', () => {
  test('loads with the preview data, the Windows note and the listener banner', async (t) => {
    const { page, errors, requests } = await openPreview(t);
    assert.equal(await page.locator('body').getAttribute('class'), 'view-settings browser-preview');
    assert.match(await text(page.locator('.rail-note')), /^This session is not Windows\./);
    assert.equal(await text(page.locator('.banner-warn')),
      "Global hotkey isn't active. Global hook preview is Windows-only in this browser session.");
    assert.equal(await text(page.locator('.version')), 'Version 0.1.0');
    assert.deepEqual(await page.locator('.pill').allTextContents(),
      ['KeyNot set', 'HotkeyCtrl + Win', 'MicMicrophone Array', 'EngineGroq']);
    assert.equal(await pill(page, 'key').getAttribute('data-tone'), 'warn');
    assert.equal(await pill(page, 'engine').getAttribute('data-tone'), 'good');
    assert.ok(requests.some((u) => u.endsWith('/preview.js')), 'the preview module answers');
    const look = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        background: style('body').backgroundColor, text: style('body').color, size: style('body').fontSize,
        rail: document.querySelector('.rail').getBoundingClientRect().width, form: style('.form').maxWidth,
        corners: style('.card:not([hidden])').borderTopLeftRadius, title: style('.card:not([hidden]) .card-title').fontSize,
        current: style('.nav-entry.current').backgroundColor,
      };
    });
    assert.deepEqual(look, {
      background: 'rgb(16, 15, 12)', text: 'rgb(244, 239, 230)', size: '15px', rail: 272, form: '760px',
      corners: '18px', title: '28px', current: 'rgba(198, 161, 90, 0.16)',
    });
    await shot(page, 'settings-view');
    assert.deepEqual(errors, []);
  });

  test('each navigation entry shows only its own card and is marked current', async (t) => {
    const { page } = await openPreview(t);
    for (const [id, title] of Object.entries(SECTION_TITLES)) {
      await go(page, id);
      assert.deepEqual(await page.locator('.card:visible .card-title').allTextContents(), [title]);
      assert.deepEqual(await page.locator('.nav-entry.current').evaluateAll((n) => n.map((x) => x.dataset.section)), [id]);
      assert.equal(await page.locator('.nav-entry[aria-current="page"]').count(), 1);
      await shot(page, `card-${id}`, { fullPage: true });
    }
    assert.deepEqual(await page.locator('.nav-hint').allTextContents(),
      ['Account', 'Push to talk', 'Input', 'Accuracy', 'Style', 'Names', 'On this PC', 'Local only', 'Wisp']);
  });

  test('the cards carry their controls', async (t) => {
    const { page } = await openPreview(t);
    await go(page, 'language');
    const card = page.locator('#card-language');
    assert.equal(await card.locator('input[type=radio][value="whisper-large-v3-turbo"]').isChecked(), true);
    assert.equal(await card.locator('select').nth(0).locator('option').count(), 27);
    assert.deepEqual(await card.locator('select').nth(1).locator('option').allTextContents(),
      ['English (translate)', 'Same as spoken']);
    assert.deepEqual(await card.locator('select').nth(2).locator('option').allTextContents(),
      ['base.en — smaller English model', 'small.en — larger English model', 'Off — Groq only']);
    await card.locator('input[value="whisper-large-v3"]').check();
    assert.equal(await card.locator('.option-card.selected').getAttribute('data-value'), 'whisper-large-v3');

    await go(page, 'cleanup');
    assert.deepEqual(await page.locator('#card-cleanup .toggle strong').allTextContents(), ['Verbatim', 'Clean up with Groq']);
    assert.deepEqual(await page.locator('#card-cleanup select option').allTextContents(),
      ['openai/gpt-oss-20b — fast', 'openai/gpt-oss-120b', 'qwen/qwen3.6-27b']);

    await go(page, 'dictionary');
    const area = page.getByRole('textbox', { name: 'Custom dictionary' });
    assert.equal(await area.inputValue(), 'Wisp\nGroq');
    assert.equal(await area.getAttribute('rows'), '8');
    assert.equal(await area.getAttribute('spellcheck'), 'false');

    await go(page, 'about');
    assert.deepEqual(await page.locator('.fact dt').allTextContents(), ['Version', 'Transcription', 'Cleanup', 'Audio', 'Carryover']);
    assert.equal(await page.locator('.fact dd').first().textContent(), '0.1.0');

    await go(page, 'hotkey');
    for (const [preset, label] of [['Ctrl + Space', 'Ctrl + Space'], ['Alt + Space', 'Alt + Space'], ['Ctrl + Alt', 'Ctrl + Alt']]) {
      await page.click(`#card-hotkey [data-preset="${preset}"]`);
      assert.equal(await text(page.locator('[data-role=hotkey-chip]')), label);
      assert.equal(await pillValue(page, 'hotkey'), label);
    }
    await page.getByRole('button', { name: 'Reset' }).click();
    assert.equal(await pillValue(page, 'hotkey'), 'Ctrl + Win');
    await page.click('#card-hotkey [data-preset="Alt + V"]');
    assert.equal(await text(page.locator('[data-role=paste-chip]')), 'Alt + V');
  });

  test('a simulated take reaches the live banner, the pills and the history', async (t) => {
    const { page } = await openPreview(t);
    await go(page, 'hotkey');
    const record = page.locator('#card-hotkey button', { hasText: /Record a test|Stop test/ });
    await record.click();
    const live = page.locator('.banner-live');
    await live.filter({ hasText: 'Listening' }).waitFor();
    assert.equal(await record.textContent(), 'Stop test');
    await shot(page, 'live-recording');
    await record.click();
    await live.filter({ hasText: /^Inserted$/ }).waitFor();
    assert.equal(await pillValue(page, 'engine'), 'Groq');
    await go(page, 'history');
    await page.locator('.history-item').nth(2).waitFor();
    assert.equal(await page.locator('.history-text').first().textContent(),
      'This is a preview transcript. On Windows it would be pasted at the cursor.');
    assert.match(await page.locator('.history-meta').first().textContent(), /^.+ · 1\.8s · Whisper Large v3 Turbo · cleaned$/);
    await live.waitFor({ state: 'hidden' });
    assert.equal(await record.textContent(), 'Record a test');
  });

  describe('hotkey capture', () => {
    const cases = [
      { name: 'Ctrl+A', keys: ['Control+KeyA'], chip: 'Ctrl + A', note: 'Saved locally. Click Save settings to keep it.' },
      { name: 'A alone', keys: ['KeyA'], chip: 'Ctrl + Win', note: 'Add at least one modifier, for example Ctrl + Space.', danger: true },
      { name: 'a keypad digit', keys: [{ code: 'Numpad1', key: '1', windowsVirtualKeyCode: 97, location: 3, modifiers: 2 }], chip: 'Ctrl + Win', note: "That key can't be used as the trigger.", danger: true },
      { name: 'Ctrl+Shift+F5', keys: ['Control+Shift+F5'], chip: 'Ctrl + Shift + F5', note: 'Saved locally. Click Save settings to keep it.' },
      { name: 'Alt+PageDown', keys: ['Alt+PageDown'], chip: 'Alt + Page Down', note: 'Saved locally. Click Save settings to keep it.' },
      { name: 'Escape', keys: ['Escape'], chip: 'Ctrl + Win', note: 'Click Change, then press the chord. Escape cancels.' },
    ];
    for (const c of cases) {
      test(c.name, async (t) => {
        const { page } = await openPreview(t);
        await go(page, 'hotkey');
        const change = page.getByRole('button', { name: 'Change' });
        await change.click();
        assert.equal(await change.isDisabled(), true);
        assert.equal(await text(page.locator('[data-role=hotkey-chip]')), 'Press a chord…');
        for (const k of c.keys) {
          if (typeof k === 'string') await page.keyboard.press(k);
          else await pressRaw(page, k);
        }
        assert.equal(await text(page.locator('[data-role=hotkey-chip]')), c.chip);
        assert.equal(await text(page.locator('[data-role=hotkey-note]')), c.note);
        assert.equal(await page.locator('[data-role=hotkey-note]').evaluate((n) => n.classList.contains('danger')), !!c.danger);
        assert.equal(await change.isDisabled(), false);
        assert.equal(await pillValue(page, 'hotkey'), c.chip);
      });
    }

    test('Ctrl alone keeps waiting; Ctrl and Win captured when either is let go', async (t) => {
      const { page } = await openPreview(t);
      await go(page, 'hotkey');
      await page.click('[data-preset="Ctrl + Space"]');
      await page.getByRole('button', { name: 'Change' }).click();
      await page.keyboard.down('Control');
      await page.keyboard.up('Control');
      assert.equal(await text(page.locator('[data-role=hotkey-chip]')), 'Press a chord…');
      await page.keyboard.down('Control');
      await page.keyboard.down('Meta');
      await page.keyboard.up('Meta');
      await page.keyboard.up('Control');
      assert.equal(await text(page.locator('[data-role=hotkey-chip]')), 'Ctrl + Win');
      assert.equal(await text(page.locator('.save-status')), 'Unsaved changes');
      await shot(page, 'hotkey-captured');
    });

    test('letter keys are named by their position, whatever the layout', async (t) => {
      const { page } = await openPreview(t);
      await go(page, 'hotkey');
      await page.getByRole('button', { name: 'Change' }).click();
      // An AZERTY keyboard: the key in the Q position types "a".
      await pressRaw(page, { code: 'KeyQ', key: 'a', windowsVirtualKeyCode: 65, modifiers: 2 });
      assert.equal(await text(page.locator('[data-role=hotkey-chip]')), 'Ctrl + Q');
    });
  });

  test('the API key: refused, saved, removed', async (t) => {
    const { page } = await openPreview(t);
    const field = page.getByLabel('Groq API key');
    const keyNote = page.locator('[data-role=key-note]');
    assert.equal(await field.getAttribute('type'), 'password');
    assert.equal(await field.getAttribute('placeholder'), 'gsk_…');
    assert.equal(await keyNote.textContent(), 'Paste a key from console.groq.com. Nothing is sent until you dictate.');
    const remove = page.getByRole('button', { name: 'Remove' });
    assert.equal(await remove.isDisabled(), true);

    await field.fill('gsk_short');
    await page.getByRole('button', { name: 'Save key' }).click();
    await keyNote.filter({ hasText: "That doesn't look like a Groq API key." }).waitFor();
    assert.equal(await keyNote.evaluate((n) => n.classList.contains('danger')), true);

    await field.fill('  gsk_abcdefghijklmnopqrstuvwxyz  ');
    await page.getByRole('button', { name: 'Save key' }).click();
    await keyNote.filter({ hasText: 'Key ····wxyz is in the OS credential store.' }).waitFor();
    assert.equal(await keyNote.textContent(), 'Key ····wxyz is in the OS credential store. A key saved by Murmura is copied forward.');
    assert.equal(await keyNote.evaluate((n) => n.classList.contains('danger')), false);
    assert.equal(await field.inputValue(), '');
    assert.equal(await field.getAttribute('placeholder'), 'Saved ····wxyz. Paste a new key to replace it.');
    assert.equal(await pillValue(page, 'key'), '····wxyz');
    assert.equal(await pill(page, 'key').getAttribute('data-tone'), 'good');
    assert.equal(await remove.isDisabled(), false);
    await shot(page, 'key-saved');

    await remove.click();
    await keyNote.filter({ hasText: 'Paste a key from' }).waitFor();
    assert.equal(await pillValue(page, 'key'), 'Not set');
    assert.equal(await remove.isDisabled(), true);
  });

  test('a preferred microphone that is not connected stays selected', async (t) => {
    const { page } = await openPreview(t, { query: '?mic=Studio%20Mic' });
    await go(page, 'microphone');
    const select = page.locator('#card-microphone select');
    assert.deepEqual(await select.locator('option').allTextContents(),
      ['System default (auto)', 'Microphone Array (system default)', 'USB Headset Microphone', 'Studio Mic (not connected)']);
    assert.equal(await select.inputValue(), 'Studio Mic');
    assert.equal(await text(page.locator('[data-role=mic-note]')), "Studio Mic isn't connected. Using Microphone Array until it's back.");
    assert.equal(await pillValue(page, 'mic'), 'Microphone Array');
    await shot(page, 'microphone-not-connected');

    await select.selectOption('USB Headset Microphone');
    assert.equal(await text(page.locator('[data-role=mic-note]')),
      'In use: USB Headset Microphone. If you unplug it, Wisp uses the system default and switches back when it returns.');
    assert.equal(await pillValue(page, 'mic'), 'USB Headset Microphone');
    await select.selectOption('');
    assert.equal(await text(page.locator('[data-role=mic-note]')),
      'In use: Microphone Array (system default). This follows Windows when you plug or unplug a headset.');
    await page.getByRole('button', { name: 'Refresh list' }).click();
    await page.waitForFunction(() => document.querySelectorAll('#card-microphone select option').length === 3);
    assert.equal(await select.inputValue(), '');
  });

  test('a preference matches a device by its folded name; the meter moves on show', async (t) => {
    const { page } = await openPreview(t, { query: '?mic=%20%20microphone%20%20%20ARRAY%20' });
    await go(page, 'microphone');
    const select = page.locator('#card-microphone select');
    assert.equal(await select.inputValue(), 'Microphone Array');
    assert.equal(await select.locator('option').count(), 3);
    const meter = page.getByRole('meter', { name: 'Microphone level' });
    await page.waitForFunction(() => Number(document.querySelector('.meter').getAttribute('aria-valuenow')) > 0);
    const value = Number(await meter.getAttribute('aria-valuenow'));
    assert.ok(value >= 12 && value <= 62, `level ${value}`);
  });

  test('history: copy, delete, clear with confirmation, and an empty list', async (t) => {
    const { page } = await openPreview(t, { clipboard: true });
    await go(page, 'history');
    const items = page.locator('#card-history .history-item');
    assert.equal(await items.count(), 2);
    const metas = await page.locator('.history-meta').allTextContents();
    // The sample take is 42 minutes old: in the first 42 minutes of a day it was yesterday's,
    // and yesterday's entries carry their date.
    assert.match(metas[0], /^(?:[A-Z][a-z]{2} \d{1,2}, )?\d{1,2}:\d{2}\s?[AP]M · 3\.1s · Whisper Large v3 Turbo$/);
    assert.match(metas[1], / · 4\.8s · Whisper Large v3 · cleaned$/);

    const copy = items.first().getByRole('button', { name: 'Copy' });
    await copy.click();
    await items.first().getByRole('button', { name: 'Copied' }).waitFor();
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^Can we move the design review/);
    await items.first().getByRole('button', { name: 'Copy' }).waitFor();

    await items.first().getByRole('button', { name: 'Delete' }).click();
    assert.equal(await items.count(), 1);

    let asked = null;
    page.once('dialog', (d) => { asked = d.message(); d.dismiss(); });
    await page.locator('#card-history').getByRole('button', { name: 'Clear history' }).click();
    assert.equal(asked, 'Clear every saved transcript on this computer?');
    assert.equal(await items.count(), 1);

    page.once('dialog', (d) => d.accept());
    await page.locator('#card-history').getByRole('button', { name: 'Clear history' }).click();
    await page.locator('.history-empty').waitFor();
    assert.equal(await text(page.locator('.history-empty-title')), 'Nothing dictated yet.');
    assert.equal(await text(page.locator('.history-empty .muted')), 'Hold Ctrl + Win in any app, speak, and release.');

    let askedAgain = false;
    page.on('dialog', (d) => { askedAgain = true; d.dismiss(); });
    await page.locator('#card-history').getByRole('button', { name: 'Clear history' }).click();
    await go(page, 'privacy');
    await page.locator('#card-privacy').getByRole('button', { name: 'Clear history' }).click();
    assert.equal(askedAgain, false);

    await page.getByText('Keep history on this PC').click();
    await go(page, 'history');
    assert.equal(await text(page.locator('.history-off')), 'History is off. New dictation is not saved on this PC.');
    assert.equal(await text(page.locator('.history-empty-title')), 'No saved transcripts.');
    await shot(page, 'history-off-empty');
  });

  test('the save bar after edits and after a save', async (t) => {
    const { page } = await openPreview(t);
    const status = page.locator('.save-status');
    assert.equal(await status.textContent(), '');
    await go(page, 'dictionary');
    await page.getByRole('textbox', { name: 'Custom dictionary' }).fill('  Wisp \r\n\r\nKubernetes\n');
    assert.equal(await status.textContent(), 'Unsaved changes');
    assert.equal(await status.getAttribute('data-tone'), 'muted');
    await page.getByRole('button', { name: 'Save settings' }).click();
    assert.equal(await page.locator('.savebar button').textContent(), 'Saving…');
    await status.filter({ hasText: 'Settings saved.' }).waitFor();
    assert.equal(await status.getAttribute('data-tone'), 'good');
    assert.equal(await page.locator('.savebar button').textContent(), 'Save settings');
    const saved = await page.evaluate(async () => (await import('./preview.js')).mockInvoke('get_settings'));
    assert.deepEqual(saved.dictionary, ['Wisp', 'Kubernetes']);
  });

  test('the alert banner from the address, dismissed', async (t) => {
    const { page } = await openPreview(t, { query: '?error=Groq%20rejected%20the%20API%20key.' });
    const alert = page.getByRole('alert');
    assert.equal(await alert.locator('span').textContent(), 'Groq rejected the API key.');
    await alert.getByRole('button', { name: 'Dismiss' }).click();
    assert.equal(await page.locator('.banner-alert').count(), 0);
  });

  test('a listener that starts late: the banner waits, then goes', async (t) => {
    const { page } = await openPreview(t, { query: '?listener=late' });
    const banner = page.locator('.banner-warn');
    assert.equal(await banner.textContent(), "Global hotkey isn't active yet. You can still record a test below.");
    await banner.waitFor({ state: 'hidden', timeout: 15000 });
  });

  test('the narrow layout: one column, the navigation in one row without hints', async (t) => {
    const { page } = await openPreview(t, { width: 640, height: 900 });
    const rail = await page.locator('.rail').boundingBox();
    const main = await page.locator('.main').boundingBox();
    assert.ok(rail.y + rail.height <= main.y + 1, 'the rail sits above the form');
    assert.ok(Math.abs(rail.width - main.width) < 2, 'one column');
    const tops = await page.locator('.nav-entry').evaluateAll((n) => n.map((x) => x.getBoundingClientRect().top));
    assert.equal(new Set(tops).size, 1);
    assert.equal(await page.locator('.nav-hint:visible').count(), 0);
    await shot(page, 'narrow-general', { fullPage: true });
    await go(page, 'about');
    const fact = await page.locator('.fact').first().evaluate((n) => {
      const [dt, dd] = n.children;
      return dd.getBoundingClientRect().top >= dt.getBoundingClientRect().bottom - 1;
    });
    assert.ok(fact, 'about facts stack');
    await shot(page, 'narrow-about', { fullPage: true });
  });
});
