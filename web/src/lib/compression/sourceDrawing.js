import { jpegOrientation } from './jpegOrientation.js';

// How the candidates of a source file are drawn, by what its bytes say (names and types
// say nothing reliable: a dropped file's type comes from its name):
// - 'natural': a raster image. Its candidates come from its natural pixels scaled, which
//   gives the pixels of the element drawn at that size; for a JPEG turned or mirrored by
//   its EXIF `orientation`, once they are laid back as stored and drawn turned as the web
//   view draws the element.
// - 'clipped': a JPEG whose headers cannot be read, so that its orientation is not known:
//   each candidate is drawn from the element, in clipped bands.
// - 'whole': anything else (SVG, say), which the web view renders anew for every size and
//   every clip: each candidate is drawn from the element in one draw.
const SIGNATURES = [
  [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], // PNG
  [0x47, 0x49, 0x46, 0x38], // GIF
  [0x42, 0x4d], // BMP
];
const JPEG = [0xff, 0xd8, 0xff];
const RIFF = [0x52, 0x49, 0x46, 0x46];
const WEBP = [0x57, 0x45, 0x42, 0x50];
// JPEG headers (EXIF, colour profiles) end well within this.
const HEADER_BYTES = 1 << 20;

const startsWith = (bytes, signature, at = 0) => signature.every((byte, i) => bytes[at + i] === byte);

const UPRIGHT = { drawing: 'natural', orientation: 1 };

export function drawingOf(bytes) {
  if (startsWith(bytes, JPEG)) {
    const orientation = jpegOrientation(bytes);
    return orientation >= 1 && orientation <= 8 ? { drawing: 'natural', orientation } : { drawing: 'clipped' };
  }
  if (SIGNATURES.some((signature) => startsWith(bytes, signature))) return UPRIGHT;
  return startsWith(bytes, RIFF) && startsWith(bytes, WEBP, 8) ? UPRIGHT : { drawing: 'whole' };
}

export async function drawingOfFile(file) {
  try {
    return drawingOf(new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer()));
  } catch {
    return { drawing: 'whole' };
  }
}
