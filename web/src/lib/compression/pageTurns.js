// Work that must run on the page's thread and holds it for a while (drawing a band of a
// candidate, say) is cut into steps that take turns: one step a task, so that input,
// timers and rendering get in between, whichever item the steps belong to. Work the
// user waits for (adding photos) pauses the turns until it is done, and with them the
// run's further requests to its workers. A press or a key does too, until the frame
// that shows what it did has been drawn.
const waiting = [];
let running = false;
let pauses = 0;
let resumed = null;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

function whilePaused() {
  if (pauses === 0) return null;
  if (!resumed) {
    let resolve;
    const promise = new Promise((done) => (resolve = done));
    resumed = { promise, resolve };
  }
  return resumed.promise;
}

async function takeTurns() {
  running = true;
  while (waiting.length > 0) {
    await whilePaused();
    const { step, resolve, reject } = waiting.shift();
    try {
      resolve(await step());
    } catch (error) {
      reject(error);
    }
    await nextTask();
  }
  running = false;
}

// Resolves once no work the user waits for is under way.
export const turnsGoOn = () => whilePaused() ?? Promise.resolve();

// Resolves with the step's result once it has had its turn.
export function inPageTurn(step) {
  return new Promise((resolve, reject) => {
    waiting.push({ step, resolve, reject });
    if (!running) takeTurns();
  });
}

// Runs `work` with no turns taken meanwhile; they go on once no such work is left.
export async function withTurnsPaused(work) {
  pauses += 1;
  try {
    return await work();
  } finally {
    pauses -= 1;
    if (pauses === 0 && resumed) {
      resumed.resolve();
      resumed = null;
    }
  }
}

// The next frame drawn (known when the one after it begins), or `longestMs` passed for
// a page whose frames have stopped (a hidden window draws none).
function frameDrawn(target, longestMs) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, longestMs);
    target.requestAnimationFrame(() => target.requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    }));
  });
}

const INPUT_TYPES = ['pointerdown', 'pointerup', 'keydown', 'keyup'];
export const LONGEST_INPUT_HOLD_MS = 100;

// Each press, release and key the page gets holds the turns until the next frame has
// been drawn, so that its handlers and the frame showing their effect come before the
// next band. Returns what stops it.
export function giveTurnsWayToInput(target) {
  const hold = () => {
    withTurnsPaused(() => frameDrawn(target, LONGEST_INPUT_HOLD_MS));
  };
  INPUT_TYPES.forEach((type) => target.addEventListener(type, hold, { capture: true, passive: true }));
  return () => INPUT_TYPES.forEach((type) => target.removeEventListener(type, hold, { capture: true }));
}
