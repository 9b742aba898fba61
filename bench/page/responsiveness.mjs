// What a user meets while a run is under way: how soon a click on a row's preview
// button shows the preview (its box drawn; the photo itself loads and decodes then), and how soon picked photos appear as rows, beside the same
// when the page is idle. The page notes the moment each shows (after the next frame);
// the benchmark notes when it sent the input, on the same clock.
import { setTimeout as sleep } from 'node:timers/promises';

const CLICK_EVERY_MS = 700;

function installWatch(app) {
  return app.runInPage(() => {
    const watch = { previewShownAt: null, rowsShownAt: null, rowsWanted: Infinity };
    window.__watch = watch;
    const wall = () => performance.timeOrigin + performance.now();
    const afterFrame = (note) => requestAnimationFrame(() => setTimeout(() => note(wall()), 0));
    new MutationObserver(() => {
      if (document.querySelector('.preview-modal-content') && watch.previewShownAt === null && !watch.previewPending) {
        watch.previewPending = true;
        afterFrame((at) => { watch.previewShownAt = at; });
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
  await app.runInPage(() => Object.assign(window.__watch, { previewShownAt: null, previewPending: false }));
  const points = (await previewButtonPoints(app)).slice(0, 8);
  const point = points[row % points.length];
  const sent = Date.now();
  await app.driver.actions().move({ ...point, origin: 'viewport' }).click().perform();
  const shownAt = await waitInPage(app, 'previewShownAt');
  await app.driver.actions().move({ x: 5, y: 5, origin: 'viewport' }).click().perform();
  await app.runInPage(() => new Promise((resolve) => {
    const closed = () => (document.querySelector('.preview-modal-overlay') ? setTimeout(closed, 20) : resolve());
    closed();
  }));
  return shownAt - sent;
}

const running = (app) => app.runInPage(() => [...document.querySelectorAll('button')]
  .some((button) => button.textContent.trim() === '处理中…'));

async function timedPick(app, page, photos) {
  const before = (await page.rows()).length;
  await app.runInPage((wanted) => Object.assign(window.__watch, { rowsShownAt: null, rowsWanted: wanted }), before + photos.length);
  const sent = Date.now();
  await page.addThroughInput(photos);
  return (await waitInPage(app, 'rowsShownAt')) - sent;
}

// Idle figures first, then a run during which the preview buttons are clicked over and
// over and `photos` are picked once, a third of `expectedSeconds` into it.
export async function measureResponsiveness(app, page, { idlePhotos, runPhotos, expectedSeconds }) {
  await installWatch(app);
  const idleClicks = [];
  for (let i = 0; i < 5; i += 1) idleClicks.push(await timedPreviewClick(app, i));
  const idlePickMs = await timedPick(app, page, idlePhotos);

  await page.click('开始压缩');
  const started = Date.now();
  const runClicks = [];
  let runPickMs = null;
  await sleep(300);
  for (let row = 0; await running(app); row += 1) {
    if (runPickMs === null && Date.now() - started > (expectedSeconds * 1000) / 3) {
      runPickMs = await timedPick(app, page, runPhotos);
      continue;
    }
    runClicks.push(await timedPreviewClick(app, row));
    await sleep(CLICK_EVERY_MS);
  }
  return { idleClicks, runClicks, idlePickMs, runPickMs };
}
