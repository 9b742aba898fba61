import { createEncoderPool } from './encoderPool.js';
import { encodeCanvas, mimeTypeOf } from './canvasEncoding.js';
import { drawInBands, handOverNatural } from './candidateBands.js';
import { releaseImage } from './imageLifetime.js';
import { turnsGoOn } from './pageTurns.js';
import { drawingOfFile } from './sourceDrawing.js';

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

// One item's encoder on its lane, for the way its source is drawn (see `drawingOf`). A
// 'natural' source goes to the item's worker once, as the element's natural pixels in
// bands (one turn each) with its orientation, and the worker draws each candidate size
// from them. Any other is drawn from the element on the page at each candidate size, in
// clipped bands or whole, and handed over band by band. The worker serialises the
// qualities tried at a size from the pixels it holds; the web view decodes the element
// off the page's thread.
function laneEncoder(lane, { drawing, orientation }) {
  let drawnSize = null;
  let naturalLaid = false;
  const drawOnPage = async (image, format, type, width, height) => {
    const size = `${type} ${width}×${height}`;
    if (size === drawnSize) return true;
    drawnSize = null;
    const laid = ({ y, pixels }) => lane.post({ band: { width, height, type, y, pixels } }, [pixels.data.buffer]);
    if (!(await drawInBands(image, format, width, height, laid, { whole: drawing === 'whole' }))) return false;
    drawnSize = size;
    return true;
  };
  const layNatural = async (image) => {
    if (naturalLaid) return true;
    const [width, height] = [image.naturalWidth, image.naturalHeight];
    const laid = ({ y, bitmap }) => lane.post({ natural: { width, height, orientation, y, bitmap } }, [bitmap]);
    naturalLaid = await handOverNatural(image, width, height, laid);
    // The worker holds the pixels now: the element's decoded photo need not wait for the
    // item's search to end.
    if (naturalLaid) releaseImage(image);
    return naturalLaid;
  };
  return {
    async encode(image, format, quality, width, height) {
      const type = mimeTypeOf(format);
      const request = { width, height, type, quality: format === 'png' ? undefined : quality };
      await turnsGoOn();
      const ready = drawing === 'natural' ? await layNatural(image) : await drawOnPage(image, format, type, width, height);
      return ready ? lane.send(request) : null;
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
      const drawing = await drawingOfFile(file);
      const lane = await pool.acquire();
      await turnsGoOn();
      return laneEncoder(lane, drawing);
    },
    close: () => pool.close(),
  };
}
