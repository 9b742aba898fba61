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

describe('createEncoderPool', () => {
  it('gives each item a worker of its own, up to its size, hands messages and bitmaps over and ends a released worker', async () => {
    const { started, startWorker } = fakeWorkers();
    const pool = createEncoderPool(2, startWorker);
    const [one, two] = [await pool.acquire(), await pool.acquire()];
    let third = null;
    pool.acquire().then((lane) => (third = lane));
    expect(started).toHaveLength(2);

    const bitmap = { close() {} };
    one.post({ band: { y: 0, bitmap } }, [bitmap]);
    expect(started[0].sent[0]).toEqual({ message: { band: { y: 0, bitmap } }, transfer: [bitmap] });
    const first = one.send({ quality: 0.92 });
    started[0].answer('A');
    expect(await first).toBe('A');
    const again = one.send({ quality: 0.85 });
    expect(started[0].sent[2]).toEqual({ message: { quality: 0.85 }, transfer: [] });
    started[0].answer(null);
    expect(await again).toBeNull();

    two.release();
    await Promise.resolve();
    expect(started[1].terminated).toBe(true);
    expect(third).not.toBeNull();
    expect(started).toHaveLength(3);
    const later = third.send({ type: 'image/png' });
    started[2].answer('C');
    expect(await later).toBe('C');
    expect(started[0].terminated).toBe(false);
  });

  it('fails an encoding whose worker fails, and everything unanswered when closed', async () => {
    const { started, startWorker } = fakeWorkers();
    const pool = createEncoderPool(1, startWorker);
    const lane = await pool.acquire();
    const broken = lane.send({ type: 'image/png' });
    started[0].fail();
    await expect(broken).rejects.toThrow('图片编码失败');
    const pending = lane.send({ type: 'image/png' });
    const waiting = pool.acquire();
    pool.close();
    await expect(pending).rejects.toThrow('图片编码失败');
    await expect(waiting).rejects.toThrow('图片编码失败');
    expect(started[0].terminated).toBe(true);
  });
});
