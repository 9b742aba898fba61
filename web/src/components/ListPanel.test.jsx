import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useRef, useState } from 'react';
import ListPanel from './ListPanel.jsx';

// The test DOM has no DragEvent; this one carries the pointer position.
beforeAll(() => {
  if (!window.DragEvent) window.DragEvent = class DragEvent extends MouseEvent {};
});
afterEach(cleanup);

function Panel() {
  const [dragActive, setDragActive] = useState(false);
  const fileInputRef = useRef(null);
  return (
    <ListPanel
      width={440}
      imageList={[]}
      compressedCount={0}
      dragActive={dragActive}
      setDragActive={setDragActive}
      fileInputRef={fileInputRef}
      onFiles={() => {}}
    />
  );
}

function renderZone() {
  const { container } = render(<Panel />);
  const zone = container.querySelector('.dropzone');
  zone.getBoundingClientRect = () => ({ left: 100, right: 300, top: 50, bottom: 250 });
  return zone;
}

describe('drop zone highlight on drag leave', () => {
  // Leaving for one of the zone's own rows or texts keeps the highlight.
  it.each([
    ['inside', 200, 150, true],
    ['on the left edge', 100, 150, true],
    ['on the bottom edge', 200, 250, true],
    ['left of it', 99, 150, false],
    ['right of it', 301, 150, false],
    ['above it', 200, 49, false],
    ['below it', 200, 251, false],
  ])('a leave with the pointer %s keeps the highlight: %s', (_, clientX, clientY, kept) => {
    const zone = renderZone();
    fireEvent.dragEnter(zone);
    expect(zone.classList.contains('dragging')).toBe(true);
    fireEvent.dragLeave(zone, { clientX, clientY });
    expect(zone.classList.contains('dragging')).toBe(kept);
  });
});
