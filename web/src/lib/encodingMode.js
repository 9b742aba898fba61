import { createEncoderPool } from './encoderPool.js';
import { mimeTypeOf, onPageEncoder } from './canvasEncoding.js';
import { drawnBands } from './candidateBands.js';
import { openOnPage } from './imageLifetime.js';
import { fileDecodesAlikeInWorker } from './sameInWorker.js';

// The web view draws and serialises a canvas on the page's thread (about 0.2 s for a
// photo, most of a run, and input waits meanwhile); OffscreenCanvas in workers gives
// the same bytes and runs side by side.
function workersAvailable() {
  return typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function';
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

// One item's encoder on its lane. Where the worker gets the element's very pixels by
// decoding the file itself, the page does nothing more for the item; otherwise the
// element is decoded here and each candidate size drawn from it in bands, one turn each.
// Either way the worker serialises the qualities tried at one size from the pixels it
// holds.
function laneEncoder(lane) {
  let drawnSize = null;
  return {
    async open(file) {
      if (await fileDecodesAlikeInWorker(file)) {
        const decoded = await lane.send({ file });
        if (decoded) return { natural: { w: decoded.width, h: decoded.height }, image: null, close: () => {} };
      }
      return openOnPage(file);
    },
    async encode(image, format, quality, width, height) {
      const png = format === 'png';
      const request = { width, height, type: mimeTypeOf(format), quality: png ? undefined : quality, fill: !png };
      const size = `${format} ${width}×${height}`;
      if (!image || size === drawnSize) return lane.send(request);
      drawnSize = null;
      const bands = await drawnBands(image, format, width, height);
      if (!bands) return null;
      drawnSize = size;
      return lane.send({ ...request, bands }, bands.map((band) => band.bitmap));
    },
    release: () => lane.release(),
  };
}

const startWorker = () => new Worker(new URL('../workers/encoder.worker.js', import.meta.url));

// How one run encodes: `itemsAtWork` items at once, each with the encoder that
// `encoderForItem` gives (released when the item is done); `close` ends the run's
// workers. The benchmark's baseline, one item at a time serialised on the page, is
// reached through a global that the benchmark sets.
export function startEncoding() {
  if (globalThis.kelvadraSequentialEncoding === true || !workersAvailable()) {
    return { itemsAtWork: 1, encoderForItem: async () => onPageEncoder, close: () => {} };
  }
  const itemsAtWork = itemsAtWorkFor(globalThis.navigator?.hardwareConcurrency);
  const pool = createEncoderPool(itemsAtWork, startWorker);
  return {
    itemsAtWork,
    encoderForItem: async () => laneEncoder(await pool.acquire()),
    close: () => pool.close(),
  };
}
