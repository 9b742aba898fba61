import { limitedCalls } from './compression/runLimited.js';

// Each decoding holds a whole decoded photo for a moment: picks and drops share a few
// slots, so that photos added at once are still decoded side by side.
export const DECODINGS_AT_ONCE = 4;

// Runs `work` once a slot is free, in the order asked.
export const inDecodingSlot = limitedCalls(DECODINGS_AT_ONCE, (work) => work());
