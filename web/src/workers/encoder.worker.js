// Serialises the candidates of one item, so that several items encode at once. The page
// draws each candidate size in bands: a message { band: { width, height, y, bitmap } }
// lays one at its row (the band at row 0 starts the candidate of that size) and gets no
// answer. A message { width, height, type, quality } asks for the candidate of that size
// at one quality, from the pixels laid; the answer is the encoded image, or null when
// the canvas yields none or it holds no candidate of that size (its first band never
// came, or laying a band failed).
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

// Reading a pixel carries the draw out now, so the band can go before the encoder needs
// its memory: a bitmap closed while its draw is pending comes out blank.
function layBand({ width, height, y, bitmap }) {
  const size = `${width}×${height}`;
  try {
    if (y === 0) {
      letGo();
      held = new OffscreenCanvas(width, height);
      heldSize = size;
    }
    if (!held || heldSize !== size) return;
    const context = held.getContext('2d');
    context.drawImage(bitmap, 0, y);
    context.getImageData(0, 0, 1, 1);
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

self.onmessage = async ({ data }) => {
  if (data.band) {
    layBand(data.band);
    return;
  }
  const { width, height, type, quality } = data;
  const ready = held && heldSize === `${width}×${height}`;
  self.postMessage(ready ? await serialise(type, quality) : null);
};
