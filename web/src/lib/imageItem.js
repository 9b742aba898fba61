import { decodeImage } from './decodeImage.js';
import { toKb } from './kb.js';

export function makeItemId(file) {
  return `${file.name}-${file.size}-${Date.now()}-${Math.random()}`;
}

export async function makeListItem(file) {
  const image = await decodeImage(file);
  return {
    id: makeItemId(file),
    file,
    orig: {
      url: URL.createObjectURL(file),
      sizeKb: toKb(file.size),
      w: image.naturalWidth,
      h: image.naturalHeight,
    },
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
