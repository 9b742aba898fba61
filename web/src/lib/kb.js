// Sizes are shown in whole KB (1024 bytes), halves rounded upward.
export function toKb(bytes) {
  return Math.round(bytes / 1024);
}
