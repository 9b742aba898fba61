import { decodeImage } from './compression/decodeImage.js';
import { releaseImage } from './compression/imageLifetime.js';
import { toKb } from './kb.js';
import { makeThumbnail } from './compression/thumbnail.js';

export function makeItemId(file) {
  return `${file.name}-${file.size}-${Date.now()}-${Math.random()}`;
}

// The row's thumbnail is a small image of its own (`thumbUrl`); the preview shows the
// file itself (`orig.url`).
export async function makeListItem(file) {
  return completeListItem(file, await decodeImage(file));
}

// The item of a file that `decodeImage` has loaded: its thumbnail (a full pixel decode
// of its own), then its URLs. The element is released either way.
export async function completeListItem(file, image) {
  const [w, h] = [image.naturalWidth, image.naturalHeight];
  let thumbnail;
  try {
    thumbnail = await makeThumbnail(image);
  } finally {
    releaseImage(image);
  }
  return {
    id: makeItemId(file),
    file,
    orig: { url: URL.createObjectURL(file), sizeKb: toKb(file.size), w, h },
    thumbUrl: thumbnail ? URL.createObjectURL(thumbnail) : null,
  };
}

// Dropped files get a type from their name only; decoding goes by the bytes anyway.
export function mimeFromName(path) {
  const lower = path.toLowerCase();
  if (lower.endsWith('.webp')) return 'image/webp';
  return 'image/jpeg';
}

export function isImageFile(file) {
  return typeof file.type === 'string' && file.type.startsWith('image/');
}

export function releaseItemUrls(item) {
  URL.revokeObjectURL(item.orig.url);
  if (item.thumbUrl) URL.revokeObjectURL(item.thumbUrl);
  if (item.out) URL.revokeObjectURL(item.out.url);
}

export function withOutput(item, output) {
  return {
    ...item,
    outBlob: output.blob,
    out: {
      url: URL.createObjectURL(output.blob),
      sizeKb: toKb(output.blob.size),
      w: output.w,
      h: output.h,
      extension: output.extension,
    },
  };
}
