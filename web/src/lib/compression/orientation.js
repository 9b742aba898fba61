// How the web view turns a JPEG by its EXIF orientation when it draws it at a size
// (width × height, as shown): the stored pixels are drawn into the rectangle from (0, 0)
// of the stored shape (the shown one, transposed for orientations 5 to 8) under this
// transform (a, b, c, d, e, f, as the canvas's `transform` takes it).
export function orientationTransform(orientation, width, height) {
  switch (orientation) {
    case 2: return [-1, 0, 0, 1, width, 0];
    case 3: return [-1, 0, 0, -1, width, height];
    case 4: return [1, 0, 0, -1, 0, height];
    case 5: return [0, 1, 1, 0, 0, 0];
    case 6: return [0, 1, -1, 0, width, 0];
    case 7: return [0, -1, -1, 0, width, height];
    case 8: return [0, -1, 1, 0, 0, height];
    default: return [1, 0, 0, 1, 0, 0];
  }
}

export const turnsSideways = (orientation) => orientation >= 5 && orientation <= 8;

// The stored shape of an image shown width × height.
export const storedSize = (orientation, width, height) => (turnsSideways(orientation) ? [height, width] : [width, height]);

export function invertTransform([a, b, c, d, e, f]) {
  const det = a * d - b * c;
  return [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det];
}
