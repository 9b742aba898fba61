import { canvasToBlob, releaseCanvas } from './canvasEncoding.js';
import { decodeAhead } from './imageLifetime.js';
import { thumbnailEncoder, thumbnailWorkersAvailable } from './thumbnailEncoder.js';

// The row shows 62 × 62 px, cropped to fill; twice that keeps it sharp on a 2× screen.
const THUMBNAIL_SIDE = 124;

// What the row shows of an image, cropped to fill its square: the centred square of
// the shorter side, scaled down to the thumbnail's side, never enlarged.
export function thumbnailCrop(w, h) {
  const square = Math.min(w, h);
  return { x: (w - square) / 2, y: (h - square) / 2, square, side: Math.min(THUMBNAIL_SIDE, square) };
}

function drawThumbnail(canvas, image, { x, y, square, side }) {
  const context = canvas.getContext('2d');
  if (!context) return false;
  context.drawImage(image, x, y, square, square, 0, 0, side, side);
  return true;
}

// Drawn on the page, serialised in the thumbnails' worker: the same pixels, the same PNG,
// without holding the page's thread. Undefined when that way is closed.
async function inWorker(image, crop) {
  let bitmap;
  const canvas = new OffscreenCanvas(crop.side, crop.side);
  try {
    if (!drawThumbnail(canvas, image, crop)) return undefined;
    bitmap = canvas.transferToImageBitmap();
  } finally {
    releaseCanvas(canvas);
  }
  return thumbnailEncoder.encode(bitmap);
}

async function onPage(image, crop) {
  const canvas = document.createElement('canvas');
  canvas.width = crop.side;
  canvas.height = crop.side;
  try {
    if (!drawThumbnail(canvas, image, crop)) return null;
    return await canvasToBlob(canvas, 'image/png');
  } finally {
    releaseCanvas(canvas);
  }
}

// A small PNG of a decoded image (transparent parts stay transparent), so that a row
// never holds a whole decoded photo; null when the web view yields none.
export async function makeThumbnail(image) {
  const crop = thumbnailCrop(image.naturalWidth, image.naturalHeight);
  await decodeAhead(image);
  if (thumbnailWorkersAvailable()) {
    const png = await inWorker(image, crop);
    if (png !== undefined) return png;
  }
  return onPage(image, crop);
}
