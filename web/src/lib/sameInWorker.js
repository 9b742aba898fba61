// Whether a worker that decodes the file itself gets the very pixels of the decoded
// element. It does for JPEG, PNG and WebP, but not where the file asks for a turn or a
// flip (the element turns while it draws, so its scaled candidates differ), for
// animations, or for formats not checked; those are drawn from the element instead.
const HEAD_BYTES = 128 * 1024;

const ascii = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));

// The orientation of a TIFF block (an EXIF payload): 1 when it names none; null when
// the block cannot be read.
function tiffOrientation(bytes, start, end) {
  if (end - start < 8) return null;
  const order = ascii(bytes, start, 2);
  if (order !== 'II' && order !== 'MM') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset + start, end - start);
  const little = order === 'II';
  const ifd = view.getUint32(4, little);
  if (ifd + 2 > view.byteLength) return null;
  const count = view.getUint16(ifd, little);
  if (ifd + 2 + count * 12 > view.byteLength) return null;
  for (let i = 0; i < count; i += 1) {
    const entry = ifd + 2 + i * 12;
    if (view.getUint16(entry, little) === 0x0112) return view.getUint16(entry + 8, little);
  }
  return 1;
}

// A JPEG's segments up to its first scan: unturned when no EXIF block names a turn.
function plainJpeg(bytes) {
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return false;
    const marker = bytes[at + 1];
    if (marker === 0xda) return true;
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    const end = at + 2 + length;
    if (length < 2 || end > bytes.length) return false;
    if (marker === 0xe1 && ascii(bytes, at + 4, 6) === 'Exif\0\0' && tiffOrientation(bytes, at + 10, end) !== 1) return false;
    at = end;
  }
  return false;
}

// A PNG's chunks up to its first image data: no EXIF and no animation.
function plainPng(bytes) {
  let at = 8;
  while (at + 8 <= bytes.length) {
    const length = new DataView(bytes.buffer, bytes.byteOffset + at, 4).getUint32(0);
    const type = ascii(bytes, at + 4, 4);
    if (type === 'IDAT') return true;
    if (type === 'eXIf' || type === 'acTL') return false;
    at += 12 + length;
  }
  return false;
}

// A simple (lossy or lossless) WebP, or an extended one without EXIF or animation.
function plainWebp(bytes) {
  if (bytes.length < 21 || ascii(bytes, 8, 4) !== 'WEBP') return false;
  const kind = ascii(bytes, 12, 4);
  if (kind === 'VP8 ' || kind === 'VP8L') return true;
  const EXIF_OR_ANIMATION = 0x08 | 0x02;
  return kind === 'VP8X' && (bytes[20] & EXIF_OR_ANIMATION) === 0;
}

export function decodesAlikeInWorker(head) {
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return plainJpeg(head);
  if (ascii(head, 0, 8) === '\x89PNG\r\n\x1a\n') return plainPng(head);
  if (ascii(head, 0, 4) === 'RIFF') return plainWebp(head);
  return false;
}

export async function fileDecodesAlikeInWorker(file) {
  try {
    return decodesAlikeInWorker(new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer()));
  } catch {
    return false;
  }
}
