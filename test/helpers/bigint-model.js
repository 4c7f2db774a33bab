'use strict';
// A model of a 64-bit set: a sorted array of distinct bigints, with the answers RoaringBitmap64's members give;
// the fixture sets the 64-bit tests share (edge values, inline buckets of one and two values, full buckets); and
// portable images assembled by hand.

const TOP = 2n ** 64n;
const MAX = TOP - 1n;
const edges = [0n, 2n ** 32n - 1n, 2n ** 32n, 2n ** 53n, 2n ** 63n, MAX];

const compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const sorted = (values) => [...new Set(values)].sort(compare);

/** The fixture sets: name and sorted values. */
function fixtures() {
  const full = [];
  for (const base of [0n, 2n ** 32n, 2n ** 63n - 2n ** 32n]) for (let k = 0n; k < 300n; k += 1n) full.push(base + k * 7n);
  const top = [];
  for (let k = 0n; k < 200n; k += 1n) top.push(MAX - k);
  return [
    ['empty', []],
    ['edges (inline buckets of one value)', sorted(edges)],
    ['inline buckets of two values', sorted(edges.flatMap((v) => (v === MAX ? [v - 1n, v] : [v, v + 1n])))],
    ['full buckets', sorted(full)],
    ['full bucket at 2^64 - 1 with edges', sorted([...top, ...edges])],
  ];
}

class Model {
  constructor(values = []) {
    this.values = sorted(values);
  }

  has(v) {
    return this.values.includes(v);
  }

  range(start, end) {
    return this.values.filter((v) => v >= start && v < end);
  }

  nextAbsent(v) {
    for (let x = v; x <= MAX; x += 1n) if (!this.has(x)) return x;
    return undefined;
  }

  previousAbsent(v) {
    for (let x = v; x >= 0n; x -= 1n) if (!this.has(x)) return x;
    return undefined;
  }

  flip(start, end) {
    const inRange = new Set(this.range(start, end));
    const added = [];
    for (let x = start; x < end; x += 1n) if (!inRange.has(x)) added.push(x);
    return new Model([...this.values.filter((v) => !inRange.has(v)), ...added]);
  }
}

/** A portable 64-bit image assembled by hand: count, then [high, 32-bit image] pairs (keys little-endian). */
function portableImage(count, buckets) {
  const head = Buffer.alloc(8);
  head.writeBigUInt64LE(BigInt(count));
  const parts = [head];
  for (const [high, bytes] of buckets) {
    const key = Buffer.alloc(4);
    key.writeUInt32LE(high);
    parts.push(key, bytes);
  }
  return Buffer.concat(parts);
}

module.exports = { TOP, MAX, edges, compare, sorted, fixtures, Model, portableImage };
