import { describe, expect, it } from 'vitest';
import { limitedCalls, runLimited } from './runLimited.js';

function deferredWork() {
  const pending = [];
  let active = 0;
  let peak = 0;
  const work = (item) =>
    new Promise((resolve, reject) => {
      active += 1;
      peak = Math.max(peak, active);
      pending.push({
        item,
        resolve: (value) => {
          active -= 1;
          resolve(value);
        },
        reject: (error) => {
          active -= 1;
          reject(error);
        },
      });
    });
  return { pending, work, peak: () => peak };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('runLimited', () => {
  it('keeps at most the limit at work and gives results in item order', async () => {
    const { pending, work, peak } = deferredWork();
    const run = runLimited([1, 2, 3, 4, 5], 2, work);
    await tick();
    expect(pending.map((p) => p.item)).toEqual([1, 2]);
    pending[1].resolve('b');
    await tick();
    pending[2].resolve('c');
    pending[0].resolve('a');
    await tick();
    pending[3].resolve('d');
    pending[4].resolve('e');
    expect(await run).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(peak()).toBe(2);
  });

  it('keeps the weights of the items at work within the budget, starting in item order', async () => {
    const { pending, work, peak } = deferredWork();
    const run = runLimited([5, 30, 10, 60, 1], 4, work, { weigh: (n) => n, budget: 50 });
    await tick();
    expect(pending.map((p) => p.item)).toEqual([5, 30, 10]);
    pending[1].resolve('b');
    await tick();
    // 60 alone is over the budget: it waits until nothing else is at work.
    expect(pending).toHaveLength(3);
    pending[0].resolve('a');
    pending[2].resolve('c');
    await tick();
    expect(pending.map((p) => p.item)).toEqual([5, 30, 10, 60]);
    pending[3].resolve('d');
    await tick();
    pending[4].resolve('e');
    expect(await run).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(peak()).toBe(3);
  });

  it('fails at the first failure and starts nothing more', async () => {
    const { pending, work } = deferredWork();
    const run = runLimited([1, 2, 3, 4], 2, work);
    await tick();
    pending[0].reject(new Error('bad'));
    await expect(run).rejects.toThrow('bad');
    pending[1].resolve('late');
    await tick();
    expect(pending).toHaveLength(2);
  });
});

describe('limitedCalls', () => {
  it('runs at most the limit at once, the rest in the order called, failures included', async () => {
    const { pending, work, peak } = deferredWork();
    const call = limitedCalls(2, work);
    const results = [1, 2, 3, 4].map((n) => call(n).then((v) => `ok ${v}`, (e) => `failed ${e.message}`));
    await tick();
    expect(pending.map((p) => p.item)).toEqual([1, 2]);
    pending[0].reject(new Error('one'));
    await tick();
    expect(pending.map((p) => p.item)).toEqual([1, 2, 3]);
    pending[2].resolve('c');
    pending[1].resolve('b');
    await tick();
    pending[3].resolve('d');
    expect(await Promise.all(results)).toEqual(['failed one', 'ok b', 'ok c', 'ok d']);
    expect(peak()).toBe(2);
  });
});
