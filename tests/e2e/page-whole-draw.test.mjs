// Every candidate the page makes is the whole draw: the decoded element drawn at the
// candidate's size onto a fresh canvas of that size, in one draw. Checked in the real
// window for each kind of source, at every size of the search and at a limited size,
// against whole draws made in the same window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startSession } from './harness/index.mjs';
import { PagePilot, parseOutputBadge } from './page-app.mjs';
import { makeSources, makeStoredPortrait, SOURCES } from './whole-draw-fixtures.mjs';

let session;
let app;
let page;
let folder;
let sources;

before(async () => {
  folder = await mkdtemp(path.join(os.tmpdir(), 'kelvadra-whole-draw-'));
  [sources, session] = await Promise.all([makeSources(folder), startSession()]);
  app = await session.launch();
  page = new PagePilot(app);
  await recordCandidates();
});

after(async () => {
  await session?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Notes every candidate a worker serialises for the page: the size and quality asked
// for and the image it answered.
function recordCandidates() {
  return app.runInPage(() => {
    const Native = window.Worker;
    window.__candidates = [];
    window.Worker = class RecordedWorker extends Native {
      constructor(...args) {
        super(...args);
        const asked = [];
        this.asked = asked;
        this.addEventListener('message', ({ data }) => {
          const request = asked.shift();
          if (request) window.__candidates.push({ ...request, blob: data });
        });
      }

      postMessage(message, ...rest) {
        if (message?.type) this.asked.push({ width: message.width, height: message.height, type: message.type, quality: message.quality });
        return super.postMessage(message, ...rest);
      }
    };
  });
}

// The candidates of the last run that began a drawing (each size's first, the
// fallback's too), each beside the whole draw of the picked file at that size and
// quality: whether the bytes are the same and, where not, how many rows of pixels differ.
// One candidate a script, each well within the driver's time for one.
async function compareWithWholeDraws() {
  const count = await app.runInPage(() => {
    window.__drawn = window.__candidates.filter((c, i, all) => i === 0 || c.width !== all[i - 1].width || c.height !== all[i - 1].height);
    window.__candidates = [];
    return window.__drawn.length;
  });
  const results = [];
  for (let i = 0; i < count; i += 1) results.push(await app.runInPage(compareOne, i));
  return results;
}

async function compareOne(index) {
  const { width: w, height: h, type, quality, blob } = window.__drawn[index];
  const file = document.querySelector('input.hidden-file').files[0];
  const url = URL.createObjectURL(file);
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext('2d');
  if (type !== 'image/png') {
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, w, h);
  }
  context.drawImage(image, 0, 0, w, h);
  const whole = await new Promise((resolve) => canvas.toBlob(resolve, type, quality));
  canvas.width = 0;
  URL.revokeObjectURL(url);
  const [a, b] = [new Uint8Array(await whole.arrayBuffer()), new Uint8Array(await blob.arrayBuffer())];
  const same = a.length === b.length && a.every((byte, i) => byte === b[i]);
  let rows = 0;
  if (!same) {
    const pixelsOf = async (encoded) => {
      const target = new OffscreenCanvas(w, h).getContext('2d');
      target.drawImage(await createImageBitmap(encoded), 0, 0);
      return target.getImageData(0, 0, w, h).data;
    };
    const [p, q] = [await pixelsOf(whole), await pixelsOf(blob)];
    for (let y = 0; y < h; y += 1) {
      for (let i = y * w * 4; i < (y + 1) * w * 4; i += 1) {
        if (p[i] !== q[i]) {
          rows += 1;
          break;
        }
      }
    }
  }
  return { size: `${w}×${h}`, quality, same, rows, bytes: [a.length, b.length] };
}

async function compressAlone(file) {
  if ((await page.rows()).length > 0) await page.click('清空图片');
  await page.waitForRows(0);
  await page.addThroughInput([file]);
  await page.waitForRows(1);
  await app.runInPage(() => (window.__candidates = []));
  await page.compress({ timeout: 300000 });
}

const differing = (results) => results.filter((r) => !r.same);
const LARGE = ['phone-landscape.jpg', 'phone-portrait.jpg', 'phone-turned.jpg', 'camera.jpg'];

test('every size of the search, the fallback included, is the whole draw (smart mode at the smallest target)', async () => {
  await page.typeOver('.unit-input-container input', '10');
  const apart = {};
  for (const name of Object.keys(SOURCES)) {
    await compressAlone(sources[name]);
    const results = await compareWithWholeDraws();
    // The large photos miss the target at every size and so reach the fallback; smaller
    // sources may fit at one of the smallest sizes.
    assert.ok(results.length >= (LARGE.includes(name) ? 9 : 1), `${name}: ${JSON.stringify(results)}`);
    if (differing(results).length > 0) apart[name] = differing(results);
  }
  assert.deepEqual(apart, {});
});

test('a limited size is the whole draw (manual mode)', async () => {
  await page.clickText('手动压缩');
  await page.selectQuality('medium');
  await page.clickText('限制最大尺寸');
  await page.setField('.size-limits .row:nth-child(1) input', '1920');
  await page.setField('.size-limits .row:nth-child(2) input', '1080');
  try {
    const apart = {};
    for (const name of Object.keys(SOURCES)) {
      await compressAlone(sources[name]);
      const results = await compareWithWholeDraws();
      assert.equal(results.length, 1, `${name}: ${JSON.stringify(results)}`);
      if (differing(results).length > 0) apart[name] = differing(results);
    }
    assert.deepEqual(apart, {});
  } finally {
    await page.clickText('限制最大尺寸');
    await page.clickText('智能压缩');
  }
});

// The search of smart mode over whole draws of the picked file, for the sizes of the
// first two scale steps: each candidate's size, quality and bytes.
function wholeDrawCandidates(steps) {
  return app.runInPage(async (factors) => {
    const file = document.querySelector('input.hidden-file').files[0];
    const url = URL.createObjectURL(file);
    const image = new Image();
    image.src = url;
    await image.decode();
    const found = [];
    for (const g of factors) {
      const [w, h] = [Math.round(image.naturalWidth * g), Math.round(image.naturalHeight * g)];
      for (const quality of [0.92, 0.85, 0.75, 0.65, 0.55, 0.45]) {
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [w, h];
        const context = canvas.getContext('2d');
        context.fillStyle = '#ffffff';
        context.fillRect(0, 0, w, h);
        context.drawImage(image, 0, 0, w, h);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
        found.push({ g, w, h, quality, bytes: [...new Uint8Array(await blob.arrayBuffer())] });
      }
    }
    URL.revokeObjectURL(url);
    return found;
  }, steps);
}

test('smart mode settles on the candidate that the search over whole draws settles on, for a turned photo at a tight target', async () => {
  const file = await makeStoredPortrait(path.join(folder, 'stored-portrait.jpg'));
  if ((await page.rows()).length > 0) await page.click('清空图片');
  await page.waitForRows(0);
  await page.addThroughInput([file]);
  await page.waitForRows(1);
  const candidates = await wholeDrawCandidates([1, 0.9]);
  // The tightest target that the second step's smallest candidate fits: no candidate of
  // the first step fits it, so the search goes to the second step and takes the first
  // quality there whose whole draw fits, the last by a margin below the candidate's size.
  const second = candidates.filter((c) => c.g === 0.9);
  const targetKb = Math.ceil(second.at(-1).bytes.length / 1024);
  assert.ok(candidates.filter((c) => c.g === 1).every((c) => c.bytes.length > targetKb * 1024), 'the first step must miss the target');
  const expected = second.find((c) => c.bytes.length <= targetKb * 1024);
  assert.deepEqual([expected.w, expected.h], [901, 1441]);

  await page.typeOver('.unit-input-container input', String(targetKb));
  await app.runInPage(() => (window.__candidates = []));
  await page.compress();
  const output = parseOutputBadge((await page.rows())[0].output);
  assert.deepEqual([output.w, output.h], [expected.w, expected.h]);
  const settled = await app.runInPage(async () => {
    const last = window.__candidates.at(-1);
    return { w: last.width, h: last.height, quality: last.quality, bytes: [...new Uint8Array(await last.blob.arrayBuffer())] };
  });
  assert.deepEqual([settled.w, settled.h, settled.quality], [expected.w, expected.h, expected.quality]);
  assert.ok(Buffer.from(settled.bytes).equals(Buffer.from(expected.bytes)), `${settled.bytes.length} bytes, the whole draw ${expected.bytes.length}`);
});
