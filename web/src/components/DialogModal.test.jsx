import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import DialogModal from './DialogModal.jsx';
import PreviewModal from './PreviewModal.jsx';

afterEach(cleanup);

const modals = [
  [
    'dialog',
    '.notice-modal-overlay',
    '.notice-modal-body',
    (onClose) => (
      <DialogModal title="提示" onOverlayClick={onClose} footer={<button type="button">我知道了</button>}>
        <pre>text</pre>
      </DialogModal>
    ),
  ],
  [
    'preview',
    '.preview-modal-overlay',
    '.preview-modal-body',
    (onClose) => (
      <PreviewModal
        item={{ file: { name: 'a.jpg' }, orig: { url: 'blob:a', w: 4, h: 3, sizeKb: 1 } }}
        side="orig"
        onSide={() => {}}
        onClose={onClose}
      />
    ),
  ],
];

// A mouse click as the browser delivers it: down and up where they happen, then the
// click on the nearest element holding both.
function press(down, up, clicked) {
  fireEvent.mouseDown(down);
  fireEvent.mouseUp(up);
  fireEvent.click(clicked);
}

describe.each(modals)('%s overlay', (_, overlaySelector, boxSelector, modal) => {
  it.each([
    ['pressed and released on the dim area', 'overlay', 'overlay', 1],
    ['pressed in the box and released on the dim area', 'box', 'overlay', 0],
    ['pressed on the dim area and released in the box', 'overlay', 'box', 0],
    ['pressed and released in the box', 'box', 'box', 0],
  ])('closes only when %s', (__, down, up, closes) => {
    const onClose = vi.fn();
    const { container } = render(modal(onClose));
    const at = { overlay: container.querySelector(overlaySelector), box: container.querySelector(boxSelector) };
    const clicked = down === 'box' && up === 'box' ? at.box : at.overlay;
    press(at[down], at[up], clicked);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('closes after an earlier press that ended in the box', () => {
    const onClose = vi.fn();
    const { container } = render(modal(onClose));
    const overlay = container.querySelector(overlaySelector);
    const box = container.querySelector(boxSelector);
    press(box, overlay, overlay);
    press(overlay, overlay, overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

it('a button inside the dialog does only its own action', () => {
  const onClose = vi.fn();
  const onButton = vi.fn();
  render(
    <DialogModal title="提示" onOverlayClick={onClose} footer={<button type="button" onClick={onButton}>覆盖</button>}>
      <pre>text</pre>
    </DialogModal>,
  );
  const button = screen.getByRole('button', { name: '覆盖' });
  press(button, button, button);
  expect([onButton.mock.calls.length, onClose.mock.calls.length]).toEqual([1, 0]);
});
