import { describe, expect, it } from 'vitest';
import { readBytesAhead } from './bytesAhead.js';

// Blobs whose reads the test settles by hand; `started` lists the indexes read, in order.
function heldBlobs(sizes) {
  const started = [];
  const settle = new Map();
  const blobs = sizes.map((size, index) => ({
    size,
    arrayBuffer: () => {
      started.push(index);
      return new Promise((resolve, reject) => {
        settle.set(index, { resolve: () => resolve(new Uint8Array([index]).buffer), reject });
      });
    },
  }));
  return { blobs, started, settle };
}

const turns = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('readBytesAhead', () => {
  it('reads one blob at a time, in list order, until the budget is held', async () => {
    const { blobs, started, settle } = heldBlobs([40, 40, 40, 40]);
    readBytesAhead(blobs, 100);
    expect(started).toEqual([0]);
    settle.get(0).resolve();
    await turns();
    expect(started).toEqual([0, 1]);
    settle.get(1).resolve();
    await turns();
    expect(started).toEqual([0, 1]); // a third would hold 120 of 100
  });

  it.each([
    ['taking frees the budget for the next', [40, 40, 40], 80, [0], [0, 1, 2]],
    ['a blob larger than the budget is still read on its own', [500, 10], 100, [0], [0, 1]],
    ['taking ahead gives up the ones before it', [40, 40, 40, 40], 80, [2], [0, 1, 2, 3]],
  ])('%s', async (_, sizes, budget, taken, read) => {
    const { blobs, started, settle } = heldBlobs(sizes);
    const ahead = readBytesAhead(blobs, budget);
    for (let i = 0; i < sizes.length; i += 1) {
      settle.get(started[started.length - 1])?.resolve();
      await turns();
    }
    for (const index of taken) {
      const bytes = ahead.take(index);
      settle.get(index)?.resolve();
      expect(new Uint8Array(await bytes)).toEqual(new Uint8Array([index]));
    }
    for (let i = 0; i < sizes.length; i += 1) {
      settle.get(started[started.length - 1])?.resolve();
      await turns();
    }
    expect(started).toEqual(read);
  });

  it('answers each blob once, also one taken before its turn', async () => {
    const { blobs, started, settle } = heldBlobs([10, 10, 10]);
    const ahead = readBytesAhead(blobs, 1000);
    const last = ahead.take(2); // read at once, beside the one under way
    expect(started).toEqual([0, 2]);
    settle.get(2).resolve();
    expect(new Uint8Array(await last)).toEqual(new Uint8Array([2]));
    settle.get(0).resolve();
    await turns();
    expect(started).toEqual([0, 2]); // nothing after the last taken is left to read
  });

  it('a failed read rejects when taken and nowhere else', async () => {
    const { blobs, settle } = heldBlobs([10, 10]);
    const ahead = readBytesAhead(blobs, 1000);
    settle.get(0).reject(new Error('the blob is gone'));
    await turns();
    await expect(ahead.take(0)).rejects.toThrow('the blob is gone');
  });

  it('reads nothing more once stopped', async () => {
    const { blobs, started, settle } = heldBlobs([10, 10, 10]);
    const ahead = readBytesAhead(blobs, 1000);
    ahead.stop();
    settle.get(0).resolve();
    await turns();
    expect(started).toEqual([0]);
  });
});
