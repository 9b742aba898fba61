// A loaded element is decoded on its first draw, on the page's thread; asking for the
// decoding first lets the web view do it in the background. A refusal changes nothing:
// the draw decodes then.
export async function decodeAhead(image) {
  if (typeof image.decode !== 'function') return;
  try {
    await image.decode();
  } catch {
    // decoded at the draw instead
  }
}

// Lets the web view drop the element's decoded pixels without waiting for a collection.
export function releaseImage(image) {
  if (typeof image.removeAttribute !== 'function') return;
  image.onload = null;
  image.onerror = null;
  image.removeAttribute('src');
}
