// The overlay view: the preview's sample states and the states a host emits.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, openPage, shot, standInHost } from './harness.js';

const OVERLAY = { width: 420, height: 160 };

async function drawn(page) {
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const visible = (n) => !n.hidden && n.closest('[hidden]') === null;
    return {
      shown: !q('.ov-view').hidden,
      phase: q('.ov-pill').dataset.phase,
      label: q('.ov-label').textContent,
      detail: visible(q('.ov-detail')) ? q('.ov-detail').textContent : null,
      bars: visible(q('.ov-bars')) ? [...document.querySelectorAll('.ov-bar')].map((b) => parseInt(b.style.height, 10)) : null,
      engine: visible(q('.ov-engine')) ? q('.ov-engine').textContent : null,
      timer: visible(q('.ov-timer')) ? q('.ov-timer').textContent : null,
    };
  });
}

describe('overlay', () => {
  const samples = [
    ['recording', { label: 'Listening', detail: 'Microphone Array · system default', bars: [7, 10, 12, 14, 12, 9, 7], engine: null, timer: '0:04' }],
    ['arming', { label: 'Listening', detail: null, bars: [6, 7, 9, 10, 9, 7, 6], engine: null, timer: '0:00' }],
    ['transcribing', { label: 'Transcribing', detail: null, bars: null, engine: null, timer: null }],
    ['done', { label: 'Inserted', detail: null, bars: null, engine: 'Groq', timer: null }],
    ['typed', { label: 'Typed', detail: null, bars: null, engine: 'On this PC', timer: null }],
    ['error', { label: 'Not inserted', detail: 'Groq rejected the API key. Check it in Settings.', bars: null, engine: null, timer: null }],
  ];
  for (const [demo, expected] of samples) {
    test(`preview sample "${demo}"`, async (t) => {
      const { page, errors } = await openPage(t, { query: `?view=overlay&demo=${demo}`, ...OVERLAY });
      await page.locator('.ov-pill').waitFor();
      const seen = await drawn(page);
      assert.equal(seen.shown, true);
      delete seen.shown;
      delete seen.phase;
      assert.deepEqual(seen, expected);
      await shot(page, `overlay-${demo}`);
      assert.deepEqual(errors, []);
    });
  }

  test('the preview buttons draw their samples on a solid backdrop', async (t) => {
    const { page } = await openPage(t, { query: '?view=overlay', ...OVERLAY });
    assert.equal(await page.locator('body').getAttribute('class'), 'view-overlay browser-preview');
    assert.deepEqual(await page.locator('.ov-demo button').allTextContents(), ['recording', 'transcribing', 'done', 'typed', 'error']);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(42, 39, 34)');
    await page.getByRole('button', { name: 'error' }).click();
    assert.equal((await drawn(page)).label, 'Not inserted');
    assert.equal(await page.locator('.ov-pill').evaluate((n) => getComputedStyle(n).borderRadius), '18px');
    await page.getByRole('button', { name: 'recording' }).click();
    assert.equal((await drawn(page)).timer, '0:04');
  });

  test('hosted: hidden at idle, then each state as it arrives', async (t) => {
    const { page } = await openPage(t, { host: standInHost({ label: 'overlay' }), ...OVERLAY });
    await page.locator('.ov-pill').waitFor({ state: 'attached' });
    assert.equal((await drawn(page)).shown, false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');

    const state = (phase, extra = {}) => ({ phase, message: null, elapsedMs: 0, level: 0, engine: null, ...extra });
    await emit(page, 'dictation-state', state('recording', { message: 'Hands-free — tap the hotkey to stop', elapsedMs: 65000, level: 1 }));
    let seen = await drawn(page);
    assert.equal(seen.shown, true);
    assert.equal(seen.label, 'Listening');
    assert.equal(seen.detail, 'Hands-free — tap the hotkey to stop');
    assert.equal(seen.timer, '1:05');
    assert.deepEqual(seen.bars, [10, 14, 18, 21, 17, 13, 9]);
    await shot(page, 'overlay-hands-free');

    await emit(page, 'dictation-state', state('recording', { elapsedMs: 600000, level: null }));
    seen = await drawn(page);
    assert.equal(seen.timer, '10:00');
    assert.deepEqual(seen.bars, [3, 3, 3, 3, 3, 3, 3]);

    await emit(page, 'dictation-state', state('warming-up', { message: 'Warming up' }));
    seen = await drawn(page);
    assert.deepEqual([seen.shown, seen.label, seen.bars, seen.timer], [true, 'Ready', null, null]);

    await emit(page, 'dictation-state', state('done', { message: 'Inserted', engine: ' Groq ' }));
    seen = await drawn(page);
    assert.deepEqual([seen.label, seen.detail, seen.engine], ['Inserted', null, 'Groq']);
    assert.equal(await page.locator('.ov-engine').evaluate((n) => getComputedStyle(n).textTransform), 'uppercase');

    await emit(page, 'dictation-state', state('idle'));
    assert.equal((await drawn(page)).shown, false);
  });

  test('a long error shows at most six lines, in the danger colour', async (t) => {
    const { page } = await openPage(t, { host: standInHost({ label: 'overlay' }), width: 340, height: 148 });
    await page.locator('.ov-pill').waitFor({ state: 'attached' });
    const message = 'Groq could not transcribe this take because the service answered with an error that goes on and on. '.repeat(6);
    await emit(page, 'dictation-state', { phase: 'error', message, elapsedMs: 0, level: 0, engine: null });
    const detail = page.locator('.ov-detail');
    const box = await detail.evaluate((n) => {
      const style = getComputedStyle(n);
      return { lines: n.clientHeight / parseFloat(style.lineHeight), color: style.color, cut: n.scrollHeight > n.clientHeight };
    });
    assert.ok(box.lines <= 6.01 && box.lines > 5.5, `${box.lines} lines`);
    assert.ok(box.cut, 'the rest is cut');
    assert.equal(box.color, 'rgb(240, 178, 166)');
    const pill = await page.locator('.ov-pill').boundingBox();
    assert.ok(pill.width <= 280 && pill.width >= 188, `pill ${pill.width} px wide`);
    await shot(page, 'overlay-long-error');
  });
});
