import { useRef } from 'react';

// Handlers for a modal's dimmed overlay: a click on it dismisses the modal only when
// the button went down and came up on the overlay itself. A press inside the box that
// ends on the overlay (or the reverse) is delivered as a click on the overlay, their
// common ancestor, and must not close the modal.
export function useOverlayDismiss(onDismiss) {
  const endedInsideBox = useRef(false);
  const note = (event) => {
    if (event.target !== event.currentTarget) endedInsideBox.current = true;
  };
  return {
    onMouseDown: (event) => {
      endedInsideBox.current = false;
      note(event);
    },
    onMouseUp: note,
    onClick: (event) => {
      const inside = endedInsideBox.current || event.target !== event.currentTarget;
      endedInsideBox.current = false;
      if (!inside) onDismiss();
    },
  };
}
