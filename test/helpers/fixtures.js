'use strict';
// Bitmaps that hold every container kind at the edges of the 32-bit space, each with its values as a plain sorted
// Uint32Array, and the answers a sorted array gives to the navigation questions.

const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('../..');

const MAX = 4294967295;

function sortedUnique(values) {
  return Uint32Array.from(new Set(values)).sort();
}

/** One bitmap per layout, checked to hold the container kinds its name says. */
function navigationFixtures() {
  const fixtures = [];
  const add = (name, values, kinds, prepare = (b) => b) => {
    const sorted = sortedUnique(values);
    const bitmap = prepare(new RoaringBitmap32(sorted));
    const stats = bitmap.statistics();
    for (const kind of kinds) assert.ok(stats[`${kind}Containers`] > 0, `${name} holds ${kind} containers`);
    assert.equal(bitmap.size, sorted.length, name);
    fixtures.push({ name, bitmap, values: sorted });
  };

  add('empty', [], []);
  add('arrays at the edges', [0, 1, 2, 5, 65534, 65535, 65536, 65538, 131071, 4294901760, MAX - 2, MAX], ['array']);

  const bitsets = [];
  for (let v = 0; v < 131072; v++) if (v % 3 !== 1) bitsets.push(v);
  for (let v = 4294901761; v <= MAX; v += 2) bitsets.push(v);
  add('bitsets at the edges', bitsets, ['bitset']);

  const runs = [];
  for (let v = 0; v < 65536; v++) runs.push(v); // a full container at 0
  for (let v = 65636; v < 65736; v++) runs.push(v);
  for (let v = 196608; v < 196608 + 3 * 65536; v++) runs.push(v); // three full containers in a row
  for (let v = MAX - 1000; v <= MAX; v++) runs.push(v);
  add('runs at the edges', runs, ['run'], (b) => (b.runOptimize(), b));

  // A seeded mix: array, bitset and run containers next to each other, with gaps between keys.
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
  const mixed = [];
  for (let key = 0; key < 40; key++) {
    const base = (key * 3 + (key % 2)) * 65536;
    const kind = key % 3;
    if (kind === 0) for (let i = 0; i < 50; i++) mixed.push(base + Math.floor(random() * 65536));
    else if (kind === 1) for (let i = 0; i < 20000; i++) mixed.push(base + Math.floor(random() * 65536));
    else for (let r = 0; r < 8; r++) for (let v = base + r * 5000, n = 0; n < 1000; n++, v++) mixed.push(v);
  }
  add('mixed kinds', mixed, ['array', 'bitset', 'run'], (b) => (b.runOptimize(), b));
  return fixtures;
}

/** Query points: the edges of the space and of the containers, and each fixture's content edges and neighbours. */
function pointsFor(values) {
  const points = new Set([0, 1, 2, 3, 4, 65534, 65535, 65536, 65537, 65636, 65735, 65736, 131071, 131072, 196607,
    196608, 393215, 393216, 4294901759, 4294901760, MAX - 1001, MAX - 1000, MAX - 2, MAX - 1, MAX]);
  for (let i = 0; i < values.length; i += Math.max(1, Math.floor(values.length / 40))) {
    for (const d of [-1, 0, 1]) points.add(values[i] + d);
  }
  if (values.length > 0) for (const d of [-1, 0, 1]) points.add(values[values.length - 1] + d);
  return [...points].filter((p) => p >= 0 && p <= MAX).sort((a, b) => a - b);
}

function lowerBound(values, x) {
  let low = 0, high = values.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (values[mid] < x) low = mid + 1;
    else high = mid;
  }
  return low;
}

const expected = {
  nextValue(values, x) {
    const i = lowerBound(values, x);
    return i < values.length ? values[i] : undefined;
  },
  previousValue(values, x) {
    const i = lowerBound(values, x + 1) - 1;
    return i >= 0 ? values[i] : undefined;
  },
  nextAbsentValue(values, x) {
    let i = lowerBound(values, x), y = x;
    while (i < values.length && values[i] === y) i++, y++;
    return y > MAX ? undefined : y;
  },
  previousAbsentValue(values, x) {
    let i = lowerBound(values, x), y = x;
    if (i === values.length || values[i] !== x) return x;
    while (i >= 0 && values[i] === y) i--, y--;
    return y < 0 ? undefined : y;
  },
  range(values, start, end) {
    return values.subarray(lowerBound(values, start), lowerBound(values, end));
  },
};

module.exports = { MAX, navigationFixtures, pointsFor, lowerBound, expected };
