// Serialises the candidates of one item, so that several items encode at once. A
// message { width, height, type, quality, bands? } asks for one candidate: its pixels
// are the bands that the page drew, laid together, or with no bands those the worker
// already holds for that size (the qualities tried at one size). The answer is the
// encoded image, or null when the canvas yields none.
let held = null;
let heldSize = null;

// A dropped canvas keeps its pixels until the worker's next collection, which its small
// heap seldom needs: its buffer goes at once.
function letGo() {
  if (held) {
    held.width = 0;
    held.height = 0;
  }
  [held, heldSize] = [null, null];
}

// The bands drawn onto a canvas of the candidate's size, each at its row. Reading a
// pixel carries the draws out now, so the bands can go before the encoder needs their
// memory: a bitmap closed while its draw is pending comes out blank.
function hold(width, height, bands) {
  letGo();
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    for (const { y, bitmap } of bands) context.drawImage(bitmap, 0, y);
    context.getImageData(0, 0, 1, 1);
    [held, heldSize] = [canvas, `${width}×${height}`];
  } catch {
    letGo();
  } finally {
    bands.forEach(({ bitmap }) => bitmap.close());
  }
}

async function serialise(type, quality) {
  try {
    return await held.convertToBlob(quality === undefined ? { type } : { type, quality });
  } catch {
    return null;
  }
}

self.onmessage = async ({ data: { width, height, type, quality, bands } }) => {
  if (bands) hold(width, height, bands);
  const ready = held && heldSize === `${width}×${height}`;
  self.postMessage(ready ? await serialise(type, quality) : null);
};
