// Page benchmark: the real program lists and compresses batches of generated photo-like
// JPEGs in the smart mode at the default 300 KB. For each batch size it prints the memory
// with the photos listed, the peak during the run, the run time, the canvas encodings and,
// where asked, the same run with one item at a time serialised on the page's thread (the
// baseline), its time ratio and whether both gave the same bytes.
//
//   KELVADRA_BIN=build/kelvadra node bench/page/run.mjs [counts] [width] [height] [repeats]
//   counts: comma-separated batch sizes (default 20,100,300p,20t); a size followed by "p"
//   runs in parallel mode only; one followed by "t" does too, with turned photos (stored
//   on their side with an EXIF orientation, as phones store portraits). repeats: runs of
//   each mode per batch (default 1).
import { startSession } from '../../tests/e2e/harness/index.mjs';
import { PagePilot, parseOutputBadge } from '../../tests/e2e/page-app.mjs';
import { generatePhotos } from './photos.mjs';
import { finishRun, gapFigures, installProbes, startRun } from './pageProbes.mjs';
import { firstPreviewCycle, measureResponsiveness } from './responsiveness.mjs';
import { processTree, pssKb, startMemorySampler } from './processMemory.mjs';
import { startCpuSampler } from './processCpu.mjs';

const [countsArg = '20,100,300p,20t', widthArg = '4000', heightArg = '3000', repeatsArg = '1'] = process.argv.slice(2);
const [width, height, repeats] = [widthArg, heightArg, repeatsArg].map(Number);
const batches = countsArg.split(',').map((text) => ({ count: Number.parseInt(text, 10), baseline: !/[pt]$/.test(text), turned: text.endsWith('t') }));
const DISTINCT_PHOTOS = 20;
const TARGET_KB = 300;
const PICKED_AT_ONCE = 6;
// Picks, idle and during a run, each: a pick lasts about a quarter of a second, so the
// ratio of medians of three moved by a tenth with a single pick's luck.
const PICKS = 5;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (kb) => (kb / 1024).toFixed(0);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const treeKb = (pid) => processTree(pid).reduce((sum, p) => sum + pssKb(p), 0);

// PSS once the page has settled: the median of a few samples a second apart.
async function settledKb(pid) {
  const samples = [];
  for (let i = 0; i < 5; i += 1) {
    await sleep(1000);
    samples.push(treeKb(pid));
  }
  return median(samples);
}

async function timedRun(app, page, pid, sequential) {
  await startRun(app, { sequential });
  const sampler = startMemorySampler(pid, 250);
  const cpuSampler = startCpuSampler(pid);
  const started = Date.now();
  await page.compress({ timeout: 90 * 60 * 1000 });
  const seconds = (Date.now() - started) / 1000;
  const peak = sampler.stop();
  const cpu = cpuSampler.stop();
  const { encodings, digests, ticks } = await finishRun(app);
  const outputs = (await page.rows()).map((row) => parseOutputBadge(row.output));
  const byName = (prefix) => Object.entries(peak.byName).filter(([name]) => name.startsWith(prefix)).reduce((sum, [, kb]) => sum + kb, 0);
  return {
    seconds,
    peakKb: peak.totalKb,
    webKb: byName('WebKitWeb'),
    networkKb: byName('WebKitNetwork'),
    programKb: byName('kelvadra'),
    encodings,
    digests,
    outputs,
    gaps: gapFigures(ticks),
    cpu,
  };
}

async function benchBatch(session, photos, { count, baseline, turned }) {
  const app = await session.launch();
  try {
    const page = new PagePilot(app);
    const pid = await app.pid();
    const idleKb = await settledKb(pid);
    const listStarted = Date.now();
    await page.addThroughInput(photos.slice(0, count));
    await page.waitForRows(count);
    const listSeconds = (Date.now() - listStarted) / 1000;
    const listedKb = await settledKb(pid);
    const firstCycle = await firstPreviewCycle(app);
    await installProbes(app);

    const runs = { parallel: [], sequential: [] };
    for (let r = 0; r < repeats; r += 1) {
      runs.parallel.push(await timedRun(app, page, pid, false));
      if (baseline) runs.sequential.push(await timedRun(app, page, pid, true));
    }
    const batchesOfPicks = Array.from({ length: 2 * PICKS }, (_, i) => photos.slice(count + i * PICKED_AT_ONCE, count + (i + 1) * PICKED_AT_ONCE));
    const responsiveness = await measureResponsiveness(app, page, {
      idlePicks: batchesOfPicks.slice(0, PICKS),
      runPicks: batchesOfPicks.slice(PICKS),
      expectedSeconds: runs.parallel[0].seconds,
    });
    return { count, turned, idleKb, listedKb, listSeconds, runs, responsiveness: { ...responsiveness, firstCycle } };
  } finally {
    await app.quit();
  }
}

