import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import PreviewModal from './PreviewModal.jsx';

afterEach(() => {
  cleanup();
  delete HTMLImageElement.prototype.decode;
});

const item = {
  file: { name: 'a.jpg' },
  orig: { url: 'blob:orig', w: 4000, h: 3000, sizeKb: 900 },
  out: { url: 'blob:out', w: 2000, h: 1500, sizeKb: 300 },
};

// Each decoding waits until the test settles it.
function pendingDecodings() {
  const pending = [];
  HTMLImageElement.prototype.decode = vi.fn(function decode() {
    return new Promise((resolve, reject) => pending.push({ url: this.getAttribute('src'), resolve, reject }));
  });
  return pending;
}

const shownImage = (container) => {
  const image = container.querySelector('.preview-image');
  return { src: image.getAttribute('src'), painted: image.style.visibility !== 'hidden' };
};

describe('the preview', () => {
  it.each([
    ['decodes', 'resolve'],
    ['fails to decode', 'reject'],
  ])('paints the photo only once the web view %s it', async (_, settle) => {
    const pending = pendingDecodings();
    const view = render(<PreviewModal item={item} side="orig" onSide={() => {}} onClose={() => {}} />);
    expect(shownImage(view.container)).toEqual({ src: 'blob:orig', painted: false });
    await act(async () => pending[0][settle](new Error('broken')));
    expect(shownImage(view.container)).toEqual({ src: 'blob:orig', painted: true });

    // The other side is decoded afresh before it is painted.
    view.rerender(<PreviewModal item={item} side="out" onSide={() => {}} onClose={() => {}} />);
    expect(shownImage(view.container)).toEqual({ src: 'blob:out', painted: false });
    await act(async () => pending[1].resolve());
    expect(shownImage(view.container)).toEqual({ src: 'blob:out', painted: true });
  });
});
