import { describe, expect, it } from 'vitest';
import { createEncoderPool } from './encoderPool.js';

// Workers that keep what they are sent and answer when told to.
function fakeWorkers() {
  const started = [];
  const startWorker = () => {
    const worker = {
      sent: [],
      terminated: false,
      postMessage: (message, transfer) => worker.sent.push({ message, transfer }),
      terminate: () => {
        worker.terminated = true;
      },
      answer: (blob) => worker.onmessage({ data: blob }),
      fail: () => worker.onerror({ preventDefault: () => {} }),
    };
    started.push(worker);
    return worker;
  };
  return { started, startWorker };
}

const bitmap = (name) => ({ name, close() {} });

describe('createEncoderPool', () => {
  it('starts workers up to its size, hands over each bitmap, and queues the rest in order', async () => {
    const { started, startWorker } = fakeWorkers();
    const pool = createEncoderPool(2, startWorker);
    const results = ['a', 'b', 'c', 'd'].map((name) => pool.encode(bitmap(name), 'image/jpeg', 0.9));
    expect(started).toHaveLength(2);
    const first = started[0].sent[0];
    expect(first.message).toEqual({ bitmap: first.transfer[0], type: 'image/jpeg', quality: 0.9 });
    expect(first.transfer[0].name).toBe('a');

    // A worker that is free takes the next waiting task.
    started[1].answer('B');
    started[1].answer('C');
    started[1].answer('D');
    started[0].answer(null);
    expect(await Promise.all(results)).toEqual([null, 'B', 'C', 'D']);
    expect(started.map((w) => w.sent.map((s) => s.message.bitmap.name))).toEqual([['a'], ['b', 'c', 'd']]);
    expect(started).toHaveLength(2);
  });

  it('fails a task whose worker fails, and every unanswered task when closed', async () => {
    const { started, startWorker } = fakeWorkers();
    const pool = createEncoderPool(1, startWorker);
    const broken = pool.encode(bitmap('a'), 'image/png');
    const waiting = pool.encode(bitmap('b'), 'image/png');
    started[0].fail();
    await expect(broken).rejects.toThrow('图片编码失败');
    const queued = pool.encode(bitmap('c'), 'image/png');
    pool.close();
    await expect(waiting).rejects.toThrow('图片编码失败');
    await expect(queued).rejects.toThrow('图片编码失败');
    expect(started[0].terminated).toBe(true);
  });
});
