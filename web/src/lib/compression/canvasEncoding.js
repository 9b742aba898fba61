// Drawing a decoded image onto a canvas and serialising the canvas, on the page's thread.
export function canvasToBlob(canvas, type, quality) {
  return new Promise((resolve) => {
    try {
      canvas.toBlob(resolve, type, quality);
    } catch {
      resolve(null);
    }
  });
}

// Lets the web view drop a canvas's pixel buffer now rather than at the next collection.
export function releaseCanvas(canvas) {
  canvas.width = 0;
  canvas.height = 0;
}

export const mimeTypeOf = (format) => (format === 'png' ? 'image/png' : 'image/jpeg');

// One candidate: the whole decoded image drawn onto a fresh canvas at the candidate's
// size (by default the canvas's). JPEG has no alpha: transparent parts are laid on white
// rather than the black a bare canvas would give. False when the canvas has no 2D context.
export function drawCandidate(canvas, image, format, width = canvas.width, height = canvas.height) {
  const context = canvas.getContext('2d');
  if (!context) return false;
  if (format !== 'png') {
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
  }
  context.drawImage(image, 0, 0, width, height);
  return true;
}

// Drawn and serialised on the page's thread.
export async function encodeCanvas(image, format, quality, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  try {
    if (!drawCandidate(canvas, image, format)) return null;
    return await canvasToBlob(canvas, mimeTypeOf(format), format === 'png' ? undefined : quality);
  } finally {
    releaseCanvas(canvas);
  }
}
