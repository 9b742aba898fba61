import { drawCandidate, releaseCanvas } from './canvasEncoding.js';
import { inPageTurn } from './pageTurns.js';

// Drawing a whole candidate of a 12-megapixel photo holds the page's thread for a
// quarter of a second and more; bands of this many pixels each take their own turn, some
// 50 ms at most on a busy machine.
export const PIXELS_A_BAND = 500_000;

// The rows of each band: whole rows, at least one a band, covering the candidate once.
export function bandRows(width, height, pixelsABand = PIXELS_A_BAND) {
  const rows = Math.max(1, Math.floor(pixelsABand / Math.max(1, width)));
  const bands = [];
  for (let y = 0; y < height; y += rows) bands.push({ y, rows: Math.min(rows, height - y) });
  return bands;
}

// One band: the whole element drawn at the candidate's size, shifted up by the band's
// first row, so that the band holds exactly those rows of the whole draw; null when the
// web view cannot make it (a canvas too large, say).
function drawnBand(image, format, width, height, { y, rows }) {
  let canvas = null;
  try {
    canvas = new OffscreenCanvas(width, rows);
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.translate(0, -y);
    return drawCandidate(canvas, image, format, width, height) ? canvas.transferToImageBitmap() : null;
  } catch {
    return null;
  } finally {
    if (canvas) releaseCanvas(canvas);
  }
}

// A candidate drawn from the decoded element on the page, one band a turn, each band
// handed to `laid` as soon as it is drawn (a worker lays them together into the pixels
// of drawing it whole); false when the web view cannot make one.
export async function drawInBands(image, format, width, height, laid) {
  for (const band of bandRows(width, height)) {
    const bitmap = await inPageTurn(() => drawnBand(image, format, width, height, band));
    if (!bitmap) return false;
    laid({ y: band.y, bitmap });
  }
  return true;
}
