// compress_images on the real program with damaged sources: each bad item
// fails with its own error, the good ones in the same request come out, and
// the program lives on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startSession } from './harness/index.mjs';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'compress', 'fixtures');

let session;
let app;

before(async () => {
  session = await startSession();
  app = await session.launch();
});

after(async () => {
  await session?.close();
});

// The JPEG fixture with its frame header claiming 12000 x 12000 pixels.
async function jpegClaimingMore() {
  const bytes = await readFile(path.join(fixtures, 'quadrants.jpg'));
  for (let at = 2; at + 9 < bytes.length; at += 2 + bytes.readUInt16BE(at + 2)) {
    if (bytes[at + 1] === 0xc0) {
      bytes.writeUInt16BE(12000, at + 5);
      bytes.writeUInt16BE(12000, at + 7);
      return bytes;
    }
  }
  throw new Error('the JPEG fixture has no baseline frame header');
}

async function cut(name, length) {
  return (await readFile(path.join(fixtures, name))).subarray(0, length);
}

test('damaged sources fail their items; the good items beside them are written', async () => {
  const sources = path.join(app.home, 'sources');
  const out = path.join(app.home, 'out');
  await mkdir(sources, { recursive: true });
  const bad = [
    ['empty.webp', Buffer.alloc(0)],
    ['empty.gif', Buffer.alloc(0)],
    ['empty.png', Buffer.alloc(0)],
    ['one-byte.jpg', Buffer.from([0xff])],
    ['claims-12000.jpg', await jpegClaimingMore()],
    ['cut.jpg', await cut('quadrants.jpg', 200)],
    ['cut.png', await cut('quadrants.png', 120)],
    ['header-only.ppm', await cut('quadrants.ppm', 13)],
    ['cut.exr', await cut('quadrants.exr', 700)],
    ['cut.hdr', await cut('quadrants.hdr', 300)],
  ];
  for (const [name, bytes] of bad) await writeFile(path.join(sources, name), bytes);
  await copyFile(path.join(fixtures, 'quadrants.png'), path.join(sources, 'good.png'));
  await copyFile(path.join(fixtures, 'quadrants.webp'), path.join(sources, 'good.webp'));

  const item = (name) => ({ input: path.join(sources, name), format: 'png', quality: 80, keep_aspect: false });
  const items = [item('good.png'), ...bad.map(([name]) => item(name)), item('good.webp')];
  const answer = await app.invoke('compress_images', { items, outputDir: out });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const results = answer.value;
  assert.equal(results.length, items.length);
  for (const r of [results[0], results.at(-1)]) {
    assert.equal(r.ok, true, `${r.input}: ${r.error}`);
    assert.deepEqual([r.width, r.height], [16, 16]);
  }
  results.slice(1, -1).forEach((r, i) => {
    assert.equal(r.ok, false, `${bad[i][0]} should fail`);
    assert.equal(typeof r.error, 'string', bad[i][0]);
    assert.ok(r.error.length > 0, bad[i][0]);
    assert.equal(r.output, '', bad[i][0]);
  });
  assert.deepEqual((await readdir(out)).sort(), ['good.png', 'good_1.png']);

  assert.notEqual(app.pid(), null, 'the program still runs');
  const again = await app.invoke('compress_images', { items: [item('empty.webp'), item('good.png')], outputDir: out });
  assert.deepEqual(again.value.map((r) => r.ok), [false, true]);
});
