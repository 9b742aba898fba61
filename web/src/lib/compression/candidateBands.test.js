import { describe, expect, it } from 'vitest';
import { bandRows } from './candidateBands.js';
import { giveTurnsWayToInput, inPageTurn, LONGEST_INPUT_HOLD_MS, withTurnsPaused } from './pageTurns.js';

describe('bandRows', () => {
  it.each([
    ['rows of a band fill it', 1000, 5, 2000, [{ y: 0, rows: 2 }, { y: 2, rows: 2 }, { y: 4, rows: 1 }]],
    ['a candidate within one band', 10, 3, 2000, [{ y: 0, rows: 3 }]],
    ['a row wider than a band still makes one', 5000, 2, 2000, [{ y: 0, rows: 1 }, { y: 1, rows: 1 }]],
    ['a candidate without rows has none', 10, 0, 2000, []],
  ])('%s', (_, width, height, pixels, expected) => {
    expect(bandRows(width, height, pixels)).toEqual(expected);
  });
});

describe('inPageTurn', () => {
  it('runs the steps of every caller in order, one a task, and passes failures to their caller', async () => {
    const order = [];
    const first = inPageTurn(() => {
      order.push('first');
      // Input that arrives during a step is handled before the next step.
      setTimeout(() => order.push('input'), 0);
      return 1;
    });
    const failing = inPageTurn(() => {
      order.push('failing');
      throw new Error('no canvas');
    });
    const last = inPageTurn(async () => order.push('last') && 3);
    expect(await first).toBe(1);
    await expect(failing).rejects.toThrow('no canvas');
    expect(await last).toBe(3);
    expect(order).toEqual(['first', 'input', 'failing', 'last']);
  });

  it('takes no turn while work the user waits for is under way', async () => {
    const order = [];
    let finishAdding;
    const adding = withTurnsPaused(() => new Promise((resolve) => (finishAdding = resolve)));
    const step = inPageTurn(() => order.push('step'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    order.push('added');
    finishAdding();
    await adding;
    await step;
    expect(order).toEqual(['added', 'step']);
  });

  it('takes no turn until the last of overlapping pauses has ended', async () => {
    const ends = [];
    const pauses = [0, 1].map(() => withTurnsPaused(() => new Promise((resolve) => ends.push(resolve))));
    let ran = false;
    const step = inPageTurn(() => (ran = true));
    // The run's turns are waiting by the time the first pause ends.
    await new Promise((resolve) => setTimeout(resolve, 20));
    ends[0]();
    await pauses[0];
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(ran).toBe(false);
    ends[1]();
    await step;
    expect(ran).toBe(true);
  });

  // A page whose frames are drawn when the test says so.
  function pageWithFrames() {
    const page = new EventTarget();
    const frames = [];
    page.requestAnimationFrame = (callback) => frames.push(callback);
    page.drawFrame = () => frames.splice(0).forEach((callback) => callback());
    return page;
  }
  const tasksPass = (ms = 5) => new Promise((resolve) => setTimeout(resolve, ms));

  it.each(['pointerdown', 'pointerup', 'keydown', 'keyup'])('holds the next turn after a %s until the frame after it has been drawn', async (type) => {
    const page = pageWithFrames();
    const stop = giveTurnsWayToInput(page);
    const order = [];
    page.dispatchEvent(new Event(type));
    const step = inPageTurn(() => order.push('step'));
    await tasksPass();
    order.push('frame');
    page.drawFrame();
    await tasksPass();
    order.push('next frame');
    page.drawFrame();
    await step;
    stop();
    expect(order).toEqual(['frame', 'next frame', 'step']);
  });

  it('lets the turns go on when no frame comes, and not after it is stopped', async () => {
    const page = pageWithFrames();
    const stop = giveTurnsWayToInput(page);
    page.dispatchEvent(new Event('pointerdown'));
    const started = performance.now();
    await inPageTurn(() => {});
    expect(performance.now() - started).toBeGreaterThanOrEqual(LONGEST_INPUT_HOLD_MS - 5);
    stop();
    page.dispatchEvent(new Event('pointerdown'));
    let ran = false;
    await Promise.race([inPageTurn(() => (ran = true)), tasksPass(LONGEST_INPUT_HOLD_MS / 2)]);
    expect(ran).toBe(true);
  });
});
