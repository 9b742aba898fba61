import { drawCandidate } from '../lib/compression/canvasEncoding.js';

// Serialises the candidates of one item, so that several items encode at once. Two ways
// in, each as bands that get no answer (the band at row 0 starts afresh):
// - { natural: { width, height, y, bitmap } } lays a band of the source's natural pixels;
//   each candidate is then drawn from them, scaled, at the size asked for;
// - { band: { width, height, type, y, pixels } } puts a band of a candidate drawn on the
//   page (its ImageData) in place, for that size and type only.
// A message { width, height, type, quality } asks for the candidate of that size at one
// quality; the answer is the encoded image, or null when the canvas yields none or there
// is nothing to make it from (no first band came, or laying one failed).
let natural = null;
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
function layNatural({ width, height, y, bitmap }) {
  try {
    if (y === 0) candidate = letGo(candidate);
    natural = startedOrHeld(natural, y, width, height, `${width}×${height}`);
    if (!natural) return;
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
    if (y === 0) natural = letGo(natural);
    candidate = startedOrHeld(candidate, y, width, height, `${type} ${width}×${height}`);
    candidate?.canvas.getContext('2d').putImageData(pixels, 0, y);
  } catch {
    candidate = letGo(candidate);
  }
}

// The candidate of that size and type: the one held, or drawn from the natural pixels.
function candidateFor(width, height, type) {
  const key = `${type} ${width}×${height}`;
  if (candidate?.key === key) return candidate.canvas;
  if (!natural) return null;
  candidate = letGo(candidate);
  try {
    const canvas = new OffscreenCanvas(width, height);
    candidate = { canvas, key };
    if (!drawCandidate(canvas, natural.canvas, type === 'image/png' ? 'png' : 'jpg')) throw new Error('no 2D context');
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
