import { describe, expect, it } from 'vitest';
import { drawingOf, drawingOfFile } from './sourceDrawing.js';

const bytesOf = (text) => [...text].map((c) => c.charCodeAt(0));
const segment = (marker, body) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
// An Exif block whose first directory holds `entries` ([tag, type, value]), in either byte order;
// `directoryAt` and `count` can say otherwise than where it lies and how many it holds.
function exif(entries, { little = false, directoryAt = 8, count = entries.length } = {}) {
  const u16 = (n) => (little ? [n & 255, n >> 8] : [n >> 8, n & 255]);
  const u32 = (n) => (little ? [n & 255, (n >> 8) & 255, (n >> 16) & 255, n >>> 24] : [n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255]);
  const tiff = [...bytesOf(little ? 'II' : 'MM'), ...u16(42), ...u32(directoryAt), ...u16(count),
    ...entries.flatMap(([tag, type, value]) => [...u16(tag), ...u16(type), ...u32(1), ...u16(value), 0, 0]), 0, 0, 0, 0];
  return segment(0xe1, [...bytesOf('Exif\0\0'), ...tiff]);
}
const jfif = segment(0xe0, bytesOf('JFIF\0\x01\x01\0\0\x01\0\x01\0\0'));
const scan = [0xff, 0xda, 0, 2];
const jpeg = (...segments) => [0xff, 0xd8, ...segments.flat(), ...scan];
const natural = (orientation) => ({ drawing: 'natural', orientation });
const clipped = { drawing: 'clipped' };
const whole = { drawing: 'whole' };

describe('drawingOf', () => {
  it.each([
    ['a JPEG without EXIF', jpeg(jfif), natural(1)],
    ['a JPEG upright by its EXIF', jpeg(jfif, exif([[0x0110, 2, 0], [0x0112, 3, 1]])), natural(1)],
    ['a JPEG whose EXIF has no orientation', jpeg(exif([[0x0110, 2, 0]], { little: true })), natural(1)],
    ['a JPEG with other blocks (a colour profile) before the scan', jpeg(segment(0xe2, bytesOf('ICC_PROFILE\0')), exif([[0x0112, 3, 6]])), natural(6)],
    ['a JPEG turned by its EXIF (a phone portrait)', jpeg(jfif, exif([[0x0112, 3, 6]])), natural(6)],
    ['a JPEG turned, little-endian EXIF', jpeg(exif([[0x0112, 3, 3]], { little: true })), natural(3)],
    ['a JPEG mirrored by its EXIF', jpeg(exif([[0x0112, 3, 2]])), natural(2)],
    ['a JPEG whose orientation only its first Exif block says', jpeg(exif([[0x0112, 3, 8]]), exif([[0x0112, 3, 1]])), natural(8)],
    ['a JPEG whose orientation is none of the eight', jpeg(exif([[0x0112, 3, 9]])), clipped],
    ['a JPEG whose headers end before the scan', [0xff, 0xd8, ...jfif, ...exif([[0x0112, 3, 1]]).slice(0, 12)], clipped],
    ['a JPEG whose orientation has another type', jpeg(exif([[0x0112, 4, 1]])), clipped],
    ['a JPEG whose Exif directory lies past its block', jpeg(exif([[0x0112, 3, 6]], { directoryAt: 4000 })), clipped],
    ['a JPEG whose Exif directory counts more entries than its block holds', jpeg(exif([[0x0110, 2, 0]], { count: 500 })), clipped],
    ['a JPEG with a broken marker', [0xff, 0xd8, 0xff, 0xe0, 0, 0, 0x12, ...scan], clipped],
    ['a PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0], natural(1)],
    ['a GIF', bytesOf('GIF89a'), natural(1)],
    ['a BMP', bytesOf('BM\0\0'), natural(1)],
    ['a WebP', bytesOf('RIFF\x10\0\0\0WEBPVP8 '), natural(1)],
    ['a RIFF file of another kind', bytesOf('RIFF\x10\0\0\0WAVEfmt '), whole],
    ['an SVG drawing, whatever its name', bytesOf('<svg xmlns="http://www.w3.org/2000/svg"/>'), whole],
    ['an SVG drawing with an XML declaration', bytesOf('<?xml version="1.0"?><svg/>'), whole],
    ['an empty file', [], whole],
  ])('%s', (_, bytes, drawing) => {
    expect(drawingOf(new Uint8Array(bytes))).toEqual(drawing);
  });

  it('reads the file', async () => {
    const file = (bytes) => new File([new Uint8Array(bytes)], 'photo.jpg');
    expect(await drawingOfFile(file(jpeg(exif([[0x0112, 3, 8]]))))).toEqual(natural(8));
    expect(await drawingOfFile(file([0xff, 0xd8, ...jfif]))).toEqual(clipped);
  });
});
