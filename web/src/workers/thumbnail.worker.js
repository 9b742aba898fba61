// Serialises row thumbnails as PNG, away from the page's thread, where each took some
// 9 ms while photos being added waited for that thread. A message { id, bitmap } (the
// thumbnail as drawn on the page) is answered { id, png }: the PNG of exactly those
// pixels, or null when the canvas yields none.
self.onmessage = async ({ data: { id, bitmap } }) => {
  let png = null;
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    if (context) {
      context.drawImage(bitmap, 0, 0);
      // Reading a pixel carries the draw out before the bitmap is closed: closed while
      // its draw is pending, it comes out blank.
      context.getImageData(0, 0, 1, 1);
      png = await canvas.convertToBlob({ type: 'image/png' });
    }
  } catch {
    png = null;
  } finally {
    bitmap.close();
  }
  self.postMessage({ id, png });
};
