import { createEncoderPool } from './encoderPool.js';
import { encodeCanvas, mimeTypeOf } from './canvasEncoding.js';
import { drawInBands } from './candidateBands.js';
import { turnsGoOn } from './pageTurns.js';
import { isRasterFile } from './rasterSource.js';

// The web view draws and serialises a canvas on the page's thread (about 0.2 s for a
// photo, most of a run, and input waits meanwhile); OffscreenCanvas in workers gives
// the same bytes and runs side by side.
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

// One item's encoder on its lane: each candidate size is drawn from the decoded element
// on the page in bands, one turn each (or whole, in one turn, with `whole`), and handed
// to the item's worker band by band as they come; the worker serialises the qualities
// tried at that size from the pixels it holds. The element stays the source: drawing
// any copy of it gives other pixels at scaled sizes, and the web view decodes it off the
// page's thread.
function laneEncoder(lane, { whole }) {
  let drawnSize = null;
  return {
    async encode(image, format, quality, width, height) {
      const png = format === 'png';
      const request = { width, height, type: mimeTypeOf(format), quality: png ? undefined : quality };
      const size = `${format} ${width}×${height}`;
      await turnsGoOn();
      if (size === drawnSize) return lane.send(request);
      drawnSize = null;
      const laid = ({ y, pixels }) => lane.post({ band: { width, height, y, pixels } }, [pixels.data.buffer]);
      if (!(await drawInBands(image, format, width, height, laid, { whole }))) return null;
      drawnSize = size;
      return lane.send(request);
    },
    release: () => lane.release(),
  };
}

const onPage = { encode: encodeCanvas, release: () => {} };

const startWorker = () => new Worker(new URL('../../workers/encoder.worker.js', import.meta.url));

// How one run encodes: `itemsAtWork` items at once, each with the encoder that
// `encoderForItem` gives for its source file (released when the item is done); `close` ends the run's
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
    // An item decodes its photo as soon as it has a lane: photos being added go first.
    encoderForItem: async (file) => {
      const whole = !(await isRasterFile(file));
      const lane = await pool.acquire();
      await turnsGoOn();
      return laneEncoder(lane, { whole });
    },
    close: () => pool.close(),
  };
}
