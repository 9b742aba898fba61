import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useRef } from 'react';
import { useResizer } from './useResizer.js';

function Resizable() {
  const contentRef = useRef(null);
  const { listWidth, startResize } = useResizer(contentRef);
  return (
    <div ref={contentRef}>
      <div className="panel" style={{ width: listWidth }} />
      <div className="resizer" onMouseDown={startResize} />
    </div>
  );
}

// The drag's listeners that are on the document at the moment.
const DRAG_EVENTS = ['mousemove', 'mouseup'];
let live;
beforeEach(() => {
  live = new Set();
  const add = document.addEventListener.bind(document);
  const remove = document.removeEventListener.bind(document);
  vi.spyOn(document, 'addEventListener').mockImplementation((type, listener, options) => {
    if (DRAG_EVENTS.includes(type)) live.add(listener);
    add(type, listener, options);
  });
  vi.spyOn(document, 'removeEventListener').mockImplementation((type, listener, options) => {
    live.delete(listener);
    remove(type, listener, options);
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('resizer listeners', () => {
  it.each([
    ['on the release', (view) => fireEvent.mouseUp(document.body)],
    ['when the page goes during a drag', (view) => view.unmount()],
  ])('are all removed %s', (_, end) => {
    const view = render(<Resizable />);
    fireEvent.mouseDown(view.container.querySelector('.resizer'), { clientX: 100 });
    expect(live.size).toBe(2);
    end(view);
    expect(live.size).toBe(0);
  });

  it('are not stacked by a drag whose release was outside the window', () => {
    const { container } = render(<Resizable />);
    const handle = container.querySelector('.resizer');
    Object.defineProperty(container.firstChild, 'clientWidth', { configurable: true, value: 1200 });
    fireEvent.mouseDown(handle, { clientX: 100 });
    fireEvent.mouseMove(document, { clientX: 150 });
    fireEvent.mouseDown(handle, { clientX: 400 });
    expect(live.size).toBe(2);
    fireEvent.mouseMove(document, { clientX: 420 });
    expect(container.querySelector('.panel').style.width).toBe('510px');
  });
});
