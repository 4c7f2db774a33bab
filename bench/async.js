'use strict';
// Set algebra off the event loop: 64 sparse bitmaps (1M values each by default) over the 32-bit space and over 2^64,
// andManyCardinality, orMany and andMany run synchronously, through the *Async members (on the thread pool, cut by
// key range over its threads) and through a hand-made pool of 4 Workers (each deserializes a quarter of the inputs,
// combines them and posts its result back; the main thread combines the four). For each: wall time and the event
// loop's longest stall during the job (perf_hooks.monitorEventLoopDelay). The whole table is run again at
// UV_THREADPOOL_SIZE 1, 4 and 8 (a child process each, as libuv reads it once).
//
//   npm run bench:async [-- bitmaps values values64]     (default 64 1000000 1000000)

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const { performance, monitorEventLoopDelay, PerformanceObserver } = require('node:perf_hooks');
const { RoaringBitmap32, RoaringBitmap64 } = require(path.join(__dirname, '..'));

const bitmapCount = Number(process.argv[2]) || 64;
const valueCountOf32 = Number(process.argv[3]) || 1000000;
// The 2^64 inputs take about 24 bytes per value here and as much again in each Worker: a smaller count fits a
// machine with less memory.
const valueCount64 = Number(process.argv[4]) || valueCountOf32;
const operations = ['andManyCardinality', 'orMany', 'andMany'];

/** The Worker side of the hand-made pool: combine the share of inputs it is sent. */
if (!isMainThread) {
  const Class = workerData.wide ? RoaringBitmap64 : RoaringBitmap32;
  parentPort.on('message', ({ op, images }) => {
    const inputs = images.map((bytes) => Class.deserialize(new Uint8Array(bytes), ...(workerData.wide ? [] : [true])));
    const result = combineSync(Class, op === 'andManyCardinality' ? 'andMany' : op, inputs);
    const bytes = workerData.wide ? result.serialize() : result.serialize(true);
    parentPort.postMessage(bytes, [bytes.buffer]);
  });
  return;
}

function combineSync(Class, op, inputs) {
  if (op === 'orMany') return Class.orMany(inputs);
  let result = Class.and(inputs[0], inputs[1]);
  for (let i = 2; i < inputs.length && result.size !== 0; i++) result = Class.and(result, inputs[i]);
  return op === 'andManyCardinality' ? result.size : result;
}

/** Inputs that share a common core, so that the intersections are not empty at once. */
function makeInputs(wide) {
  const inputs = [];
  const valueCount = wide ? valueCount64 : valueCountOf32;
  let seed = 12345;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const core = new Float64Array(Math.floor(valueCount / 100)).map(() => random());
  for (let b = 0; b < bitmapCount; b++) {
    if (wide) {
      const values = new BigUint64Array(valueCount);
      for (let i = 0; i < valueCount; i++) {
        const r = i < core.length ? core[i] : random();
        values[i] = BigInt(Math.floor(r * 2 ** 32)) * 0x100000001n;
      }
      const bitmap = new RoaringBitmap64();
      bitmap.addMany(values);
      inputs.push(bitmap);
    } else {
      const values = new Uint32Array(valueCount);
      for (let i = 0; i < valueCount; i++) values[i] = Math.floor((i < core.length ? core[i] : random()) * 2 ** 32);
      inputs.push(new RoaringBitmap32(values));
    }
  }
  return inputs;
}

/** GC pauses of the main thread, recorded while a measurement runs ([start, end] in performance.now() ms). */
const pauses = [];
let recordingPauses = false;
new PerformanceObserver((list) => {
  if (recordingPauses) for (const entry of list.getEntries()) pauses.push([entry.startTime, entry.startTime + entry.duration]);
}).observe({ entryTypes: ['gc'] });

/** Nanoseconds the main thread has run and has waited for a processor (Linux's schedstat), or null elsewhere. */
function schedule() {
  try {
    const [ran, waited] = fs.readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8').split(' ').map(Number);
    return { ran, waited };
  } catch {
    return null;
  }
}