function reportResponsiveness(parallel, { idleClicks, runClicks, firstCycle, idleCycles, runCycles, idlePickTimes, runPickTimes }) {
  const gaps = parallel.map((r) => r.gaps);
  console.log(`page's thread during the parallel runs: longest gap ${Math.max(...gaps.map((g) => g.longestMs)).toFixed(0)} ms, ` +
    `${median(gaps.map((g) => g.over250))} gaps over 250 ms, ${(100 * median(gaps.map((g) => g.lostShare))).toFixed(1)} % of the run in gaps over 100 ms`);
  const ms = (clicks) => {
    const list = clicks.map((c) => c.ms);
    return list.length ? `median ${median(list).toFixed(0)} ms, worst ${Math.max(...list).toFixed(0)} ms` : 'none';
  };
  console.log(`preview click to preview shown: idle ${ms(idleClicks)}; during a run ${ms(runClicks)} (${runClicks.length} clicks)`);
  if (runClicks.length > 0) {
    const worst = runClicks.reduce((a, b) => (b.ms > a.ms ? b : a));
    const phases = (list) => list.map(([name, phaseMs]) => `${name} +${phaseMs.toFixed(0)}`).join(', ');
    const medians = (clicks) => worst.phases.map(([name], i) => [name, median(clicks.map((c) => c.phases[i][1]).filter(Number.isFinite))]);
    const fromPress = (clicks) => ms(clicks.map((c) => ({ ms: c.phases.slice(1).reduce((sum, [, phaseMs]) => sum + phaseMs, 0) })));
    console.log(`  from the press the web view made (the driver's path left out): idle ${fromPress(idleClicks)}; during a run ${fromPress(runClicks)}`);
    console.log(`  its phases in ms, worst click: ${phases(worst.phases)}`);
    console.log(`  median of each phase: idle ${phases(medians(idleClicks))}; during a run ${phases(medians(runClicks))}`);
  }
  const cycles = (list) => (list.length === 0 ? 'none'
    : `photo painted median ${median(list.map((c) => c.paintedMs)).toFixed(0)} ms, worst ${Math.max(...list.map((c) => c.paintedMs)).toFixed(0)} ms; ` +
      `longest hold of the page's thread median ${median(list.map((c) => c.longestHoldMs)).toFixed(0)} ms, worst ${Math.max(...list.map((c) => c.longestHoldMs)).toFixed(0)} ms (${list.length} cycles)`);
  console.log(`preview opened, photo painted, closed: first after the start photo painted ${firstCycle.paintedMs.toFixed(0)} ms, ` +
    `longest hold of the page's thread ${firstCycle.longestHoldMs.toFixed(0)} ms; idle ${cycles(idleCycles)}; during a run ${cycles(runCycles)}`);
  const seconds = (list) => `median ${(median(list) / 1000).toFixed(2)} s, worst ${(Math.max(...list) / 1000).toFixed(2)} s`;
  const [idle, during] = [idlePickTimes.map((p) => p.ms), runPickTimes.map((p) => p.ms)];
  const pick = during.length === 0 ? 'the run ended first'
    : `during a run ${seconds(during)} of ${during.length} (median ${(median(during) / median(idle)).toFixed(2)} × idle, worst ${(Math.max(...during) / median(idle)).toFixed(2)} ×)`;
  console.log(`${PICKED_AT_ONCE} photos picked to rows shown: idle ${seconds(idle)} of ${idle.length}; ${pick}`);
  const handed = (list) => `median ${median(list.map((p) => p.handedMs)).toFixed(0)} ms`;
  console.log(`  of which until the page had the files: idle ${handed(idlePickTimes)}${during.length ? `; during a run ${handed(runPickTimes)}` : ''}`);
}

