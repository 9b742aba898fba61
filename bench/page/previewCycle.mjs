// The whole preview as a user meets it: a click on a row's preview button, the photo
// painted in the box, a click on the overlay, the box gone from the screen. A timer in
// the page notes the longest hold of the page's thread over the cycle.
import { setTimeout as sleep } from 'node:timers/promises';
import { PageError } from '../../tests/e2e/harness/index.mjs';

const TICK_MS = 10;

function startHoldWatch(app) {
  return app.runInPage((tick) => {
    const watch = { last: performance.now(), longest: 0 };
    watch.timer = setInterval(() => {
      const now = performance.now();
      watch.longest = Math.max(watch.longest, now - watch.last);
      watch.last = now;
    }, tick);
    window.__holdWatch = watch;
  }, TICK_MS);
}

function stopHoldWatch(app) {
  return app.runInPage(() => {
    const watch = window.__holdWatch;
    clearInterval(watch.timer);
    return Math.max(watch.longest, performance.now() - watch.last);
  });
}

// Resolves once the page shows `what` ("painted": the preview's photo loaded and shown, and
// a frame drawn since; "gone": the box removed and a frame drawn since), with the page's clock.
async function shown(app, what, { timeout = 30000 } = {}) {
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    // The driver now and then fails to read a script's answer on a busy machine: asked again.
    const at = await app.runInPage(async (wanted) => {
      const image = document.querySelector('.preview-image');
      const ready = wanted === 'painted'
        ? Boolean(image && image.complete && image.naturalWidth > 0 && getComputedStyle(image).visibility !== 'hidden')
        : !document.querySelector('.preview-modal-overlay');
      if (!ready) return null;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return Date.now();
    }, what).catch((error) => {
      if (error instanceof PageError) throw error;
      return null;
    });
    if (at !== null) return at;
    await sleep(10);
  }
  throw new Error(`the page did not show the preview ${what} within ${timeout / 1000} s`);
}

// One cycle on the preview button at `point`: the time until the photo was painted,
// until the box was gone after the closing click, and the longest hold over both.
export async function timedPreviewCycle(app, point) {
  await startHoldWatch(app);
  const opened = Date.now();
  await app.driver.actions().move({ ...point, origin: 'viewport' }).click().perform();
  const painted = await shown(app, 'painted');
  const closed = Date.now();
  await app.driver.actions().move({ x: 5, y: 5, origin: 'viewport' }).click().perform();
  const gone = await shown(app, 'gone');
  await sleep(200);
  const longestHoldMs = await stopHoldWatch(app);
  return { paintedMs: painted - opened, goneMs: gone - closed, longestHoldMs };
}
