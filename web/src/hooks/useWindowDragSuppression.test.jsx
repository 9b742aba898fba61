import { describe, expect, it } from 'vitest';
import { renderHook } from '@testing-library/react';
import { useWindowDragSuppression } from './useWindowDragSuppression.js';

// Answers whether the event's default action (opening a dropped file) still happens.
function defaultHappens(type) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return !event.defaultPrevented;
}

describe('window drag suppression', () => {
  it.each(['dragover', 'drop'])('stops the default of %s outside the drop zone while mounted', (type) => {
    const { unmount } = renderHook(() => useWindowDragSuppression());
    expect(defaultHappens(type)).toBe(false);
    unmount();
    expect(defaultHappens(type)).toBe(true);
  });
});
