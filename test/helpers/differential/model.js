'use strict';
// The plain model the differential test holds a bitmap to: a set of 32-bit values kept as sorted, disjoint,
// non-touching half-open intervals in one flat array [start0, end0, start1, end1, ...]. Every set operation is one
// sweep over the boundaries of both operands, so the model stays exact and small for the whole 32-bit space.

const TOP = 4294967296;

/** One sweep over two boundary lists; keep(inA, inB) says which parts the result holds. */
function combine(a, b, keep) {
  const out = [];
  let i = 0;
  let j = 0;
  let inA = false;
  let inB = false;
  let inside = false;
  while (i < a.length || j < b.length) {
    const pa = i < a.length ? a[i] : Infinity;
    const pb = j < b.length ? b[j] : Infinity;
    const at = pa < pb ? pa : pb;
    if (pa === at) {
      inA = !inA;
      i++;
    }
    if (pb === at) {
      inB = !inB;
      j++;
    }
    const now = keep(inA, inB);
    if (now !== inside) {
      out.push(at);
      inside = now;
    }
  }
  return out;
}

const OR = (x, y) => x || y;
const AND = (x, y) => x && y;
const XOR = (x, y) => x !== y;
const AND_NOT = (x, y) => x && !y;

class ModelSet {
  constructor(bounds = []) {
    this.bounds = bounds;
  }

  /** A set of the given values, in any order, repeats allowed. */
  static of(values) {
    const sorted = Float64Array.from(values).sort();
    const bounds = [];
    for (let i = 0; i < sorted.length; i++) {
      const value = sorted[i];
      if (bounds.length !== 0 && bounds[bounds.length - 1] >= value) {
        if (bounds[bounds.length - 1] === value) bounds[bounds.length - 1] = value + 1;
        continue;
      }
      bounds.push(value, value + 1);
    }
    return new ModelSet(bounds);
  }

  static range(start, end) {
    return new ModelSet(start < end ? [start, end] : []);
  }

  clone() {
    return new ModelSet(this.bounds.slice());
  }

  get size() {
    let total = 0;
    for (let i = 0; i < this.bounds.length; i += 2) total += this.bounds[i + 1] - this.bounds[i];
    return total;
  }

  get intervals() {
    return this.bounds.length / 2;
  }

  union(other) {
    return new ModelSet(combine(this.bounds, other.bounds, OR));
  }

  intersection(other) {
    return new ModelSet(combine(this.bounds, other.bounds, AND));
  }

  difference(other) {
    return new ModelSet(combine(this.bounds, other.bounds, AND_NOT));
  }

  symmetricDifference(other) {
    return new ModelSet(combine(this.bounds, other.bounds, XOR));
  }

  /** Replaces the content (the model counterpart of an in-place change). */
  assign(other) {
    this.bounds = other.bounds;
    return this;
  }

  /** Index of the interval holding value, or -1. */
  find(value) {
    let low = 0;
    let high = this.bounds.length / 2 - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (this.bounds[2 * middle + 1] <= value) low = middle + 1;
      else if (this.bounds[2 * middle] > value) high = middle - 1;
      else return middle;
    }
    return -1;
  }

  has(value) {
    return this.find(value) !== -1;
  }

  /** The smallest value >= x, or undefined. */
  next(x) {
    for (let i = 0; i < this.bounds.length; i += 2) {
      if (this.bounds[i + 1] > x) return Math.max(this.bounds[i], x);
    }
    return undefined;
  }

  /** The largest value <= x, or undefined. */
  previous(x) {
    for (let i = this.bounds.length - 2; i >= 0; i -= 2) {
      if (this.bounds[i] <= x) return Math.min(this.bounds[i + 1] - 1, x);
    }
    return undefined;
  }

  /** The smallest absent integer >= x below 2^32, or undefined. */
  nextAbsent(x) {
    const i = this.find(x);
    if (i === -1) return x;
    const end = this.bounds[2 * i + 1];
    return end < TOP ? end : undefined;
  }

  /** The largest absent integer <= x from 0 up, or undefined. */
  previousAbsent(x) {
    const i = this.find(x);
    if (i === -1) return x;
    const start = this.bounds[2 * i];
    return start > 0 ? start - 1 : undefined;
  }

  /** How many values are <= value. */
  rank(value) {
    let total = 0;
    for (let i = 0; i < this.bounds.length; i += 2) {
      const start = this.bounds[i];
      if (start > value) break;
      total += Math.min(this.bounds[i + 1], value + 1) - start;
    }
    return total;
  }

  select(rank) {
    let left = rank;
    for (let i = 0; i < this.bounds.length; i += 2) {
      const length = this.bounds[i + 1] - this.bounds[i];
      if (left < length) return this.bounds[i] + left;
      left -= length;
    }
    return undefined;
  }

  get minimum() {
    return this.bounds.length === 0 ? 4294967295 : this.bounds[0];
  }

  get maximum() {
    return this.bounds.length === 0 ? 0 : this.bounds[this.bounds.length - 1] - 1;
  }

  /** The values in ascending order (only for sets small enough to list). */
  values(limit = Infinity) {
    const out = [];
    for (let i = 0; i < this.bounds.length && out.length < limit; i += 2) {
      for (let v = this.bounds[i]; v < this.bounds[i + 1] && out.length < limit; v++) out.push(v);
    }
    return out;
  }

  /** Distinct high 16-bit keys: the number of containers a Roaring bitmap of this set has. */
  get containers() {
    let count = 0;
    let lastKey = -1;
    for (let i = 0; i < this.bounds.length; i += 2) {
      const first = Math.floor(this.bounds[i] / 65536);
      const last = Math.floor((this.bounds[i + 1] - 1) / 65536);
      count += last - first + 1 - (first === lastKey ? 1 : 0);
      lastKey = last;
    }
    return count;
  }

  /** The exact sum of all values, as a BigInt. */
  get sum() {
    let total = 0n;
    for (let i = 0; i < this.bounds.length; i += 2) {
      const start = BigInt(this.bounds[i]);
      const end = BigInt(this.bounds[i + 1]);
      total += ((start + end - 1n) * (end - start)) / 2n;
    }
    return total;
  }
}

module.exports = { ModelSet, TOP };
