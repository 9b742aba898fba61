// Serialises pixels that the page has drawn: the costly part of an encoding, done here
// so that several items encode at once. One task at a time; the answer is the encoded
// image, or null when the canvas yields none.
self.onmessage = async ({ data: { bitmap, type, quality } }) => {
  let blob = null;
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    blob = await canvas.convertToBlob(quality === undefined ? { type } : { type, quality });
  } catch {
    blob = null;
  } finally {
    // Not before: the draw may still read the bitmap while serialising, and a closed
    // one comes out blank.
    bitmap.close();
  }
  self.postMessage(blob);
};
