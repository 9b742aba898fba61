import { describe, expect, it } from 'vitest';
import { invertTransform, orientationTransform, storedSize } from './orientation.js';

const apply = ([a, b, c, d, e, f], [x, y]) => [a * x + c * y + e, b * x + d * y + f];

// Where the corners of a stored 4 × 2 image land when it is shown, for each orientation.
describe('orientationTransform', () => {
  const stored = { topLeft: [0, 0], topRight: [4, 0], bottomLeft: [0, 2] };
  it.each([
    [1, [4, 2], { topLeft: [0, 0], topRight: [4, 0], bottomLeft: [0, 2] }],
    [2, [4, 2], { topLeft: [4, 0], topRight: [0, 0], bottomLeft: [4, 2] }],
    [3, [4, 2], { topLeft: [4, 2], topRight: [0, 2], bottomLeft: [4, 0] }],
    [4, [4, 2], { topLeft: [0, 2], topRight: [4, 2], bottomLeft: [0, 0] }],
    [5, [2, 4], { topLeft: [0, 0], topRight: [0, 4], bottomLeft: [2, 0] }],
    [6, [2, 4], { topLeft: [2, 0], topRight: [2, 4], bottomLeft: [0, 0] }],
    [7, [2, 4], { topLeft: [2, 4], topRight: [2, 0], bottomLeft: [0, 4] }],
    [8, [2, 4], { topLeft: [0, 4], topRight: [0, 0], bottomLeft: [2, 4] }],
  ])('orientation %i', (orientation, [w, h], shown) => {
    expect(storedSize(orientation, w, h)).toEqual([4, 2]);
    const transform = orientationTransform(orientation, w, h);
    const landed = Object.fromEntries(Object.entries(stored).map(([corner, at]) => [corner, apply(transform, at)]));
    expect(landed).toEqual(shown);
    const back = invertTransform(transform);
    for (const [corner, at] of Object.entries(shown)) expect(apply(back, at).map((v) => v + 0)).toEqual(stored[corner]);
  });
});
