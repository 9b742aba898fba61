// Page benchmark: the real program compresses a batch of generated photo-like JPEGs
// in the smart mode at the default 300 KB and reports the time, the canvas encodings
// per image and the peak memory of the program and its web view processes.
//
//   KELVADRA_BIN=build-page/kelvadra node bench/page/run.mjs [count] [width] [height]
import { mkdir, readdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { startSession } from '../../tests/e2e/harness/index.mjs';
import { PagePilot, parseOutputBadge } from '../../tests/e2e/page-app.mjs';
import { makePhoto } from '../../tests/e2e/page-fixtures.mjs';
import { processTree, pssKb, startMemorySampler } from './processMemory.mjs';

const [count = 20, width = 4000, height = 3000] = process.argv.slice(2).map(Number);

// Generating a 12-megapixel plasma takes seconds, so the set is kept between runs.
async function photoSet() {
  const folder = path.join(os.tmpdir(), `kelvadra-bench-photos-${width}x${height}`);
  await mkdir(folder, { recursive: true });
  const have = new Set(await readdir(folder));
  const names = Array.from({ length: count }, (_, i) => `photo-${String(i + 1).padStart(2, '0')}.jpg`);
  const missing = names.filter((name) => !have.has(name));
  const parallel = Math.max(1, os.cpus().length);
  for (let i = 0; i < missing.length; i += parallel) {
    await Promise.all(missing.slice(i, i + parallel).map((name) =>
      makePhoto(path.join(folder, name), width, height, Number(name.slice(6, 8)))));
  }
  return names.map((name) => path.join(folder, name));
}

const mb = (kb) => (kb / 1024).toFixed(0);

const photos = await photoSet();
const session = await startSession();
try {
  const app = await session.launch();
  const page = new PagePilot(app);
  await page.addThroughInput(photos);
  await page.waitForRows(count);
  await app.runInPage(() => {
    window.__encodings = 0;
    const toBlob = HTMLCanvasElement.prototype.toBlob;
    HTMLCanvasElement.prototype.toBlob = function counted(...args) {
      window.__encodings += 1;
      return toBlob.apply(this, args);
    };
  });

  const pid = await app.pid();
  const listedKb = processTree(pid).reduce((sum, p) => sum + pssKb(p), 0);
  const sampler = startMemorySampler(pid, 250);
  const started = Date.now();
  await page.compress({ timeout: 30 * 60 * 1000 });
  const seconds = (Date.now() - started) / 1000;
  const peaks = sampler.stop();

  const encodings = await app.runInPage(() => window.__encodings);
  const outputs = (await page.rows()).map((row) => parseOutputBadge(row.output));
  const alive = await app.runInPage(() => document.querySelectorAll('.file-item').length);
  const fits = outputs.filter((o) => o && o.kb <= 300).length;
  const sizes = outputs.map((o) => `${o.w}×${o.h}`);

  console.log(`images: ${count} of ${width}×${height} (${photos.length} files)`);
  console.log(`total: ${seconds.toFixed(1)} s, per image: ${(seconds / count).toFixed(2)} s`);
  console.log(`canvas encodings: ${encodings}, per image: ${(encodings / count).toFixed(1)}`);
  console.log(`outputs within 300 KB: ${fits} of ${outputs.length}; sizes: ${[...new Set(sizes)].join(', ')}`);
  console.log(`memory (PSS) with the images listed, before the run: ${mb(listedKb)} MB`);
  console.log(`peak memory (PSS), program and web view processes: ${mb(peaks.totalKb)} MB`);
  for (const [name, kb] of Object.entries(peaks.byName)) console.log(`  ${name}: ${mb(kb)} MB`);
  console.log(`page still answering after the run: ${alive === count ? 'yes' : 'no'}`);
} finally {
  await session.close();
}
