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

// One band of the whole draw: the element drawn at the candidate's size onto the
// candidate's own canvas, clipped to the band's rows. Only a clip keeps every pixel as
// the whole draw makes it: a draw shifted by the band's first row samples the source at
// positions rounded otherwise, and some rows come out a level or two apart.
function drawBand(candidate, image, format, { y, rows }) {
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

// The band's rows of the candidate, read out as they are. Reading them leaves the rest of
// the canvas alone, where drawing the canvas elsewhere takes a copy of all of it.
function bandPixels(candidate, { y, rows }) {
  return candidate.getContext('2d').getImageData(0, y, candidate.width, rows);
}

// A candidate drawn from the decoded element on the page and handed to `laid` one band
// at a time, each band as soon as it is ready (a worker lays them together). By default
// each band is drawn in a turn of its own; `whole` draws the candidate in one turn for
// sources whose clipped draws differ from the whole one (the web view renders vector
// images anew for each clip). False when the web view cannot make one (a canvas too
// large, say).
export async function drawInBands(image, format, width, height, laid, { whole = false } = {}) {
  let candidate = null;
  try {
    candidate = new OffscreenCanvas(width, height);
    if (!candidate.getContext('2d')) return false;
    const bands = bandRows(width, height);
    if (whole && !(await inPageTurn(() => drawCandidate(candidate, image, format)))) return false;
    for (const band of bands) {
      const pixels = await inPageTurn(() => (whole || drawBand(candidate, image, format, band) ? bandPixels(candidate, band) : null));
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
