// File benchmark: the page reads one large file through the file-system
// plugin; prints the peak memory growth of the program and of its web
// process over their idle figures, against the file's size.
//
//   KELVADRA_BIN=build/kelvadra node bench/files/read-memory.mjs [MiB]
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

import { startSession } from '../../tests/e2e/harness/index.mjs';
import { startMemorySampler } from '../page/processMemory.mjs';

const [mib = 200] = process.argv.slice(2).map(Number);
const mb = (kb) => (kb / 1024).toFixed(0);

const session = await startSession();
try {
  const app = await session.launch();
  const file = path.join(app.home, 'large.bin');
  const bytes = Buffer.alloc(mib * 1024 * 1024);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i % 251;
  await writeFile(file, bytes);
  const pid = await app.pid();
  const idle = startMemorySampler(pid).stop();
  const sampler = startMemorySampler(pid, 50);
  const started = Date.now();
  const length = await app.runInPage(async (target) => (await window.__kelvadraIpc.invoke('fs.read_file', { path: target })).length, file);
  const seconds = (Date.now() - started) / 1000;
  const peaks = sampler.stop();
  const growth = (name) => mb((peaks.byName[name] ?? 0) - (idle.byName[name] ?? 0));
  console.log(`file ${mib} MiB, answer ${(length / 1048576).toFixed(0)} MiB of base64, ${seconds.toFixed(1)} s`);
  console.log(`peak growth: program ${growth('kelvadra')} MB, web process ${growth('WebKitWebProces')} MB`);
} finally {
  await session.close();
}
