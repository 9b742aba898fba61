import { vi } from 'vitest';

// Object URLs that the tests can count: made, and released.
export function trackObjectUrls() {
  const live = new Set();
  let next = 0;
  URL.createObjectURL = vi.fn(() => {
    next += 1;
    const url = `blob:test/${next}`;
    live.add(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url) => live.delete(url));
  return live;
}

// Test images are files whose text is "img:W×H"; anything else fails to decode.
export function imageFile(name, w = 40, h = 30, type = 'image/jpeg') {
  return new File([`img:${w}x${h}`], name, { type });
}

export async function fakeDecode(blob) {
  const text = new TextDecoder().decode(await blob.arrayBuffer());
  const match = /^img:(\d+)x(\d+)/.exec(text);
  if (!match) throw new Event('error');
  return { naturalWidth: Number(match[1]), naturalHeight: Number(match[2]) };
}

// A canvas whose encodings are `bytesPerPixel` bytes a pixel, quality aside.
export function fakeCanvas(bytesPerPixel = 1) {
  const drawn = [];
  HTMLCanvasElement.prototype.getContext = function getContext() {
    const canvas = this;
    return {
      fillRect: () => drawn.push({ fill: canvas.width }),
      drawImage: (image, x, y, w, h) => drawn.push({ w, h }),
    };
  };
  HTMLCanvasElement.prototype.toBlob = function toBlob(callback, type) {
    const size = Math.round(this.width * this.height * bytesPerPixel);
    setTimeout(() => callback(new Blob([new Uint8Array(size)], { type })), 0);
  };
  return drawn;
}
