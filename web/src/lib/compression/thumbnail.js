import { canvasToBlob, releaseCanvas } from './canvasEncoding.js';
import { decodeAhead } from './imageLifetime.js';

// The row shows 62 × 62 px, cropped to fill; twice that keeps it sharp on a 2× screen.
const THUMBNAIL_SIDE = 124;

// What the row shows of an image, cropped to fill its square: the centred square of
// the shorter side, scaled down to the thumbnail's side, never enlarged.
export function thumbnailCrop(w, h) {
  const square = Math.min(w, h);
  return { x: (w - square) / 2, y: (h - square) / 2, square, side: Math.min(THUMBNAIL_SIDE, square) };
}

// A small PNG of a decoded image (transparent parts stay transparent), so that a row
// never holds a whole decoded photo; null when the web view yields none.
export async function makeThumbnail(image) {
  const { x, y, square, side } = thumbnailCrop(image.naturalWidth, image.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext('2d');
  if (!context) return null;
  await decodeAhead(image);
  context.drawImage(image, x, y, square, square, 0, 0, side, side);
  try {
    return await canvasToBlob(canvas, 'image/png');
  } finally {
    releaseCanvas(canvas);
  }
}
