'use strict';
// Deterministic data sets for the benchmark. Every contender, and the C++ floor program (through the files written
// by writeDataSet), works on exactly these values.

const fs = require('node:fs');
const path = require('node:path');

/** mulberry32: small, fast, good enough to scatter benchmark values; the same seed gives the same stream. */
function rng(seed) {
  let a = seed >>> 0;
  return function next() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
}

function shuffle(array, next) {
  for (let i = array.length - 1; i > 0; i--) {
    const j = next() % (i + 1);
    const t = array[i];
    array[i] = array[j];
    array[j] = t;
  }
  return array;
}

function sortedUnique(array) {
  const sorted = Uint32Array.from(array).sort();
  let w = 0;
  for (let i = 0; i < sorted.length; i++) {
    if (i === 0 || sorted[i] !== sorted[i - 1]) sorted[w++] = sorted[i];
  }
  return sorted.slice(0, w);
}

/** count distinct values drawn uniformly from [0, limit), in random order. */
function uniformDistinct(count, limit, next) {
  let values = new Uint32Array(0);
  while (values.length < count) {
    const extra = new Uint32Array(Math.ceil((count - values.length) * 1.1) + 16);
    for (let i = 0; i < extra.length; i++) extra[i] = limit === 4294967296 ? next() : next() % limit;
    const merged = new Uint32Array(values.length + extra.length);
    merged.set(values);
    merged.set(extra, values.length);
    values = sortedUnique(merged);
  }
  shuffle(values, next);
  return values.slice(0, count);
}

/** count values in runs of 1 to 1024 consecutive values separated by gaps of 1 to 4096, in random order. */
function clustered(count, next) {
  const values = new Uint32Array(count);
  let at = next() % 65536;
  let filled = 0;
  while (filled < count) {
    const run = 1 + (next() % 1024);
    for (let i = 0; i < run && filled < count; i++) values[filled++] = at++;
    at += 1 + (next() % 4096);
  }
  return shuffle(values, next);
}

// limit(n): where the probes that miss are drawn from (below the largest value where it is not given).
const distributions = {
  sparse: { title: 'sparse random over [0, 2^32)', make: (n, next) => uniformDistinct(n, 4294967296, next), limit: () => 4294967296 },
  dense: { title: 'dense random over [0, 2^22)', make: (n, next) => uniformDistinct(n, 4194304, next), limit: () => 4194304 },
  clustered: { title: 'clustered runs (1..1024 long, gaps 1..4096)', make: (n, next) => clustered(n, next) },
  // Half of [0, 2n), at every size: 10k values fill one container, 10M values 306 of them. Not in the default
  // suite (--dists=half).
  half: { title: 'dense, half of [0, 2n)', make: (n, next) => uniformDistinct(n, 2 * n, next), limit: (n) => 2 * n, onRequest: true },
};

/** The distributions a run takes when none are named. */
const defaultDistributions = Object.keys(distributions).filter((name) => !distributions[name].onRequest);

const PARTS = 100;

/**
 * One data set: operand a (random order and sorted), operand b (same distribution, other seed), 1M probes of which
 * half are members of a, 100k values to add one by one, and 100 parts for the union of many (a split in 100).
 */
function makeDataSet(dist, n, seed = 1) {
  const d = distributions[dist];
  const next = rng(seed * 7919 + n + dist.length * 104729);
  const a = d.make(n, next);
  const aSorted = sortedUnique(a);
  const b = d.make(n, next);
  const bSorted = sortedUnique(b);

  const probeCount = 1000000;
  const probes = new Uint32Array(probeCount);
  const limit = d.limit ? d.limit(n) : aSorted[aSorted.length - 1] + 1;
  for (let i = 0; i < probeCount; i++) {
    if (i % 2 === 0) {
      probes[i] = aSorted[next() % aSorted.length];
    } else {
      let v;
      do {
        v = limit === 4294967296 ? next() : next() % limit;
      } while (binarySearch(aSorted, v) >= 0);
      probes[i] = v;
    }
  }
  shuffle(probes, next);

  const adds = a.slice(0, Math.min(100000, n));
  const parts = [];
  const per = Math.ceil(n / PARTS);
  for (let i = 0; i < PARTS; i++) parts.push(a.slice(i * per, Math.min(n, (i + 1) * per)));

  return { dist, n, title: d.title, a, aSorted, b, bSorted, probes, adds, parts };
}

function binarySearch(sorted, v) {
  let lo = 0;
  let hi = sorted.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >>> 1;
    const m = sorted[mid];
    if (m < v) lo = mid + 1;
    else if (m > v) hi = mid - 1;
    else return mid;
  }
  return -1;
}

function writeU32(file, array) {
  fs.writeFileSync(file, Buffer.from(array.buffer, array.byteOffset, array.byteLength));
}

function readU32(file) {
  const bytes = fs.readFileSync(file);
  const out = new Uint32Array(bytes.length / 4);
  new Uint8Array(out.buffer).set(bytes);
  return out;
}

/** Writes the data set for the C++ program: one little-endian uint32 file per array, parts concatenated. */
function writeDataSet(dir, ds) {
  const prefix = path.join(dir, `${ds.dist}-${ds.n}`);
  writeU32(`${prefix}.a`, ds.a);
  writeU32(`${prefix}.as`, ds.aSorted);
  writeU32(`${prefix}.b`, ds.b);
  writeU32(`${prefix}.bs`, ds.bSorted);
  writeU32(`${prefix}.probes`, ds.probes);
  writeU32(`${prefix}.adds`, ds.adds);
  const lengths = Uint32Array.from(ds.parts.map((p) => p.length));
  const all = new Uint32Array(ds.a.length);
  let at = 0;
  for (const p of ds.parts) {
    all.set(p, at);
    at += p.length;
  }
  writeU32(`${prefix}.plen`, lengths);
  writeU32(`${prefix}.parts`, all);
  return prefix;
}

module.exports = { rng, shuffle, sortedUnique, binarySearch, distributions, defaultDistributions, makeDataSet, writeDataSet, writeU32, readU32 };
