// Serialises the candidates of one item, so that several items encode at once. The page
// draws each candidate size in bands: a message { band: { width, height, y, pixels } }
// puts one (its ImageData) at its row (the band at row 0 starts the candidate of that
// size) and gets no answer. A message { width, height, type, quality } asks for the candidate of that size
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

// The band's pixels are put in place as they are: nothing is drawn or scaled again.
function layBand({ width, height, y, pixels }) {
  const size = `${width}×${height}`;
  try {
    if (y === 0) {
      letGo();
      held = new OffscreenCanvas(width, height);
      heldSize = size;
    }
    if (!held || heldSize !== size) return;
    held.getContext('2d').putImageData(pixels, 0, y);
  } catch {
    letGo();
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
