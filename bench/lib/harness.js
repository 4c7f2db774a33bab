'use strict';
// Timing: each measurement runs untimed setup, then the timed body once per batch; the figure is the median batch.
// Results are turned into a digest (outside the timer) so that contenders can be checked against each other.

const gc = typeof global.gc === 'function' ? global.gc : () => {};

function median(values) {
  const sorted = [...values].sort((x, y) => x - y);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * Measures run(state) where state = setup(). Returns { ns (median per unit), digest, batches, perBatch } or { error }.
 * units: how many values or calls one run handles. A batch repeats run enough times to last about minBatchMs (each
 * repetition on its own state from setup, made before the clock starts), so that short operations are not timed
 * against a cold cache or the clock's own cost. The digest of the first result is kept; every batch must agree.
 */
function measure({ setup = () => undefined, run, digest = (r) => String(r), units = 1, reps = 5, budgetMs = 4000, minBatchMs = 20 }) {
  const times = [];
  let firstDigest;
  let perBatch = 1;
  const started = Date.now();
  try {
    // Warm-up, which also sizes the batches.
    {
      const state = setup();
      gc();
      const t0 = process.hrtime.bigint();
      const result = run(state);
      const once = Number(process.hrtime.bigint() - t0);
      firstDigest = digest(result, state);
      perBatch = Math.max(1, Math.min(1000, Math.ceil((minBatchMs * 1e6) / Math.max(once, 1))));
    }
    const states = new Array(perBatch);
    const results = new Array(perBatch);
    for (let i = 0; i < reps; i++) {
      for (let k = 0; k < perBatch; k++) states[k] = setup();
      gc();
      const t0 = process.hrtime.bigint();
      for (let k = 0; k < perBatch; k++) results[k] = run(states[k]);
      const t1 = process.hrtime.bigint();
      const d = digest(results[0], states[0]);
      if (d !== firstDigest) return { error: `unstable result: ${firstDigest} then ${d}` };
      results.fill(undefined);
      states.fill(undefined);
      times.push(Number(t1 - t0) / perBatch);
      // A slow contender gets fewer batches (never fewer than one timed batch).
      if (Date.now() - started > budgetMs) break;
    }
  } catch (error) {
    return { error: String(error && error.message ? error.message : error).split('\n')[0] };
  }
  return { ns: median(times) / units, digest: firstDigest, batches: times.length, perBatch };
}

/** Order-independent digest of a collection of 32-bit values: count, exact sum, xor. */
function digestValues(iterable) {
  let count = 0;
  let sum = 0;
  let xor = 0;
  for (const v of iterable) {
    count++;
    sum += v;
    xor ^= v;
  }
  return `${count}:${sum}:${xor >>> 0}`;
}

function digestArrayLike(array) {
  let sum = 0;
  let xor = 0;
  for (let i = 0; i < array.length; i++) {
    const v = array[i];
    sum += v;
    xor ^= v;
  }
  return `${array.length}:${sum}:${xor >>> 0}`;
}

module.exports = { gc, median, measure, digestValues, digestArrayLike };
