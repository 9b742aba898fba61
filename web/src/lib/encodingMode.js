import { createEncoderPool } from './encoderPool.js';
import { drawCandidate, encodeCanvas, mimeTypeOf, releaseCanvas } from './canvasEncoding.js';

// The web view serialises a canvas on the page's thread (about 0.2 s for a photo, most of
// a run); OffscreenCanvas in workers gives the same bytes and runs side by side.
function workersAvailable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function';
}

// Every item at work holds its decoded photo, the pixels of its candidate and the
// encoder's buffers: some 200 MB for a 12-megapixel photo at its largest candidate.
// The count follows the cores and leaves one to the page; the items at work together
// stay within a budget of source pixels (five such photos), so that a run of large
// photos fits ordinary memory while small ones run side by side.
const MOST_ITEMS_AT_WORK = 6;
export const PIXELS_AT_WORK = 60_000_000;

function itemsAtWorkFor(cores) {
  return Math.min(MOST_ITEMS_AT_WORK, Math.max(1, (cores || 1) - 1));
}

// The candidate drawn on a canvas of its own and handed over as that canvas's bitmap,
// without a copy; null when the web view cannot make it.
function drawnBitmap(image, format, width, height) {
  let canvas = null;
  try {
    canvas = new OffscreenCanvas(width, height);
    return drawCandidate(canvas, image, format) ? canvas.transferToImageBitmap() : null;
  } catch {
    return null;
  } finally {
    if (canvas) releaseCanvas(canvas);
  }
}

// One item's encoder on its lane: each candidate size is drawn once, the qualities tried
// at that size serialise the pixels the worker already holds.
function laneEncoder(lane) {
  let heldSize = null;
  return {
    async encode(image, format, quality, width, height) {
      const size = `${format} ${width}×${height}`;
      let bitmap = null;
      if (size !== heldSize) {
        heldSize = null;
        bitmap = drawnBitmap(image, format, width, height);
        if (!bitmap) return null;
        heldSize = size;
      }
      return lane.encode(bitmap, mimeTypeOf(format), format === 'png' ? undefined : quality);
    },
    release: () => lane.release(),
  };
}

const onPage = { encode: encodeCanvas, release: () => {} };

const startWorker = () => new Worker(new URL('../workers/encoder.worker.js', import.meta.url));

// How one run encodes: `itemsAtWork` items at once, each with the encoder that
// `encoderForItem` gives (released when the item is done); `close` ends the run's
// workers. The benchmark's baseline, one item at a time serialised on the page, is
// reached through a global that the benchmark sets.
export function startEncoding() {
  if (globalThis.kelvadraSequentialEncoding === true || !workersAvailable()) {
    return { itemsAtWork: 1, encoderForItem: async () => onPage, close: () => {} };
  }
  const itemsAtWork = itemsAtWorkFor(globalThis.navigator?.hardwareConcurrency);
  const pool = createEncoderPool(itemsAtWork, startWorker);
  return {
    itemsAtWork,
    encoderForItem: async () => laneEncoder(await pool.acquire()),
    close: () => pool.close(),
  };
}
