export const MIN_TARGET_KB = 10;
export const DEFAULT_MAX_WIDTH = '1920';
export const DEFAULT_MAX_HEIGHT = '1080';

// The target field stores the text's leading integer, never less than 10.
export function parseTargetKb(text) {
  const value = Number.parseInt(text, 10);
  if (!value) return MIN_TARGET_KB;
  return Math.max(MIN_TARGET_KB, value);
}

// The size fields keep ASCII digits only and are never left empty.
export function digitsOrDefault(text, fallback) {
  const digits = String(text).replace(/[^0-9]/g, '');
  return digits === '' ? fallback : digits;
}
