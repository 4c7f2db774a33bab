'use strict';
// Where the time of a call that returns a new bitmap or array goes, beyond the call itself: the same member timed
// with the result memory in three states, in one process.
//   after a collection: a full collection before each batch of up to 1,000 held results, as bench/index.js times it;
//   freed warm: the previous batch's results cleared just before the batch (their containers handed back to the
//     allocator while still in the cache), as the C++ floor's warm run frees its results; collections only every
//     tenth batch, outside the clock;
//   dropped: each result dropped at once in a loop of calls, the collections its memory reports bring on included;
//     with their number (full / young) and their pauses per call (perf_hooks 'gc' entries).
// Rows for two bitmaps of one bitset container each (10k values, half of [0, 20000)) and of three values each.
//   node bench/result-cost.js [--n=10000] [--rounds=31] [--calls=100000]

const { spawnSync } = require('node:child_process');

if (typeof global.gc !== 'function') {
  const again = spawnSync(process.execPath, ['--expose-gc', ...process.execArgv, __filename, ...process.argv.slice(2)],
    { stdio: 'inherit' });
  process.exit(again.status === null ? 1 : again.status);
}

const { PerformanceObserver } = require('node:perf_hooks');
const { RoaringBitmap32 } = require('..');
const { median } = require('./lib/harness.js');

const option = (name, fallback) => {
  const given = process.argv.slice(2).find((a) => a.startsWith(`--${name}=`));
  return given ? Number(given.slice(name.length + 3)) : fallback;
};
const n = option('n', 10000);
const rounds = option('rounds', 31);
const calls = option('calls', 100000);
const perBatch = 1000;

/** Half of [0, 2n), drawn by a fixed linear congruential sequence. */
function half(seed) {
  const out = [];
  let s = seed;
  for (let v = 0; v < 2 * n; v++) {
    s = (s * 1103515245 + 12345) >>> 0;
    if (s & 0x10000) out.push(v);
  }
  return out;
}

const operands = {
  [`${n} values (one bitset)`]: [new RoaringBitmap32(half(1)), new RoaringBitmap32(half(7))],
  '3 values': [new RoaringBitmap32([1, 2, 3]), new RoaringBitmap32([2, 3, 4])],
};
const members = {
  and: (a, b) => RoaringBitmap32.and(a, b),
  or: (a, b) => RoaringBitmap32.or(a, b),
  xor: (a, b) => RoaringBitmap32.xor(a, b),
  andNot: (a, b) => RoaringBitmap32.andNot(a, b),
  clone: (a) => a.clone(),
  toUint32Array: (a) => a.toUint32Array(),
};

/** Median ns per call of batches of held results; warm: the previous results cleared just before each batch. */
function batches(run, warm) {
  const results = new Array(perBatch);
  const times = [];
  for (let r = 0; r < rounds; r++) {
    if (warm) {
      for (let k = 0; k < perBatch; k++) if (results[k]) results[k].clear();
      if (r % 10 === 0) global.gc();
    } else {
      results.fill(undefined);
      global.gc();
    }
    const t0 = process.hrtime.bigint();
    for (let k = 0; k < perBatch; k++) results[k] = run();
    times.push(Number(process.hrtime.bigint() - t0) / perBatch);
  }
  return median(times);
}

/** ns per call of a loop that drops each result, and the collections during it. */
function dropped(run) {
  const pauses = { major: 0, minor: 0, ms: 0 };
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      const kind = entry.detail ? entry.detail.kind : entry.kind;
      // NODE_PERFORMANCE_GC_MAJOR is 4, MINOR 1 (perf_hooks.constants).
      if (kind === 4) pauses.major++;
      else if (kind === 1) pauses.minor++;
      pauses.ms += entry.duration;
    }
  });
  global.gc();
  observer.observe({ entryTypes: ['gc'] });
  let kept = 0;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) kept += run().length === 0 ? 1 : 0;
  const ns = Number(process.hrtime.bigint() - t0) / calls;
  return new Promise((resolve) => setTimeout(() => {
    observer.disconnect();
    resolve({ ns, kept, ...pauses });
  }, 100));
}

async function main() {
  const lines = [`ns per call, median of ${rounds} batches of ${perBatch} (dropped: one loop of ${calls} calls)`, '',
    '| operands | member | after a collection | freed warm | dropped | full / young collections | their pauses per call |',
    '|---|---|--:|--:|--:|--:|--:|'];
  for (const [label, [a, b]] of Object.entries(operands)) {
    for (const [name, member] of Object.entries(members)) {
      const run = () => member(a, b);
      const cold = batches(run, false);
      // A typed array has no clear(): its memory comes back with the collections only.
      const warm = name === 'toUint32Array' ? NaN : batches(run, true);
      const d = await dropped(name === 'toUint32Array' ? run : () => ({ length: member(a, b).size }));
      lines.push(`| ${label} | ${name} | ${cold.toFixed(0)} | ${Number.isNaN(warm) ? '—' : warm.toFixed(0)} | ` +
        `${d.ns.toFixed(0)} | ${d.major} / ${d.minor} | ${((d.ms * 1e6) / calls).toFixed(0)} |`);
    }
  }
  process.stdout.write(`${lines.join('\n')}\n`);
}

main();
