// Work that must run on the page's thread and holds it for a while (copying a decoded
// photo's pixels, say) is cut into steps that take turns: one step a task, so that
// input, timers and rendering get in between, whichever item the steps belong to.
const waiting = [];
let running = false;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

async function takeTurns() {
  running = true;
  while (waiting.length > 0) {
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

// Resolves with the step's result once it has had its turn.
export function inPageTurn(step) {
  return new Promise((resolve, reject) => {
    waiting.push({ step, resolve, reject });
    if (!running) takeTurns();
  });
}
