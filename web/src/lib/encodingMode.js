import { createEncoderPool } from './encoderPool.js';

// The web view serialises a canvas on the page's thread (about 0.2 s for a photo, most of
// a run); OffscreenCanvas in workers gives the same bytes and runs side by side.
export function workersAvailable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function';
}

// Every item at work holds its decoded photo and a canvas, tens of megabytes for a
// 12-megapixel photo: the count follows the cores, leaves one to the page and stops at a
// bound that keeps a run of large photos within ordinary memory.
const MOST_ITEMS_AT_WORK = 6;

export function itemsAtWorkFor(cores) {
  return Math.min(MOST_ITEMS_AT_WORK, Math.max(1, (cores || 1) - 1));
}

function canvasToBlob(canvas, type, quality) {
  return new Promise((resolve) => {
    try {
      canvas.toBlob(resolve, type, quality);
    } catch {
      resolve(null);
    }
  });
}

export const serialiseOnPage = canvasToBlob;

// Lets the web view drop a canvas's pixel buffer now rather than at the next collection.
export function releaseCanvas(canvas) {
  canvas.width = 0;
  canvas.height = 0;
}

// The pixels go over exactly as drawn (the canvas's own bitmap, not read back through
// image data, which would round translucent pixels).
function serialiseIn(pool) {
  return async (canvas, type, quality) => {
    let bitmap;
    try {
      bitmap = await createImageBitmap(canvas);
    } catch {
      return null;
    }
    releaseCanvas(canvas);
    return pool.encode(bitmap, type, quality);
  };
}

const startWorker = () => new Worker(new URL('../workers/encoder.worker.js', import.meta.url));

// How one run encodes: `itemsAtWork` items at once, each candidate serialised by
// `serialise`; `close` ends the run's workers. The benchmark's baseline (one item at a
// time, serialised on the page) is reached through a global that the benchmark sets.
export function startEncoding() {
  if (globalThis.kelvadraSequentialEncoding === true || !workersAvailable()) {
    return { itemsAtWork: 1, serialise: serialiseOnPage, close: () => {} };
  }
  const itemsAtWork = itemsAtWorkFor(globalThis.navigator?.hardwareConcurrency);
  const pool = createEncoderPool(itemsAtWork, startWorker);
  return { itemsAtWork, serialise: serialiseIn(pool), close: () => pool.close() };
}
