// Bytes across the bridge: the page reads and writes one large file with the
// file-system commands, and takes a large image's pixels and hands an
// encoded image over with the image commands. Prints each transfer's time
// and the peak memory growth of the program and of its web process over
// their idle figures.
//
//   KELVADRA_BIN=build/kelvadra node bench/files/transfer.mjs [file MiB] [image megapixels]
//
// A program without the byte path (`invokeBytes`) is measured the way its
// page moved bytes then: base64 inside the command's JSON.
import { execFile } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { startSession } from '../../tests/e2e/harness/index.mjs';
import { startMemorySampler } from '../page/processMemory.mjs';

const [mib = 50, megapixels = 64] = process.argv.slice(2).map(Number);
const mb = (kb) => (kb / 1024).toFixed(0);

// Runs in the page: the calls that web/src/native makes, on either bridge.
const pageSide = async (op, target, rid) => {
  const ipc = window.__kelvadraIpc;
  const fast = typeof ipc.invokeBytes === 'function';
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  const read = async (cmd, args) =>
    fast ? new Uint8Array(await ipc.invokeBytes(cmd, args)) : fromBase64(await ipc.invoke(cmd, args));
  const started = performance.now();
  let size;
  if (op === 'read') {
    window.__benchBytes = await read('fs.read_file', { path: target });
    size = window.__benchBytes.length;
  } else if (op === 'write') {
    const bytes = window.__benchBytes;
    size = bytes.length;
    if (fast) await ipc.invokeBytes('fs.write_file', { path: target }, bytes);
    else await ipc.invoke('fs.write_file', { path: target, data: toBase64(bytes) });
  } else if (op === 'rgba') {
    size = (await read('image.rgba', { rid })).length;
  } else {
    const bytes = window.__benchBytes;
    size = bytes.length;
    const made = fast ? await ipc.invokeBytes('image.from_bytes', {}, bytes)
      : await ipc.invoke('image.from_bytes', { bytes: toBase64(bytes) });
    await ipc.invoke('resources.close', { rid: made });
  }
  return { seconds: (performance.now() - started) / 1000, size, fast };
};

const session = await startSession();
try {
  const app = await session.launch();
  const pid = await app.pid();
  // A page just loaded still grows for a moment; that is not the transfer's.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const measure = async (label, op, target, rid) => {
    const idle = startMemorySampler(pid).stop();
    const sampler = startMemorySampler(pid, 50);
    const { seconds, size, fast } = await app.runInPage(pageSide, op, target, rid);
    const peaks = sampler.stop();
    const growth = (name) => mb((peaks.byName[name] ?? 0) - (idle.byName[name] ?? 0));
    console.log(`${label}: ${(size / 1048576).toFixed(1)} MiB in ${seconds.toFixed(2)} s` +
      ` (${fast ? 'byte path' : 'base64 in JSON'}); peak growth: program ${growth('kelvadra')} MB,` +
      ` web process ${growth('WebKitWebProces')} MB`);
  };
  const drop = () => app.runInPage(() => { window.__benchBytes = null; });

  const file = path.join(app.home, 'large.bin');
  const bytes = Buffer.alloc(mib * 1024 * 1024);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i % 251;
  await writeFile(file, bytes);
  await measure(`fs.read_file of ${mib} MiB`, 'read', file);
  await measure(`fs.write_file of ${mib} MiB`, 'write', path.join(app.home, 'copy.bin'));
  await drop();

  // A square RGB image of that many megapixels, as a PNG without
  // compression: its bytes are nearly its pixels and decode quickly.
  const side = Math.round(Math.sqrt(megapixels) * 1024);
  const png = path.join(app.home, 'large.png');
  await promisify(execFile)('vips', ['black', `${png}[compression=0]`, String(side), String(side), '--bands', '3']);
  const rid = await app.runInPage((target) => window.__kelvadraIpc.invoke('image.from_path', { path: target }), png);
  await measure(`image.rgba of ${side} x ${side}`, 'rgba', null, rid);
  await app.runInPage((r) => window.__kelvadraIpc.invoke('resources.close', { rid: r }), rid);
  await app.runInPage(pageSide, 'read', png);
  await measure(`image.from_bytes of a ${side} x ${side} PNG`, 'from_bytes');
  await drop();
} finally {
  await session.close();
}