async function measure(job) {
  // Earlier garbage is collected first, and the native memory of collected bitmaps freed (the engine runs those
  // callbacks in a task after the collection), so that neither counts as this job's stall.
  if (global.gc) global.gc();
  await new Promise((resolve) => setTimeout(resolve, 200));
  const histogram = monitorEventLoopDelay({ resolution: 1 });
  histogram.enable();
  // A timer of its own finds where the longest stall lies: the widest gap between its ticks.
  const ticks = new Float64Array(1 << 16);
  let tickCount = 0;
  const ticker = setInterval(() => {
    if (tickCount < ticks.length) ticks[tickCount++] = performance.now();
  }, 1);
  // Let the monitor take its first sample before the job starts.
  await new Promise((resolve) => setTimeout(resolve, 5));
  pauses.length = 0;
  recordingPauses = true;
  const scheduleBefore = schedule();
  const utilization = performance.eventLoopUtilization();
  const start = performance.now();
  let settled = 0;
  let result = await job().then((value) => {
    settled = performance.now();
    return value;
  });
  const wall = performance.now() - start;
  // The time the event loop spent running JavaScript or native code during the job, as opposed to waiting.
  const busy = performance.eventLoopUtilization(utilization).active;
  const scheduleAfter = schedule();
  await new Promise((resolve) => setTimeout(resolve, 5));
  clearInterval(ticker);
  histogram.disable();
  recordingPauses = false;
  const parts = stallParts(ticks.subarray(0, tickCount), settled, scheduleBefore, scheduleAfter);
  // Only the size is kept, so that the result is garbage by the next measurement (collected before it starts).
  return { wall, stall: Math.max(histogram.max / 1e6 - 1, 0), busy, parts, size: typeof result === 'number' ? result : result.size };
}

/**
 * What the longest gap between the ticks is made of: the garbage collector's pauses within it, and whether it ends
 * with the job's completion (the result made and handed over on the main thread: the time from the last tick before
 * the result to the result, at most a millisecond of it idle). Beside it, how long the main thread waited for a
 * processor during the whole job (a shared machine's share of the stalls).
 */
function stallParts(ticks, settled, before, after) {
  let gap = 0;
  let from = 0;
  for (let i = 1; i < ticks.length; i++) {
    if (ticks[i] - ticks[i - 1] > gap) {
      gap = ticks[i] - ticks[i - 1];
      from = ticks[i - 1];
    }
  }
  const to = from + gap;
  let gc = 0;
  for (const [s, e] of pauses) gc += Math.max(0, Math.min(e, to) - Math.max(s, from));
  let lastTick = 0;
  for (const t of ticks) if (t <= settled && t > lastTick) lastTick = t;
  return {
    gap: Math.max(gap - 1, 0),
    gc,
    completion: settled >= from && settled <= to ? settled - lastTick : 0,
    completionAlone: settled - lastTick,
    waited: before && after ? (after.waited - before.waited) / 1e6 : NaN,
  };
}

function pool(wide) {
  const workers = Array.from({ length: 4 }, () => new Worker(__filename, { workerData: { wide } }));
  const run = (op, images) =>
    Promise.all(
      workers.map((worker, w) => new Promise((resolve) => {
        worker.once('message', resolve);
        worker.postMessage({ op, images: images.filter((_, i) => i % 4 === w) });
      })),
    );
  return { run, close: () => Promise.all(workers.map((worker) => worker.terminate())) };
}

async function table(wide) {
  const Class = wide ? RoaringBitmap64 : RoaringBitmap32;
  const inputs = makeInputs(wide);
  const images = inputs.map((bitmap) => (wide ? bitmap.serialize() : bitmap.serialize(true)));
  const workers = pool(wide);
  // A server is warm: the first job of a process starts the thread pool and reads the processor count.
  for (const op of operations) await Class[`${op}Async`]([new Class([1, 2]), new Class([2, 3])]);
  const rows = [];
  for (const op of operations) {
    const sync = await measure(async () => combineSync(Class, op, inputs));
    const asynchronous = await measure(() => Class[`${op}Async`](inputs));
    const handMade = await measure(async () => {
      // The images are copied to the Workers, as a service holding them would have to send them.
      const parts = (await workers.run(op, images)).map((bytes) => Class.deserialize(bytes, ...(wide ? [] : [true])));
      return combineSync(Class, op, parts);
    });
    if (sync.size !== asynchronous.size || sync.size !== handMade.size) {
      throw new Error(`${op}: the three answers differ`);
    }
    rows.push({ op, sync, asynchronous, handMade });
  }
  await workers.close();
  // What holding the inputs costs: the call itself (it pins every input), and the first change to an input while
  // a job still reads it (the input then goes on with a copy of itself; later changes cost what they always cost).
  if (global.gc) global.gc();
  await new Promise((resolve) => setTimeout(resolve, 200));
  const callStart = performance.now();
  const job = Class.orManyAsync(inputs);
  const call = performance.now() - callStart;
  const changeStart = performance.now();
  inputs[0].add(wide ? 5n : 5);
  const firstChange = performance.now() - changeStart;
  const secondStart = performance.now();
  inputs[0].add(wide ? 7n : 7);
  const secondChange = performance.now() - secondStart;
  // A change that is not a single value (RoaringBitmap32 holds single values aside for a while, and copies only
  // when it merges them): the copy itself.
  const rangeStart = performance.now();
  inputs[1].addRange(wide ? 10n : 10, wide ? 20n : 20);
  const rangeChange = performance.now() - rangeStart;
  await job;
  rows.holding = { call, firstChange, secondChange, rangeChange, values: inputs[0].size };
  if (!wide && process.env.UV_THREADPOOL_SIZE === '1') rows.ceiling = await ceiling(Class, inputs);
  return rows;
}