function report({ count, turned, idleKb, listedKb, listSeconds, runs, responsiveness }) {
  const { parallel, sequential } = runs;
  const fits = parallel[0].outputs.filter((o) => o && o.kb <= TARGET_KB).length;
  console.log(`\n== ${count} photos of ${width}×${height}${turned ? ', stored turned (EXIF orientation 6)' : ''}`);
  console.log(`idle, empty list: ${mib(idleKb)} MiB; listed: ${mib(listedKb)} MiB, ${((listedKb - idleKb) / 1024 / count).toFixed(2)} MiB a photo above idle (listing took ${listSeconds.toFixed(1)} s)`);
  const line = (name, list) => {
    const seconds = median(list.map((r) => r.seconds));
    const encodings = median(list.map((r) => r.encodings));
    console.log(`${name}: ${seconds.toFixed(1)} s, ${(seconds / count).toFixed(2)} s a photo; ` +
      `peak ${mib(median(list.map((r) => r.peakKb)))} MiB (web process ${mib(median(list.map((r) => r.webKb)))} MiB, ` +
      `network process ${mib(median(list.map((r) => r.networkKb)))} MiB, program ${mib(median(list.map((r) => r.programKb)))} MiB); ` +
      `${encodings} encodings, ${(encodings / count).toFixed(1)} a photo`);
    return seconds;
  };
  const parallelSeconds = line(`parallel (median of ${parallel.length})`, parallel);
  console.log(`outputs within ${TARGET_KB} KB: ${fits} of ${count}`);
  const { cpu } = parallel[0];
  const busiest = Object.entries(cpu.byName).sort((a, b) => b[1] - a[1]).slice(0, 6)
    .map(([name, seconds]) => `${name} ${seconds.toFixed(1)} s`).join(', ');
  console.log(`CPU of the first parallel run: ${cpu.seconds.toFixed(1)} s, ${(cpu.seconds / cpu.wallSeconds).toFixed(1)} cores busy on average; by thread name: ${busiest}`);
  reportResponsiveness(parallel, responsiveness);
  if (sequential.length === 0) return { count, peakKb: median(parallel.map((r) => r.peakKb)) };
  const sequentialSeconds = line(`one at a time (median of ${sequential.length})`, sequential);
  const reference = sequential[0].digests.join();
  const same = [...parallel, ...sequential].every((r) => r.digests.length === count && r.digests.join() === reference);
  console.log(`parallel / one at a time: ${(parallelSeconds / sequentialSeconds).toFixed(2)}`);
  console.log(`outputs byte-identical to whole draws (one at a time, each candidate drawn whole on the page), in list order: ${same ? 'yes' : 'NO'}`);
  return { count, peakKb: median(parallel.map((r) => r.peakKb)) };
}

// The photos of each kind, made once for the largest batch of that kind.
const photosOf = async (turned) => {
  const largest = Math.max(...batches.filter((b) => b.turned === turned).map((b) => b.count));
  return generatePhotos({ count: largest + 2 * PICKS * PICKED_AT_ONCE, distinct: DISTINCT_PHOTOS, width, height, turned });
};
const photos = {};
for (const turned of new Set(batches.map((b) => b.turned))) photos[turned] = await photosOf(turned);
const session = await startSession();
try {
  const peaks = {};
  for (const batch of batches) {
    const { count, peakKb } = report(await benchBatch(session, photos[batch.turned].paths, batch));
    if (!batch.turned) peaks[count] = peakKb;
  }
  const sizes = Object.keys(peaks).map(Number).sort((a, b) => a - b);
  for (let i = 1; i < sizes.length; i += 1) {
    const [smaller, larger] = [sizes[i - 1], sizes[i]];
    console.log(`peak of ${larger} / peak of ${smaller}: ${(peaks[larger] / peaks[smaller]).toFixed(2)}`);
  }
} finally {
  await session.close();
  await Promise.all(Object.values(photos).map((p) => p.remove()));
}
