// The page's pure formatting and rule helpers, run in Node on the same module the page loads.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  barHeights, captureKeyName, entryDuration, entryTime, errorText, hotkeyLabel, micOptions, micSituation,
  modelName, recordingTime, tidySettings,
} from '../../ui/format.js';

describe('formatting', () => {
  test('durations: round to tenths, never below 0.1 s', () => {
    for (const [ms, shown] of [[40, '0.1s'], [0, '0.1s'], [3100, '3.1s'], [3149, '3.1s'], [3150, '3.2s'], [61000, '61.0s']]) {
      assert.equal(entryDuration(ms), shown, `${ms} ms`);
    }
  });

  test('hotkey labels', () => {
    const cases = [
      [{ ctrl: true, win: true, key: null }, 'Ctrl + Win'],
      [{ ctrl: true, win: true, key: 'v' }, 'Ctrl + Win + V'],
      [{ ctrl: true, alt: true, key: 'pagedown' }, 'Ctrl + Alt + Page Down'],
      [{ shift: true, key: 'f5' }, 'Shift + F5'],
      [{ alt: true, key: 'space' }, 'Alt + Space'],
      [{ key: 'space' }, 'Space'],
      [{ ctrl: true, key: 'vk:93' }, 'Ctrl + vk:93'],
      [{}, 'Not set'],
    ];
    for (const [hotkey, label] of cases) assert.equal(hotkeyLabel(hotkey), label);
  });

  test('model names, error texts, entry times', () => {
    assert.equal(modelName('whisper-large-v3'), 'Whisper Large v3');
    assert.equal(modelName('whisper-large-v3-turbo'), 'Whisper Large v3 Turbo');
    assert.equal(modelName('distil-whisper'), 'distil-whisper');
    assert.equal(errorText('  couldn\'t save settings: disk full '), "couldn't save settings: disk full");
    assert.equal(errorText(new Error(' boom ')), 'boom');
    for (const nothing of ['  ', null, undefined, {}, new Error('')]) assert.equal(errorText(nothing), 'Something went wrong.');
    const now = new Date(2026, 2, 14, 18, 30);
    assert.equal(entryTime(new Date(2026, 2, 14, 9, 5).getTime(), now, 'en-US'), '9:05 AM');
    assert.equal(entryTime(new Date(2026, 2, 13, 23, 59).getTime(), now, 'en-US'), 'Mar 13, 11:59 PM');
    assert.equal(entryTime(new Date(2026, 2, 14, 9, 5).getTime(), now, 'en-GB'), '9:05');
  });

  test('overlay timer and bars', () => {
    for (const [ms, shown] of [[4200, '0:04'], [65000, '1:05'], [600000, '10:00'], [null, '0:00']]) {
      assert.equal(recordingTime(ms), shown);
    }
    assert.deepEqual(barHeights(1), [10, 14, 18, 21, 17, 13, 9]);
    assert.deepEqual(barHeights(0.5), [7, 9, 11, 12, 10, 8, 6]);
    assert.deepEqual(barHeights(1.7), barHeights(1));
    for (const low of [0, -1, null]) assert.deepEqual(barHeights(low), [3, 3, 3, 3, 3, 3, 3]);
  });

  test('tidying the settings read from the core', () => {
    const tidy = tidySettings({ model: 'x', offlineModel: '', output: 'Same', verbatim: 'true', cleanupModel: '  ', extra: 1 });
    assert.equal(tidy.historyEnabled, true);
    assert.equal(tidy.offlineModel, 'base.en');
    assert.deepEqual(tidy.pasteHotkey, { ctrl: true, alt: false, shift: false, win: true, key: 'v' });
    assert.equal(tidy.output, 'english');
    assert.equal(tidy.verbatim, false);
    assert.equal(tidy.cleanupModel, 'openai/gpt-oss-20b');
    assert.equal(tidy.extra, 1);
    assert.equal(tidySettings({ historyEnabled: false }).historyEnabled, false);
    assert.equal(tidySettings({ cleanupModel: ' qwen/qwen3.6-27b ' }).cleanupModel, 'qwen/qwen3.6-27b');
  });

  test('microphones: the match rule, the options and the note table', () => {
    const follows = 'This follows Windows when you plug or unplug a headset.';
    const mics = [{ name: 'usb mic', isDefault: false }, { name: 'Array', isDefault: true }];
    assert.deepEqual(micOptions('  USB  Mic ', mics).selected, 'usb mic');
    assert.equal(micOptions('  USB  Mic ', mics).options.length, 3);
    assert.deepEqual(micOptions(null, []).options, [{ value: '', text: 'System default (auto)' }]);
    assert.deepEqual(micSituation(null, []), {
      value: 'No microphone', note: 'No microphone is connected. Plug one in and Wisp will use it automatically.',
    });
    assert.deepEqual(micSituation(null, mics, follows), { value: 'Array', note: `In use: Array (system default). ${follows}` });
    assert.equal(micSituation('Gone', mics).note, "Gone isn't connected. Using Array until it's back.");
    assert.deepEqual(micSituation('Gone', []), { value: 'Unavailable', note: "Gone isn't connected, and no other microphone is available." });
    // Without a device marked default, the first one stands in.
    assert.equal(micSituation(null, [{ name: 'Only', isDefault: false }], follows).value, 'Only');
  });

  test('capture key names', () => {
    const cases = [
      ['Space', ' ', 'space'], ['F5', 'F5', 'f5'], ['F12', 'F12', 'f12'], ['KeyQ', 'a', 'q'], ['Digit7', '&', '7'],
      ['Numpad7', '7', null], ['NumpadEnter', 'Enter', 'enter'], ['ArrowLeft', 'ArrowLeft', 'left'],
      ['PageDown', 'PageDown', 'pagedown'], ['Backquote', '`', null], ['Escape', 'Escape', null], ['F13', 'F13', 'f13'],
    ];
    for (const [code, key, name] of cases) assert.equal(captureKeyName(code, key), name, `${code}/${key}`);
  });
});
