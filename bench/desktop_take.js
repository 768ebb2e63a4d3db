// Release of the hotkey → text in the focused window, on the real desktop program: takes of a
// chosen length into our own text window, the stand-in service answering at once, cleanup off.
// The figure is the program's own `release=` field of each take's timings line (from the
// release to the text confirmed in the window), with the press → "recording" event time
// (`keydown_overlay_ms=`) and, over a few short takes, the press → the overlay's first frame.
// Prints the median over the takes; one hands-free take of the chosen length is measured the
// same way when asked.
//
//   node bench/desktop_take.js TAKES SECONDS [HANDS_FREE_SECONDS [PRESSES]]
// Runs inside scripts/with_pulse_server.sh + with_xvfb.sh --wm (see bench/desktop_take.sh).
import { Wisp, configFolder, eventually, keys, sleep, speak, startLoopback, textWindow } from '../tests/shell/wisp_app.js';

const [takes = 20, seconds = 10, handsFree = 0, presses = 10] = process.argv.slice(2).map(Number);
const cleanups = [];
const scope = { after: (f) => cleanups.push(f) };
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};

const loopback = await startLoopback(scope, 0);
const config = configFolder();
const wisp = new Wisp({ config, env: { WISP_API_BASE: loopback } });
await wisp.start();
await wisp.connect();
await wisp.waitForLog(/Wisp ready/);
await wisp.invoke('set_api_key', { key: 'gsk_' + 'b'.repeat(48) });
const editor = await textWindow(scope);
editor.focus();
// DevTools is attached only for the set-up: a user's program runs without it, and its events
// would cost the web engine and this process CPU in the middle of every take.
await Promise.race([wisp.browser.close().catch(() => {}), sleep(3000)]);
wisp.browser = null;

const timings = () => wisp.log().split('\n').filter((l) => l.includes(' info stages held='));
const field = (line, name) => Number((line.match(new RegExp(` ${name}=(\\d+)`)) || [])[1]);

async function take(holdSeconds, handsFreeTake) {
  const before = timings().length;
  if (handsFreeTake) {
    keys('press', 'Control_L', 'Super_L');
    keys('release', 'Super_L', 'Control_L');
    await sleep(80);
    keys('press', 'Control_L', 'Super_L');
    keys('release', 'Super_L', 'Control_L');
  } else {
    keys('press', 'Control_L', 'Super_L');
  }
  const end = Date.now() + holdSeconds * 1000;
  while (Date.now() < end - 3000) {
    speak('Dictation keeps going while the hotkey is down, sentence after sentence.');
    await sleep(4000);
  }
  await sleep(Math.max(0, end - Date.now()));
  if (handsFreeTake) {
    keys('press', 'Control_L', 'Super_L');
    keys('release', 'Super_L', 'Control_L');
  } else {
    keys('release', 'Super_L', 'Control_L');
  }
  await eventually('the take to finish', () => timings().length > before, 120000);
  await sleep(2000);
  return timings().at(-1);
}

// Press → the overlay's first frame showing "recording", over short takes with DevTools
// attached again. The page notes the wall-clock time of the task that follows its first
// rendering update after the event (the frame is then produced); the program's log line
// "listen keydown_overlay_ms=N", stamped N ms after the controller took the press, gives the
// press on the same clock.
async function pressToFrame(count) {
  await wisp.connect();
  await wisp.overlay.evaluate(() => {
    window.wispFrames = [];
    let last = 'idle';
    window.__WISP_HOST__.listen('dictation-state', (state) => {
      if (state?.phase === 'recording' && last !== 'recording') {
        requestAnimationFrame(() => {
          const after = new MessageChannel();
          after.port1.onmessage = () => window.wispFrames.push(Date.now());
          after.port2.postMessage(0);
        });
      }
      last = state?.phase;
    });
  });
  const pressLines = () => wisp.log().split('\n').filter((l) => / info listen keydown_overlay_ms=\d+$/.test(l));
  const drawn = [];
  for (let i = 0; i < count; i++) {
    const lines = pressLines().length;
    await take(2, false);
    const line = pressLines()[lines];
    const [, logged, overlayMs] = line.match(/^(\d+) info listen keydown_overlay_ms=(\d+)$/).map(Number);
    const frames = await wisp.overlay.evaluate(() => window.wispFrames.splice(0));
    drawn.push(frames[0] - (logged - overlayMs));
  }
  await Promise.race([wisp.browser.close().catch(() => {}), sleep(3000)]);
  wisp.browser = null;
  return drawn;
}

try {
  const release = [];
  const overlay = [];
  for (let i = 0; i < takes; i++) {
    const line = await take(seconds, false);
    if (process.env.WISP_BENCH_VERBOSE) console.log(line);
    release.push(field(line, 'release'));
    overlay.push(field(line, 'keydown_overlay_ms'));
  }
  console.log(`${takes} takes of ${seconds} s: release → text median ${median(release)} ms ` +
    `(min ${Math.min(...release)}, max ${Math.max(...release)}); press → "recording" event median ${median(overlay)} ms`);
  if (presses > 0) {
    const drawn = await pressToFrame(presses);
    console.log(`${presses} presses: press → the overlay's first frame showing "recording" median ${median(drawn)} ms ` +
      `(min ${Math.min(...drawn)}, max ${Math.max(...drawn)})`);
  }
  if (handsFree > 0) {
    const line = await take(handsFree, true);
    console.log(`hands-free take of ${handsFree} s: release → text ${field(line, 'release')} ms (${line.replace(/^\d+ info /, '')})`);
  }
} finally {
  await wisp.stop();
  for (const f of cleanups) f();
}
