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
 * Measures run(state) where state = setup(). Returns { ns (median per unit), digest } or { error }.
 * units: how many values or calls one run handles. The digest of the first run is kept; later runs must agree.
 */
function measure({ setup = () => undefined, run, digest = (r) => String(r), units = 1, reps = 5, warmup = 1, budgetMs = 4000 }) {
  const times = [];
  let firstDigest;
  const started = Date.now();
  try {
    for (let i = 0; i < warmup + reps; i++) {
      const state = setup();
      gc();
      const t0 = process.hrtime.bigint();
      const result = run(state);
      const t1 = process.hrtime.bigint();
      const d = digest(result, state);
      if (firstDigest === undefined) firstDigest = d;
      else if (d !== firstDigest) return { error: `unstable result: ${firstDigest} then ${d}` };
      if (i >= warmup) times.push(Number(t1 - t0));
      // A slow contender gets fewer batches (never fewer than one timed batch).
      if (i >= warmup && Date.now() - started > budgetMs) break;
    }
  } catch (error) {
    return { error: String(error && error.message ? error.message : error).split('\n')[0] };
  }
  return { ns: median(times) / units, digest: firstDigest, batches: times.length };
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
