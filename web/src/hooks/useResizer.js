import { useCallback, useEffect, useRef, useState } from 'react';

const MIN_LIST_WIDTH = 300;
// The settings panel's 520 px, the resizer's 6 px and the row's padding on both sides.
const RESERVED_WIDTH = 520 + 6 + 12 * 2;

export function listWidthBound(rowWidth) {
  return Math.max(MIN_LIST_WIDTH, rowWidth - RESERVED_WIDTH);
}

export function useResizer(contentRef) {
  const [listWidth, setListWidth] = useState(440);
  // Ends the drag in progress. A release outside the window never reaches the
  // document, so a new drag or the unmount must end the old one.
  const endDragRef = useRef(null);
  const endDrag = useCallback(() => {
    if (endDragRef.current) endDragRef.current();
    endDragRef.current = null;
  }, []);
  useEffect(() => endDrag, [endDrag]);

  const startResize = useCallback(
    (event) => {
      event.preventDefault();
      endDrag();
      const x0 = event.clientX;
      const w0 = listWidth;
      const onMove = (move) => {
        const rowWidth = contentRef.current ? contentRef.current.clientWidth : window.innerWidth - 32;
        const next = w0 + (move.clientX - x0);
        setListWidth(Math.max(MIN_LIST_WIDTH, Math.min(next, listWidthBound(rowWidth))));
      };
      endDragRef.current = () => {
        document.removeEventListener('mousemove', onMove);
        document.removeEventListener('mouseup', endDrag);
      };
      document.addEventListener('mousemove', onMove);
      document.addEventListener('mouseup', endDrag);
    },
    [contentRef, listWidth, endDrag],
  );

  return { listWidth, startResize };
}
