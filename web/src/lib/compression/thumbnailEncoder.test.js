import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createThumbnailEncoder } from './thumbnailEncoder.js';

// A worker that records what it is handed and answers as `behave` says.
function fakeWorkers(behave) {
  const started = [];
  const startWorker = () => {
    const worker = {
      terminated: false,
      posted: [],
      terminate() {
        worker.terminated = true;
      },
      postMessage(message, transfer) {
        worker.posted.push({ message, transfer });
        behave(worker, message);
      },
    };
    started.push(worker);
    return worker;
  };
  return { started, startWorker };
}

const answer = (worker, data) => setTimeout(() => worker.onmessage({ data }), 0);
const png = new Blob(['png'], { type: 'image/png' });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the thumbnails worker', () => {
  it.each([
    { name: 'gives the PNG the worker made', reply: { png }, expected: png },
    { name: 'gives null when the worker\'s canvas yields none', reply: { png: null }, expected: null },
    { name: 'gives null for an answer that holds no image', reply: { png: 'not a blob' }, expected: null },
  ])('$name', async ({ reply, expected }) => {
    const { started, startWorker } = fakeWorkers((worker, { id }) => answer(worker, { id, ...reply }));
    const encoder = createThumbnailEncoder(startWorker);
    const bitmap = { width: 124, height: 124 };
    const made = encoder.encode(bitmap);
    await vi.runOnlyPendingTimersAsync();
    expect(await made).toBe(expected);
    expect(started[0].posted).toEqual([{ message: { id: 1, bitmap }, transfer: [bitmap] }]);
  });

  it('answers each request with its own PNG, whatever order the answers come in', async () => {
    const pngs = [new Blob(['a']), new Blob(['b'])];
    const { started, startWorker } = fakeWorkers(() => {});
    const encoder = createThumbnailEncoder(startWorker);
    const made = [encoder.encode({}), encoder.encode({})];
    started[0].onmessage({ data: { id: 2, png: pngs[1] } });
    started[0].onmessage({ data: { id: 1, png: pngs[0] } });
    expect(await Promise.all(made)).toEqual(pngs);
    expect(started).toHaveLength(1);
  });

  it.each([
    { name: 'a worker that breaks down', breakDown: (worker) => worker.onerror({ preventDefault() {} }) },
    { name: 'an answer that cannot be read', breakDown: (worker) => worker.onmessageerror() },
  ])('after $name, its requests are left to the page and the next one starts a new worker', async ({ breakDown }) => {
    const { started, startWorker } = fakeWorkers(() => {});
    const encoder = createThumbnailEncoder(startWorker);
    const made = [encoder.encode({}), encoder.encode({})];
    breakDown(started[0]);
    expect(await Promise.all(made)).toEqual([undefined, undefined]);
    expect(started[0].terminated).toBe(true);
    const next = encoder.encode({});
    started[1].onmessage({ data: { id: 3, png } });
    expect(await next).toBe(png);
  });

  it('leaves the request to the page when no worker can be started', async () => {
    const encoder = createThumbnailEncoder(() => {
      throw new Error('no workers here');
    });
    expect(await encoder.encode({})).toBeUndefined();
  });

  it('ends its worker once it has had nothing to do for a while, not while requests are under way', async () => {
    const { started, startWorker } = fakeWorkers((worker, { id }) => answer(worker, { id, png }));
    const encoder = createThumbnailEncoder(startWorker, { idleMs: 1000 });
    const first = encoder.encode({});
    await vi.advanceTimersByTimeAsync(1);
    await first;
    await vi.advanceTimersByTimeAsync(900);
    const second = encoder.encode({});
    await vi.advanceTimersByTimeAsync(1);
    await second;
    expect(started).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(900);
    expect(started[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(started[0].terminated).toBe(true);
    const third = encoder.encode({});
    await vi.advanceTimersByTimeAsync(1);
    expect(await third).toBe(png);
    expect(started).toHaveLength(2);
  });
});
