import { invertTransform, orientationTransform, storedSize, turnsSideways } from '../lib/compression/orientation.js';

// Serialises the candidates of one item, so that several items encode at once. Two ways
// in, each as bands that get no answer (the band at row 0 starts afresh):
// - { natural: { width, height, orientation, y, bitmap } } lays a band of the source's
//   natural pixels (as shown, turned by its EXIF orientation); each candidate is then drawn
//   from them, scaled, at the size asked for, as the web view draws the element;
// - { band: { width, height, type, y, pixels } } puts a band of a candidate drawn on the
//   page (its ImageData) in place, for that size and type only.
// A message { width, height, type, quality } asks for the candidate of that size at one
// quality; the answer is the encoded image, or null when the canvas yields none or there
// is nothing to make it from (no first band came, or laying one failed).
let natural = null;
let stored = null;
let candidate = null;

// A dropped canvas keeps its pixels until the worker's next collection, which its small
// heap seldom needs: its buffer goes at once.
function letGo(held) {
  if (held) {
    held.canvas.width = 0;
    held.canvas.height = 0;
  }
  return null;
}

function startedOrHeld(held, y, width, height, key) {
  if (y !== 0) return held?.key === key ? held : null;
  letGo(held);
  return { canvas: new OffscreenCanvas(width, height), key };
}

// Reading a pixel carries the draw out now, so the bitmap can go at once: a bitmap closed
// while its draw is pending comes out blank.
function layNatural({ width, height, orientation, y, bitmap }) {
  try {
    if (y === 0) [candidate, stored] = [letGo(candidate), letGo(stored)];
    natural = startedOrHeld(natural, y, width, height, `${width}×${height} ${orientation}`);
    if (!natural) return;
    natural.orientation = orientation;
    const context = natural.canvas.getContext('2d');
    context.drawImage(bitmap, 0, y);
    context.getImageData(0, 0, 1, 1);
  } catch {
    natural = letGo(natural);
  } finally {
    bitmap.close();
  }
}

// The band's pixels are put in place as they are: nothing is drawn or scaled again.
function layBand({ width, height, type, y, pixels }) {
  try {
    if (y === 0) [natural, stored] = [letGo(natural), letGo(stored)];
    candidate = startedOrHeld(candidate, y, width, height, `${type} ${width}×${height}`);
    candidate?.canvas.getContext('2d').putImageData(pixels, 0, y);
  } catch {
    candidate = letGo(candidate);
  }
}

// The source's pixels as stored, once its bands are all laid: a JPEG turned by its EXIF
// orientation is turned back, unscaled, so that every pixel lands on a whole pixel.
function storedPixels() {
  if (stored || !natural) return stored;
  const { canvas, orientation } = natural;
  if (orientation === 1) {
    [stored, natural] = [{ canvas, orientation }, null];
    return stored;
  }
  const [width, height] = storedSize(orientation, canvas.width, canvas.height);
  const turned = new OffscreenCanvas(width, height);
  const context = turned.getContext('2d');
  context.setTransform(...invertTransform(orientationTransform(orientation, canvas.width, canvas.height)));
  context.drawImage(canvas, 0, 0);
  natural = letGo(natural);
  stored = { canvas: turned, orientation };
  return stored;
}

// A candidate drawn from the stored pixels as the web view draws the element at that size:
// on white for JPEG, the stored pixels scaled into the stored shape and turned by the
// orientation onto the candidate.
function drawFromStored(canvas, { canvas: source, orientation }, type) {
  const { width, height } = canvas;
  const context = canvas.getContext('2d');
  if (type !== 'image/png') {
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
  }
  context.transform(...orientationTransform(orientation, width, height));
  const [w, h] = turnsSideways(orientation) ? [height, width] : [width, height];
  context.drawImage(source, 0, 0, w, h);
}

// The candidate of that size and type: the one held, or drawn from the source's pixels.
function candidateFor(width, height, type) {
  const key = `${type} ${width}×${height}`;
  if (candidate?.key === key) return candidate.canvas;
  candidate = letGo(candidate);
  try {
    const source = storedPixels();
    if (!source) return null;
    const canvas = new OffscreenCanvas(width, height);
    candidate = { canvas, key };
    drawFromStored(canvas, source, type);
    return canvas;
  } catch {
    candidate = letGo(candidate);
    return null;
  }
}

async function serialise(canvas, type, quality) {
  try {
    return await canvas.convertToBlob(quality === undefined ? { type } : { type, quality });
  } catch {
    return null;
  }
}

self.onmessage = async ({ data }) => {
  if (data.natural) {
    layNatural(data.natural);
    return;
  }
  if (data.band) {
    layBand(data.band);
    return;
  }
  const { width, height, type, quality } = data;
  const canvas = candidateFor(width, height, type);
  self.postMessage(canvas ? await serialise(canvas, type, quality) : null);
};
