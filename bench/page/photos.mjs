// The benchmark's photos: a few distinct photo-like JPEGs generated for the run, listed
// again under further names up to the count asked for; `turned`, stored on their side
// with an EXIF orientation that turns them upright, as phones store portraits. Removed
// when the run ends.
import { link, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { makePhoto, makeTurnedPhoto } from '../../tests/e2e/page-fixtures.mjs';

export async function generatePhotos({ count, distinct, width, height, turned = false }) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'kelvadra-bench-photos-'));
  const name = (i) => path.join(folder, `photo-${String(i + 1).padStart(3, '0')}.jpg`);
  const made = Math.min(count, distinct);
  const parallel = Math.max(1, Math.floor(os.cpus().length / 2));
  for (let i = 0; i < made; i += parallel) {
    const batch = Array.from({ length: Math.min(parallel, made - i) }, (_, k) => i + k);
    await Promise.all(batch.map((k) => (turned ? makeTurnedPhoto : makePhoto)(name(k), width, height, k + 1)));
  }
  for (let i = made; i < count; i += 1) await link(name(i % made), name(i));
  return {
    paths: Array.from({ length: count }, (_, i) => name(i)),
    remove: () => rm(folder, { recursive: true, force: true }),
  };
}
