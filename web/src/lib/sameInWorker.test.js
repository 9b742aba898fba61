import { describe, expect, it } from 'vitest';
import { decodesAlikeInWorker, fileDecodesAlikeInWorker } from './sameInWorker.js';

const bytes = (...parts) => new Uint8Array(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((c) => c.charCodeAt(0)) : [...part])));
const u16 = (value, little) => (little ? [value & 255, value >> 8] : [value >> 8, value & 255]);
const u32 = (value, little) => (little ? [...u16(value & 0xffff, true), ...u16(value >>> 16, true)] : [...u16(value >>> 16), ...u16(value & 0xffff)]);

// An EXIF block whose first directory holds one entry: the orientation, or another tag.
function exif({ little = false, orientation = null, cut = 0 } = {}) {
  const tag = orientation === null ? 0x010f : 0x0112;
  const tiff = bytes(little ? 'II' : 'MM', u16(42, little), u32(8, little), u16(1, little),
    u16(tag, little), u16(3, little), u32(1, little), u16(orientation ?? 0, little), [0, 0], u32(0, little));
  const payload = bytes('Exif\0\0', tiff.subarray(0, tiff.length - cut));
  return bytes([0xff, 0xe1], u16(payload.length + 2), payload);
}
const jpeg = (...segments) => bytes([0xff, 0xd8], ...segments, [0xff, 0xda, 0, 2], [1, 2, 3]);
const app0 = bytes([0xff, 0xe0, 0, 6], 'JFIF');

const chunk = (type, data = []) => bytes(u32(data.length), type, data, [0, 0, 0, 0]);
const png = (...chunks) => bytes('\x89PNG\r\n\x1a\n', chunk('IHDR', new Array(13).fill(0)), ...chunks, chunk('IDAT', [1]), chunk('IEND'));
const webp = (kind, flags = 0) => bytes('RIFF', u32(30, true), 'WEBP', kind, u32(10, true), [flags, 0, 0, 0], new Array(6).fill(0));

describe('decodesAlikeInWorker', () => {
  it.each([
    ['a JPEG without EXIF', jpeg(app0), true],
    ['a JPEG whose EXIF names no orientation', jpeg(app0, exif()), true],
    ['a JPEG upright, big-endian EXIF', jpeg(exif({ orientation: 1 })), true],
    ['a JPEG upright, little-endian EXIF', jpeg(exif({ little: true, orientation: 1 })), true],
    ['a JPEG turned a quarter', jpeg(exif({ orientation: 6 })), false],
    ['a JPEG turned half, little-endian', jpeg(exif({ little: true, orientation: 3 })), false],
    ['a JPEG mirrored', jpeg(app0, exif({ orientation: 2 })), false],
    ['a JPEG whose EXIF is cut short', jpeg(exif({ orientation: 1, cut: 12 })), false],
    ['a JPEG whose segments end before its scan', bytes([0xff, 0xd8], app0), false],
    ['a JPEG whose segment runs past the end', bytes([0xff, 0xd8, 0xff, 0xe1, 0x7f, 0xff, 1, 2]), false],
    ['a PNG', png(chunk('gAMA', [0, 0, 0, 1])), true],
    ['a PNG with EXIF', png(chunk('eXIf', [1, 2])), false],
    ['an animated PNG', png(chunk('acTL', new Array(8).fill(0))), false],
    ['a lossy WebP', webp('VP8 '), true],
    ['a lossless WebP', webp('VP8L'), true],
    ['an extended WebP with alpha', webp('VP8X', 0x10), true],
    ['an extended WebP with EXIF', webp('VP8X', 0x08), false],
    ['an animated WebP', webp('VP8X', 0x02), false],
    ['a GIF', bytes('GIF89a', new Array(20).fill(0)), false],
    ['an SVG', bytes('<svg xmlns="http://www.w3.org/2000/svg"/>'), false],
    ['nothing', bytes(), false],
  ])('%s', (_, head, expected) => {
    expect(decodesAlikeInWorker(head)).toBe(expected);
  });

  it('reads the head of a file, and a file that cannot be read is drawn on the page', async () => {
    expect(await fileDecodesAlikeInWorker(new Blob([jpeg(app0)]))).toBe(true);
    const unreadable = { slice: () => ({ arrayBuffer: async () => { throw new DOMException('gone', 'NotReadableError'); } }) };
    expect(await fileDecodesAlikeInWorker(unreadable)).toBe(false);
  });
});
