// Trims Unicode White_Space at both ends, as the native side does, so the
// page's empty-field test and the commands' blank test agree.
const EDGE_WHITE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;

export function trimWhiteSpace(text) {
  return text.replace(EDGE_WHITE_SPACE, '');
}
