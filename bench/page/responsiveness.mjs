// What a user meets while a run is under way: how soon a click on a row's preview
// button shows the preview (its box drawn; the photo itself loads and decodes then), and
// how soon picked photos appear as rows, beside the same when the page is idle. The page
// notes the moment each shows (after the next frame); the benchmark notes when it sent the
// input, on the same clock.
import { setTimeout as sleep } from 'node:timers/promises';
import { timedPreviewCycle } from './previewCycle.mjs';

const CLICK_EVERY_MS = 700;

function installWatch(app) {
  return app.runInPage(() => {
    const watch = { previewShownAt: null, rowsShownAt: null, rowsWanted: Infinity, steps: {} };
    window.__watch = watch;
    const wall = () => performance.timeOrigin + performance.now();
    // Where a click's time goes: when the web view made each input event and when the
    // page's thread got to it, when the preview entered the page and when its frame began.
    window.addEventListener('change', () => {
      if (watch.rowsWanted !== Infinity && watch.filesHandedAt === null) watch.filesHandedAt = wall();
    }, { capture: true });
    for (const type of ['mousemove', 'mousedown', 'mouseup', 'click']) {
      window.addEventListener(type, (event) => {
        if (watch.steps[type]) return;
        watch.steps[type] = { made: performance.timeOrigin + event.timeStamp, handled: wall() };
      }, { capture: true });
    }
    new MutationObserver(() => {
      if (document.querySelector('.preview-modal-content') && watch.previewShownAt === null && !watch.previewPending) {
        watch.previewPending = true;
        watch.steps.inPage = wall();
        requestAnimationFrame(() => {
          watch.steps.frame = wall();
          setTimeout(() => { watch.previewShownAt = wall(); }, 0);
        });
      }
      if (watch.rowsShownAt === null && document.querySelectorAll('.file-item').length >= watch.rowsWanted) {
        watch.rowsShownAt = wall();
        watch.rowsWanted = Infinity;
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

// The viewport points of the preview buttons that a click there would reach (rows in
// view of the list).
function previewButtonPoints(app) {
  return app.runInPage(() => [...document.querySelectorAll('.file-item button[title="预览原始图片"]')]
    .map((button) => {
      const r = button.getBoundingClientRect();
      const point = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      return button.contains(document.elementFromPoint(point.x, point.y)) ? point : null;
    })
    .filter(Boolean));
}

async function waitInPage(app, key, { timeout = 20000 } = {}) {
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    const at = await app.runInPage((k) => window.__watch[k], key);
    if (at !== null) return at;
    await sleep(20);
  }
  const state = await app.runInPage(() => ({
    modal: Boolean(document.querySelector('.preview-modal-overlay')),
    image: document.querySelector('.preview-image')?.complete,
    rows: document.querySelectorAll('.file-item').length,
    watch: JSON.stringify(window.__watch),
  }));
  throw new Error(`the page did not note ${key} within ${timeout / 1000} s: ${JSON.stringify(state)}`);
}

// One click on the preview button of a row in view, timed until the preview shows; then
// it is closed with a click on the overlay. The buttons are found anew each time, as
// added rows can change the list's layout.
async function timedPreviewClick(app, row) {
  const points = (await previewButtonPoints(app)).slice(0, 8);
  const point = points[row % points.length];
  await app.runInPage(() => Object.assign(window.__watch, { previewShownAt: null, previewPending: false, steps: {} }));
  const sent = Date.now();
  await app.driver.actions().move({ ...point, origin: 'viewport' }).click().perform();
  const shownAt = await waitInPage(app, 'previewShownAt');
  const steps = await app.runInPage(() => window.__watch.steps);
  await app.driver.actions().move({ x: 5, y: 5, origin: 'viewport' }).click().perform();
  await app.runInPage(() => new Promise((resolve) => {
    const closed = () => (document.querySelector('.preview-modal-overlay') ? setTimeout(closed, 20) : resolve());
    closed();
  }));
  return { ms: shownAt - sent, phases: clickPhases(sent, steps, shownAt) };
}

// A click's time in phases, each from the end of the one before: until the web view made
// the mouse-down, until the page's thread handled it, until the click was handled, until
// the preview was in the page, until its frame began, until the frame was done.
function clickPhases(sent, steps, shownAt) {
  const marks = [
    ['made', steps.mousedown?.made],
    ['down handled', steps.mousedown?.handled],
    ['click handled', steps.click?.handled],
    ['in page', steps.inPage],
    ['frame began', steps.frame],
    ['frame done', shownAt],
  ];
  let last = sent;
  return marks.map(([name, at]) => {
    const ms = at === undefined ? NaN : at - last;
    if (at !== undefined) last = at;
    return [name, ms];
  });
}

const running = (app) => app.runInPage(() => [...document.querySelectorAll('button')]
  .some((button) => button.textContent.trim() === '处理中…'));

async function timedPick(app, page, photos) {
  const before = (await page.rows()).length;
  await app.runInPage((wanted) => Object.assign(window.__watch, { rowsShownAt: null, filesHandedAt: null, rowsWanted: wanted }), before + photos.length);
  const sent = Date.now();
  await page.addThroughInput(photos);
  const shownAt = await waitInPage(app, 'rowsShownAt');
  const handedAt = await app.runInPage(() => window.__watch.filesHandedAt);
  return { ms: shownAt - sent, handedMs: handedAt - sent };
}

async function previewCycle(app, row) {
  const points = (await previewButtonPoints(app)).slice(0, 8);
  return timedPreviewCycle(app, points[row % points.length]);
}

// The first preview of a program just started, which a user meets first: the web view's
// first paint of a large photo costs more than the ones after it.
export const firstPreviewCycle = (app) => previewCycle(app, 0);

// Idle figures first, then a run during which the preview buttons are clicked over and
// over (every other time the whole cycle: the photo painted, then closed) and a batch of
// `picks` is picked at each of evenly spaced moments of `expectedSeconds` (each pick adds
// its batch of photos to the list).
export async function measureResponsiveness(app, page, { idlePicks, runPicks, expectedSeconds }) {
  await installWatch(app);
  const idleClicks = [];
  for (let i = 0; i < 5; i += 1) idleClicks.push(await timedPreviewClick(app, i));
  const idleCycles = [];
  for (let i = 0; i < 3; i += 1) idleCycles.push(await previewCycle(app, i));
  const idlePickTimes = [];
  for (const batch of idlePicks) idlePickTimes.push(await timedPick(app, page, batch));

  await page.click('开始压缩');
  const started = Date.now();
  const runClicks = [];
  const runPickTimes = [];
  const runCycles = [];
  const pickAt = (n) => ((n + 1) * expectedSeconds * 1000) / (runPicks.length + 1);
  await sleep(300);
  for (let row = 0; await running(app); row += 1) {
    if (runPickTimes.length < runPicks.length && Date.now() - started > pickAt(runPickTimes.length)) {
      runPickTimes.push(await timedPick(app, page, runPicks[runPickTimes.length]));
      continue;
    }
    if (row % 2 === 1) runCycles.push(await previewCycle(app, row));
    else runClicks.push(await timedPreviewClick(app, row));
    await sleep(CLICK_EVERY_MS);
  }
  return { idleClicks, runClicks, idleCycles, runCycles, idlePickTimes, runPickTimes };
}