/**
 * The ceiling of the split over the 32-bit inputs: on a pool of one thread, the job as one slice and cut into 4 slices that then run one
 * after another, against the synchronous call (the fastest of three runs each). When the 4 slices alone cost what
 * the synchronous call costs, 4 threads can at best be 4 times as fast; what they lose beyond that is lost while the
 * slices run side by side (the memory system, other processes).
 */
async function ceiling(Class, inputs) {
  const natives = Class[Symbol.for('bitmap32.algebraAsync')];
  const lines = [];
  for (const op of operations) {
    const best = { sync: Infinity, one: Infinity, four: Infinity };
    for (let rep = 0; rep < 3; rep++) {
      for (const [key, run] of [
        ['sync', async () => combineSync(Class, op, inputs)],
        ['one', () => natives[`${op}Async`](inputs, undefined, 1)],
        ['four', () => natives[`${op}Async`](inputs, undefined, 4)],
      ]) {
        if (global.gc) global.gc();
        const start = performance.now();
        await run();
        best[key] = Math.min(best[key], performance.now() - start);
      }
    }
    lines.push(`${op}: sync ${best.sync.toFixed(0)} ms, 1 slice ${best.one.toFixed(0)} ms, 4 slices one after another ` +
      `${best.four.toFixed(0)} ms (sync / 4 slices ${(best.sync / best.four).toFixed(2)})`);
  }
  return lines;
}

async function main() {
  const pool = process.env.UV_THREADPOOL_SIZE;
  console.log(`\n### UV_THREADPOOL_SIZE=${pool}: ${bitmapCount} bitmaps of ${valueCountOf32} values (2^64: ${valueCount64})\n`);
  console.log('Each cell: wall ms (longest event-loop stall ms / event loop busy ms).\n');
  console.log('| space | operation | sync | async | 4 Workers | sync / async | Workers / async |');
  console.log('|---|---|---|---|---|---|---|');
  const holdings = [];
  const stalls = [];
  for (const wide of [false, true]) {
    const rows = await table(wide);
    holdings.push([wide, rows.holding, rows.ceiling]);
    for (const { op, sync, asynchronous, handMade } of rows) {
      const cell = (m) => `${m.wall.toFixed(0)} (${m.stall.toFixed(1)} / ${m.busy.toFixed(1)})`;
      console.log(`| ${wide ? '2^64' : '2^32'} | ${op} | ${cell(sync)} | ${cell(asynchronous)} | ${cell(handMade)} | ` +
        `${(sync.wall / asynchronous.wall).toFixed(2)} | ${(handMade.wall / asynchronous.wall).toFixed(2)} |`);
      stalls.push([wide, op, asynchronous.parts]);
    }
  }
  console.log('\nThe async jobs\' longest stall, measured as the widest gap between the ticks of a 1 ms timer, and what it holds:');
  console.log('garbage-collector pauses, and the completion (result made and handed over) when the gap ends with it. ');
  console.log('"completion" on its own: the completion\'s time wherever it falls; "waited": the main thread\'s time ready');
  console.log('to run but without a processor during the whole job.\n');
  console.log('| space | operation | widest gap ms | of it GC ms | of it completion ms | completion ms | waited ms |');
  console.log('|---|---|---|---|---|---|---|');
  for (const [wide, op, p] of stalls) {
    console.log(`| ${wide ? '2^64' : '2^32'} | ${op} | ${p.gap.toFixed(1)} | ${p.gc.toFixed(1)} | ${p.completion.toFixed(1)} | ` +
      `${p.completionAlone.toFixed(1)} | ${p.waited.toFixed(1)} |`);
  }
  console.log('');
  for (const [wide, h, lines] of holdings) {
    if (lines) console.log(`${wide ? '2^64' : '2^32'}, one pool thread: ${lines.join('; ')}.`);
  }
  for (const [wide, h] of holdings) {
    console.log(`${wide ? '2^64' : '2^32'}: orManyAsync over the ${bitmapCount} inputs returned in ${h.call.toFixed(2)} ms; ` +
      `while it ran, the first add to an input of ${h.values} values took ${h.firstChange.toFixed(1)} ms, the next ` +
      `${h.secondChange.toFixed(3)} ms; the first addRange on another ${h.rangeChange.toFixed(1)} ms (its copy).`);
  }
}

if (process.env.BITMAP32_BENCH_CHILD) {
  main();
} else {
  for (const size of ['1', '4', '8']) {
    const run = spawnSync(process.execPath, ['--expose-gc', __filename, ...process.argv.slice(2)], {
      env: { ...process.env, UV_THREADPOOL_SIZE: size, BITMAP32_BENCH_CHILD: '1' },
      stdio: 'inherit',
    });
    if (run.status !== 0) process.exit(run.status || 1);
  }
}
