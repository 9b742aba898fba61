import { drawCandidate, releaseCanvas } from './canvasEncoding.js';
import { inPageTurn } from './pageTurns.js';

// Drawing a 12-megapixel photo in one go holds the page's thread for a quarter of a
// second and more; bands of this many pixels each take their own turn, some 50 ms at
// most on a busy machine.
export const PIXELS_A_BAND = 500_000;

// The rows of each band: whole rows, at least one a band, covering the image once.
export function bandRows(width, height, pixelsABand = PIXELS_A_BAND) {
  const rows = Math.max(1, Math.floor(pixelsABand / Math.max(1, width)));
  const bands = [];
  for (let y = 0; y < height; y += rows) bands.push({ y, rows: Math.min(rows, height - y) });
  return bands;
}

// One band of the element at its natural size, drawn shifted up by the band's first row
// onto a canvas of the band's rows. Unscaled, every pixel of the element lands on a whole
// pixel, so the band holds exactly those rows of it. Null when the web view cannot make it.
function naturalBand(image, width, height, { y, rows }) {
  let canvas = null;
  try {
    canvas = new OffscreenCanvas(width, rows);
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.translate(0, -y);
    context.drawImage(image, 0, 0, width, height);
    return canvas.transferToImageBitmap();
  } catch {
    return null;
  } finally {
    if (canvas) releaseCanvas(canvas);
  }
}

// The decoded element at its natural size (width × height), handed to `laid` one band
// at a time, each drawn in a turn of its own: a worker lays them together into the
// element's pixels and draws every candidate from those, as a whole draw of the element
// would. False when the web view cannot make a band.
export async function handOverNatural(image, width, height, laid) {
  for (const band of bandRows(width, height)) {
    const bitmap = await inPageTurn(() => naturalBand(image, width, height, band));
    if (!bitmap) return false;
    laid({ y: band.y, bitmap });
  }
  return true;
}

// One band of a candidate: the element drawn at the candidate's size onto the
// candidate's own canvas, clipped to the band's rows. Only a clip keeps every pixel as
// the whole draw makes it: a scaled draw shifted by the band's first row samples the
// source at positions rounded otherwise, and some rows come out a level or two apart.
function drawClippedBand(candidate, image, format, { y, rows }) {
  const context = candidate.getContext('2d');
  context.save();
  try {
    context.beginPath();
    context.rect(0, y, candidate.width, rows);
    context.clip();
    return drawCandidate(candidate, image, format);
  } finally {
    context.restore();
  }
}

// A candidate drawn from the element on the page and handed to `laid` as its rows'
// pixels one band at a time, each as soon as it is ready. By default each band is drawn
// in a turn of its own, clipped; `whole` draws the candidate in one turn for sources
// whose clipped draws differ from the whole one (the web view renders vector images anew
// for each clip). False when the web view cannot make one (a canvas too large, say).
export async function drawInBands(image, format, width, height, laid, { whole = false } = {}) {
  let candidate = null;
  try {
    candidate = new OffscreenCanvas(width, height);
    const context = candidate.getContext('2d');
    if (!context) return false;
    if (whole && !(await inPageTurn(() => drawCandidate(candidate, image, format)))) return false;
    for (const band of bandRows(width, height)) {
      const read = () => context.getImageData(0, band.y, width, band.rows);
      const pixels = await inPageTurn(() => (whole || drawClippedBand(candidate, image, format, band) ? read() : null));
      if (!pixels) return false;
      laid({ y: band.y, pixels });
    }
    return true;
  } catch {
    return false;
  } finally {
    if (candidate) releaseCanvas(candidate);
  }
}
