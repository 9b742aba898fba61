// Whether a source file holds a raster image, by the signature its bytes start with
// (names and types say nothing reliable: a dropped file's type comes from its name).
// Raster images are drawn in bands; anything else (SVG, say) is drawn whole.
const SIGNATURES = [
  [0xff, 0xd8, 0xff], // JPEG
  [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], // PNG
  [0x47, 0x49, 0x46, 0x38], // GIF
  [0x42, 0x4d], // BMP
];
const RIFF = [0x52, 0x49, 0x46, 0x46];
const WEBP = [0x57, 0x45, 0x42, 0x50];

const startsWith = (bytes, signature, at = 0) => signature.every((byte, i) => bytes[at + i] === byte);

export function isRasterSignature(bytes) {
  if (SIGNATURES.some((signature) => startsWith(bytes, signature))) return true;
  return startsWith(bytes, RIFF) && startsWith(bytes, WEBP, 8);
}

export async function isRasterFile(file) {
  try {
    return isRasterSignature(new Uint8Array(await file.slice(0, 12).arrayBuffer()));
  } catch {
    return false;
  }
}
