import { encodeCanvas } from './canvasEncoding.js';
import { decodeImage } from './decodeImage.js';
import { decodeAhead, releaseImage } from './imageLifetime.js';
import { outputExtension } from '../export/outputNames.js';

const LEVEL_QUALITY = { best: 0.92, high: 0.85, medium: 0.75 };
export const SEARCH_QUALITIES = [0.92, 0.85, 0.75, 0.65, 0.55, 0.45];
export const FALLBACK_QUALITY = 0.6;

export function qualityForLevel(level) {
  return LEVEL_QUALITY[level] ?? 0.6;
}

export function formatForItem(file, outputFormat) {
  if (outputFormat === 'jpg' || outputFormat === 'png') return outputFormat;
  return file.name.toLowerCase().endsWith('.png') ? 'png' : 'jpg';
}

function scaled(w, h, factor) {
  return { w: Math.max(1, Math.round(w * factor)), h: Math.max(1, Math.round(h * factor)) };
}

// The size after the optional limit: one ratio for both sides, never enlarging.
export function limitedSize(w0, h0, { limitSize, maxWidthText, maxHeightText }) {
  if (!limitSize) return { w: w0, h: h0 };
  const mw = Math.max(1, Number.parseInt(maxWidthText, 10) || 0);
  const mh = Math.max(1, Number.parseInt(maxHeightText, 10) || 0);
  return scaled(w0, h0, Math.min(1, mw / w0, mh / h0));
}

// The search's starting box: the limited size fitted once more to the natural ratio.
export function searchBox(w0, h0, limited) {
  if (!limited) return { w: w0, h: h0 };
  return scaled(w0, h0, Math.min(limited.w / w0, limited.h / h0));
}

// An encoding that yields no image (a side of 0 px, a canvas too large to serialise)
// fails the item, and with it the run.
async function encodeOrFail(encode, image, format, quality, width, height) {
  const blob = await encode(image, format, quality, width, height);
  if (!blob) throw new Error('图片编码失败');
  return blob;
}

function* scaleFactors() {
  for (let g = 1; g >= 0.3; g -= 0.1) yield g;
}

// Largest size first, then the best quality at that size, whose file fits T KB.
// `natural` is the source's natural size.
export async function searchTargetSize(image, natural, format, targetKb, limited, encode = encodeCanvas) {
  const box = searchBox(natural.w, natural.h, limited);
  const fits = (blob) => blob.size / 1024 <= targetKb;
  const qualities = format === 'png' ? [undefined] : SEARCH_QUALITIES;
  for (const g of scaleFactors()) {
    const size = scaled(box.w, box.h, g);
    for (const quality of qualities) {
      const blob = await encodeOrFail(encode, image, format, quality, size.w, size.h);
      if (fits(blob)) return { blob, ...size };
    }
  }
  const quality = format === 'png' ? undefined : FALLBACK_QUALITY;
  const blob = await encodeOrFail(encode, image, format, quality, box.w, box.h);
  return { blob, ...box };
}

async function encodeItem(image, format, settings, encode) {
  const natural = { w: image.naturalWidth, h: image.naturalHeight };
  const limited = limitedSize(natural.w, natural.h, settings);
  if (settings.smartMode) {
    return searchTargetSize(image, natural, format, settings.targetKb, settings.limitSize ? limited : null, encode);
  }
  const quality = qualityForLevel(settings.qualityLevel);
  return { blob: await encodeOrFail(encode, image, format, quality, limited.w, limited.h), ...limited };
}

// One item's output, from its source file and the settings taken at the run's start.
// Every candidate comes from the item's one decoded image element (drawn, or its natural
// pixels scaled), which is let go as soon as the item is done.
export async function compressItem(item, settings, encode = encodeCanvas) {
  const format = formatForItem(item.file, settings.outputFormat);
  const image = await decodeImage(item.file);
  let result;
  try {
    await decodeAhead(image);
    result = await encodeItem(image, format, settings, encode);
  } finally {
    releaseImage(image);
  }
  return {
    blob: result.blob,
    w: result.w,
    h: result.h,
    extension: outputExtension(item.file.name, settings.outputFormat, format),
  };
}
