#!/usr/bin/env node
// Measures the program's cold start (process start to the page's load
// event) and its idle memory (proportional set size of the program and every
// process below it, after a few seconds of rest), as medians of several runs.
//
//   KELVADRA_BIN=build/kelvadra node bench/startup/measure-startup.mjs [runs]
//
// Each run starts with fresh HOME and XDG folders, so nothing is cached.
import { readdir, readFile } from 'node:fs/promises';

import { sleep, startSession } from '../../tests/e2e/harness/index.mjs';

const runs = Number(process.argv[2] || 5);
const idleMs = 3000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Wall-clock time (epoch ms) at which a process started, to the kernel's tick.
async function processStartEpochMs(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[19]);
  const uptime = Number((await readFile('/proc/uptime', 'utf8')).split(' ')[0]);
  const ticksPerSecond = 100; // USER_HZ on Linux
  return Date.now() - (uptime - startTicks / ticksPerSecond) * 1000;
}

async function descendants(root) {
  const children = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const all = [root];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]) || []));
  return all;
}

async function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    const match = rollup.match(/^Pss:\s+(\d+) kB/m);
    if (match) total += Number(match[1]);
  }
  return total;
}

const session = await startSession();
const starts = [];
const memories = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const app = await session.launch();
    const pid = await app.pid();
    const started = await processStartEpochMs(pid);
    const loadEnd = await app.runInPage(async () => {
      if (!performance.timing.loadEventEnd) await new Promise((r) => window.addEventListener('load', r, { once: true }));
      return performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventStart;
    });
    starts.push(loadEnd - started);
    await sleep(idleMs);
    const pids = await descendants(pid);
    const mib = (await pssKiB(pids)) / 1024;
    memories.push(mib);
    console.log(`run ${i + 1}: start to load event ${Math.round(loadEnd - started)} ms, ` +
      `idle PSS ${mib.toFixed(1)} MiB over ${pids.length} processes`);
    await app.quit();
  }
} finally {
  await session.close();
}
console.log(`median cold start to the load event: ${Math.round(median(starts))} ms (${runs} runs)`);
console.log(`median idle memory (PSS, all processes): ${median(memories).toFixed(1)} MiB (${runs} runs)`);
