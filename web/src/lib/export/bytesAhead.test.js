import { afterEach, describe, expect, it, vi } from 'vitest';
import { readBytesAhead } from './bytesAhead.js';

// Blobs whose own reads the test settles by hand; `started` lists the indexes read,
// in order. Read one at a time (joined: 0), as these cannot be joined.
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
  const settleLast = () => settle.get(started[started.length - 1])?.resolve();
  return { blobs, started, settle, settleLast };
}

const turns = () => new Promise((resolve) => setTimeout(resolve, 0));
const single = (budget) => ({ budget, joined: 0 });
const bytesOf = async (read) => [...new Uint8Array(await read)];

describe('readBytesAhead', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('reads in list order, one read at a time, until the budget is held', async () => {
    const { blobs, started, settle } = heldBlobs([40, 40, 40, 40]);
    readBytesAhead(blobs, single(100));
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
    const { blobs, started, settle, settleLast } = heldBlobs(sizes);
    const ahead = readBytesAhead(blobs, single(budget));
    const settleAll = async () => {
      for (let i = 0; i < sizes.length; i += 1) {
        settleLast();
        await turns();
      }
    };
    await settleAll();
    for (const index of taken) {
      const bytes = ahead.take(index);
      settle.get(index)?.resolve();
      expect(await bytesOf(bytes)).toEqual([index]);
    }
    await settleAll();
    expect(started).toEqual(read);
  });

  it('answers a blob taken before its turn at once, and reads nothing before it again', async () => {
    const { blobs, started, settle } = heldBlobs([10, 10, 10]);
    const ahead = readBytesAhead(blobs, single(1000));
    const last = ahead.take(2);
    expect(started).toEqual([0, 2]);
    settle.get(2).resolve();
    expect(await bytesOf(last)).toEqual([2]);
    settle.get(0).resolve();
    await turns();
    expect(started).toEqual([0, 2]);
  });

  it('a failed read rejects when taken and nowhere else', async () => {
    const { blobs, settle } = heldBlobs([10, 10]);
    const ahead = readBytesAhead(blobs, single(1000));
    settle.get(0).reject(new Error('the blob is gone'));
    await turns();
    await expect(ahead.take(0)).rejects.toThrow('the blob is gone');
  });

  it('reads nothing more once stopped', async () => {
    const { blobs, started, settle } = heldBlobs([10, 10, 10]);
    const ahead = readBytesAhead(blobs, single(1000));
    ahead.stop();
    settle.get(0).resolve();
    await turns();
    expect(started).toEqual([0]);
  });

  it.each([
    ['all in one read', 100, 1000],
    ['in reads of at most the joined limit', 5, 1000],
    ['in reads within the budget', 100, 6],
  ])('joined reads give each blob its own bytes: %s', async (_, joined, budget) => {
    const contents = [[1, 2, 3], [4, 5], [], [6], [7, 8, 9, 10]];
    const blobs = contents.map((bytes) => new Blob([new Uint8Array(bytes)]));
    const ahead = readBytesAhead(blobs, { budget, joined });
    for (const [index, bytes] of contents.entries()) expect(await bytesOf(ahead.take(index))).toEqual(bytes);
  });

  it('a joined read that fails reads each blob on its own', async () => {
    const RealBlob = Blob;
    const blobs = [new RealBlob([new Uint8Array([1, 2])]), new RealBlob([new Uint8Array([3])])];
    const broken = Object.assign(new Error('the blob is gone'));
    blobs[1].arrayBuffer = () => Promise.reject(broken);
    vi.stubGlobal('Blob', class extends RealBlob {
      arrayBuffer() {
        return Promise.reject(new Error('joined read failed'));
      }
    });
    const ahead = readBytesAhead(blobs, { budget: 1000, joined: 1000 });
    expect(await bytesOf(ahead.take(0))).toEqual([1, 2]);
    await expect(ahead.take(1)).rejects.toBe(broken);
  });
});
