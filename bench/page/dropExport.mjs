// Drops and exports in the real program: photos dropped from outside (a real XDND drop)
// against the same photos picked, a small drop while a run is under way against the same
// drop idle, and the export of a run's outputs into a fresh folder. Each time is measured
// in the page, from the moment it gets the drop or the picked files (or the export
// button's click) until the rows (or the export's notice) are shown, so the drag gesture
// and the driver's own path are left out. Each timed action but the drop during a run
// starts once the program has been quiet for a while, not during what the one before
// it set going.
//
//   KELVADRA_BIN=build/kelvadra KELVADRA_DRAG_SOURCE=build/tests/e2e/kelvadra_drag_source \
//     node bench/page/dropExport.mjs [--exports] [photos] [dropped during a run] [large export] [repeats]
//
// With --exports only the two export rows are timed: the photos are picked and
// compressed without the drop rows before them. Each export row says how many files the
// export wrote.
import { rm } from 'node:fs/promises';
import path from 'node:path';

import { startSession, waitFor } from '../../tests/e2e/harness/index.mjs';
import { PagePilot } from '../../tests/e2e/page-app.mjs';
import { generatePhotos } from './photos.mjs';
import { untilQuiet } from './processCpu.mjs';

const exportsOnly = process.argv.includes('--exports');
const [count = 30, during = 6, large = 100, repeats = 2] = process.argv.slice(2).filter((arg) => arg !== '--exports').map(Number);
const [WIDTH, HEIGHT, DISTINCT_PHOTOS] = [4000, 3000, 20];
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const seconds = (list) => `${(median(list) / 1000).toFixed(2)} s (median of ${list.length}${list.length > 1
  ? `, ${list.map((ms) => (ms / 1000).toFixed(2)).join(' / ')}` : ''})`;

// Marks in the page: when a native drop, a pick or an export click arrives, when the
// list reaches each number of rows, and when the export's success notice shows.
const installWatch = (app) => app.runInPage(() => {
  const watch = { startedAt: null, rowsAt: new Map(), noticeAt: null };
  window.__dropWatch = watch;
  const mark = () => { watch.startedAt = performance.now(); watch.rowsAt.clear(); watch.noticeAt = null; };
  // Native drop events reach the page as messages of the event facility.
  for (const name of ['kelvadra-ipc-event', 'kelvadra-ipc-channel']) {
    window.addEventListener(name, (event) => { if (String(event.detail).includes('"type":"drop"')) mark(); }, true);
  }
  document.addEventListener('change', (event) => { if (event.target.matches?.('input.hidden-file')) mark(); }, true);
  document.addEventListener('click', (event) => {
    if (event.target.closest?.('button')?.textContent.trim() === '导出压缩结果') mark();
  }, true);
  new MutationObserver(() => {
    const rows = document.querySelectorAll('.file-item').length;
    if (!watch.rowsAt.has(rows)) watch.rowsAt.set(rows, performance.now());
    const notice = document.querySelector('.notice-modal-content');
    if (watch.noticeAt === null && notice?.textContent.includes('导出成功')) {
      watch.noticeAt = performance.now();
      watch.written = Number(/已保存 (\d+) 张/.exec(notice.textContent)?.[1]);
    }
  }).observe(document.body, { childList: true, subtree: true });
});

const sinceStart = (app, what, arg) => waitFor(() => app.runInPage((kind, rows) => {
  const watch = window.__dropWatch;
  const at = kind === 'rows' ? watch.rowsAt.get(rows) : watch.noticeAt;
  return watch.startedAt !== null && at !== undefined && at !== null ? at - watch.startedAt : null;
}, what, arg), { timeout: 300000, interval: 20, what: `${what} ${arg ?? ''}` });

async function clear(app, page) {
  if ((await page.rows()).length > 0) await page.click('清空图片');
  await waitFor(async () => (await page.rows()).length === 0, { what: 'an empty list' });
  await app.runInPage(() => { window.__dropWatch.startedAt = null; });
}

