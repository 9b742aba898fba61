// Serialises pixels that the page has drawn: the costly part of an encoding, done here
// so that several items encode at once. The worker serves one item and holds the pixels
// of its current candidate size, so that the qualities tried at one size are drawn and
// handed over once. A message { bitmap?, type, quality } serialises (new pixels when a
// bitmap comes); the answer is the encoded image, or null when the canvas yields none.
let held = null;

// A dropped canvas keeps its pixels until the worker's next collection, which its small
// heap seldom needs: its buffer goes at once.
function letGo() {
  if (held) {
    held.width = 0;
    held.height = 0;
  }
  held = null;
}

function hold(bitmap) {
  letGo();
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    // Reading a pixel carries the draw out now, so the bitmap can go before the encoder
    // needs its memory; a bitmap closed while the draw is pending comes out blank.
    context.getImageData(0, 0, 1, 1);
    held = canvas;
  } catch {
    letGo();
  } finally {
    bitmap.close();
  }
}

async function serialise(type, quality) {
  try {
    return await held.convertToBlob(quality === undefined ? { type } : { type, quality });
  } catch {
    return null;
  }
}

self.onmessage = async ({ data: { bitmap, type, quality } }) => {
  if (bitmap) hold(bitmap);
  self.postMessage(held ? await serialise(type, quality) : null);
};
