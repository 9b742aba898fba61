// Draws and serialises the candidates of one item, so that several items encode at once
// and the page's thread stays free. Messages:
//   { file }: decode the item's file here; answered with its { width, height }, or null
//     when it cannot be decoded or held.
//   { width, height, type, quality, fill, bands? }: one candidate, answered with the
//     encoded image, or null when the canvas yields none. Its pixels are the bands the
//     page drew, laid together, or else the decoded file drawn at that size (on white
//     where `fill`); they are kept for the next quality at that size.
let source = null;
let candidate = null;
let candidateSize = null;

// A dropped canvas keeps its pixels until the worker's next collection, which its small
// heap seldom needs: its buffer goes at once.
function letGo(canvas) {
  if (canvas) {
    canvas.width = 0;
    canvas.height = 0;
  }
}

function dropCandidate() {
  letGo(candidate);
  [candidate, candidateSize] = [null, null];
}

// Bitmaps drawn onto a canvas of their own, each at its row. Reading a pixel carries the
// draws out now, so the bitmaps can go: one closed while its draw is pending comes out
// blank. A bitmap that createImageBitmap made draws other pixels when scaled than one
// that a canvas gave, so the source is always the latter.
function laidTogether(width, height, pieces) {
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    for (const { y, bitmap } of pieces) context.drawImage(bitmap, 0, y);
    context.getImageData(0, 0, 1, 1);
    return canvas;
  } finally {
    pieces.forEach(({ bitmap }) => bitmap.close());
  }
}

async function decode(file) {
  dropCandidate();
  source?.close();
  source = null;
  let whole = null;
  try {
    const decoded = await createImageBitmap(file);
    whole = laidTogether(decoded.width, decoded.height, [{ y: 0, bitmap: decoded }]);
    source = whole.transferToImageBitmap();
    return { width: source.width, height: source.height };
  } catch {
    source = null;
    return null;
  } finally {
    letGo(whole);
  }
}

function drawn(width, height, fill) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (fill) {
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
  }
  context.drawImage(source, 0, 0, width, height);
  return canvas;
}

function hold({ width, height, fill, bands }) {
  const size = `${width}×${height} ${fill}`;
  if (!bands && size === candidateSize) return true;
  dropCandidate();
  try {
    if (bands) candidate = laidTogether(width, height, bands);
    else if (source) candidate = drawn(width, height, fill);
    else return false;
    candidateSize = size;
    return true;
  } catch {
    dropCandidate();
    return false;
  }
}

async function encode(request) {
  if (!hold(request)) return null;
  const { type, quality } = request;
  try {
    return await candidate.convertToBlob(quality === undefined ? { type } : { type, quality });
  } catch {
    return null;
  }
}

self.onmessage = async ({ data }) => {
  self.postMessage(data.file ? await decode(data.file) : await encode(data));
};