async function pick(app, page, photos, total) {
  await untilQuiet(await app.pid());
  await app.runInPage(() => { window.__dropWatch.startedAt = null; });
  await page.addThroughInput(photos);
  return sinceStart(app, 'rows', total);
}

async function drop(session, app, photos, total, { settled = true } = {}) {
  if (settled) await untilQuiet(await app.pid());
  await app.runInPage(() => { window.__dropWatch.startedAt = null; });
  if (!(await session.dropFiles(photos))) throw new Error('the drop did not happen');
  return sinceStart(app, 'rows', total);
}

// Each export's time; `written` gathers the numbers of files the exports wrote.
async function exportAll(app, page, written) {
  await rm(path.join(app.home, 'Kelvadra'), { recursive: true, force: true });
  await untilQuiet(await app.pid());
  await app.runInPage(() => { window.__dropWatch.startedAt = null; });
  await page.click('导出压缩结果');
  const ms = await sinceStart(app, 'notice');
  written.add(await app.runInPage(() => window.__dropWatch.written));
  await page.closeNotice();
  return ms;
}

async function compressAll(page) {
  await page.click('开始压缩');
  await page.waitForButton('处理中…');
  await page.waitForButton('开始压缩', { timeout: 60 * 60 * 1000 });
}

async function timeExports(app, page, label) {
  const [times, written] = [[], new Set()];
  for (let r = 0; r < repeats; r += 1) times.push(await exportAll(app, page, written));
  console.log(`export of ${label} outputs into a fresh folder: ${seconds(times)} (${[...written].join(' / ')} files written)`);
}

// The two export rows; the first exports what the list holds already.
async function exportRows(app, page, firstLabel) {
  await timeExports(app, page, firstLabel);
  await clear(app, page);
  await pick(app, page, photos.paths.slice(0, large), large);
  await compressAll(page);
  await timeExports(app, page, large);
}

// The drop rows: picked against dropped, and a small drop during a run against idle; the
// list ends with the run's outputs.
async function dropRows(session, app, page) {
  const few = photos.paths.slice(count, count + during);
  const [picked, dropped] = [[], []];
  for (let r = 0; r < repeats; r += 1) {
    picked.push(await pick(app, page, photos.paths.slice(0, count), count));
    await clear(app, page);
    dropped.push(await drop(session, app, photos.paths.slice(0, count), count));
    await clear(app, page);
  }
  console.log(`${count} photos of ${WIDTH}×${HEIGHT} to rows shown: picked ${seconds(picked)}; dropped ${seconds(dropped)}; ` +
    `dropped / picked ${(median(dropped) / median(picked)).toFixed(2)}`);

  const idle = [];
  for (let r = 0; r < repeats; r += 1) {
    idle.push(await drop(session, app, few, during));
    await clear(app, page);
  }
  await pick(app, page, photos.paths.slice(0, count), count);
  await page.click('开始压缩');
  await page.waitForButton('处理中…');
  const inRun = await drop(session, app, few, count + during, { settled: false });
  const runEnded = await page.waitForButton('开始压缩', { timeout: 30 * 60 * 1000 }).then(() => true);
  console.log(`${during} photos dropped to rows shown: idle ${seconds(idle)}; during a run ${seconds([inRun])}` +
    ` (${(inRun / median(idle)).toFixed(2)} × idle${runEnded ? '' : '; the run did not end'})`);
}

const photos = await generatePhotos({ count: Math.max(large, count + during), distinct: DISTINCT_PHOTOS, width: WIDTH, height: HEIGHT });
const session = await startSession();
try {
  const app = await session.launch();
  const page = new PagePilot(app);
  await installWatch(app);
  if (exportsOnly) {
    await pick(app, page, photos.paths.slice(0, count), count);
    await compressAll(page);
  } else {
    await dropRows(session, app, page);
  }
  await exportRows(app, page, count);
} finally {
  await session.close();
  await photos.remove();
}
