'use strict';
// Seeded random draws for the differential test. Values gather in a few 16-bit chunks (so containers meet and
// change kind) and at the edges that matter to Roaring: a container's first and last value, 4096 values (the
// array/bitset limit), 2048 runs, the 65535/65536 chunk edge and 4294967295.

const { ModelSet, TOP } = require('./model.js');

/** sfc32: small, fast, and the same sequence for the same seed on every platform. */
function generator(seed) {
  let a = 0x9e3779b9;
  let b = 0x243f6a88;
  let c = 0xb7e15162;
  let d = seed >>> 0;
  const next = () => {
    a >>>= 0;
    b >>>= 0;
    c >>>= 0;
    d >>>= 0;
    let t = (a + b) | 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) | 0;
    c = (c << 21) | (c >>> 11);
    d = (d + 1) | 0;
    t = (t + d) | 0;
    c = (c + t) | 0;
    return t >>> 0;
  };
  for (let i = 0; i < 16; i++) next();
  return next;
}

// Chunks the values gather in: the first two, one in the middle, the last one, and now and then any other.
const HOT_KEYS = [0, 1, 2, 0x8000, 0xffff];
const EDGE_OFFSETS = [0, 1, 2, 4094, 4095, 4096, 4097, 8191, 8192, 32767, 32768, 65533, 65534, 65535];
const CARDINALITIES = [1, 2, 4095, 4096, 4097, 4098, 2047, 2048, 2049, 8192, 100];

class Draw {
  constructor(seed) {
    this.next = generator(seed);
  }

  /** An integer in [0, n), n up to 2^32. */
  below(n) {
    if (n <= 4294967296) return Math.floor((this.next() / 4294967296) * n);
    return Math.floor((this.next() * 4294967296 + this.next()) / 18446744073709551616 * n);
  }

  chance(p) {
    return this.next() / 4294967296 < p;
  }

  pick(list) {
    return list[this.below(list.length)];
  }

  /** Picks an entry of a list of { weight } objects. */
  weighted(list, total) {
    let left = this.below(total);
    for (const entry of list) {
      left -= entry.weight;
      if (left < 0) return entry;
    }
    return list[list.length - 1];
  }

  key() {
    return this.chance(0.85) ? this.pick(HOT_KEYS) : this.below(65536);
  }

  offset() {
    return this.chance(0.4) ? this.pick(EDGE_OFFSETS) : this.below(65536);
  }

  value() {
    const roll = this.below(20);
    if (roll === 0) return 4294967295;
    if (roll === 1) return this.pick([0, 65535, 65536, 131071, 131072, 4294901760, 4294967294]);
    if (roll === 2) return this.below(TOP);
    return this.key() * 65536 + this.offset();
  }

  /** A count of values near the sizes where containers change kind. */
  cardinality() {
    const base = this.pick(CARDINALITIES);
    return this.chance(0.5) ? base : Math.max(1, base + this.below(7) - 3);
  }

  /** A set of values shaped like one container kind or at one of its limits, as a list in random order. */
  valueList() {
    const base = this.key() * 65536;
    const shape = this.below(6);
    const count = this.cardinality();
    const list = [];
    if (shape === 0) {
      // Scattered in one chunk: an array or a bitset, depending on the count.
      for (let i = 0; i < count; i++) list.push(base + this.below(65536));
    } else if (shape === 1) {
      // Every second value: one value per run, 2048 runs at count 2048.
      const start = this.below(65536 - Math.min(count * 2, 65535));
      for (let i = 0; i < count && start + 2 * i < 65536; i++) list.push(base + start + 2 * i);
    } else if (shape === 2) {
      // Runs of a few values with gaps.
      const length = 1 + this.below(8);
      const gap = 1 + this.below(4);
      for (let at = this.offset(); list.length < count && at < 65536; at += length + gap) {
        for (let k = 0; k < length && at + k < 65536; k++) list.push(base + at + k);
      }
    } else if (shape === 3) {
      // A few values anywhere, edges included.
      for (let i = 0; i < 1 + this.below(12); i++) list.push(this.value());
    } else if (shape === 4) {
      // Across a chunk edge.
      const edge = (1 + this.below(65535)) * 65536;
      for (let i = 0; i < count; i++) list.push(edge - 1 - this.below(3000) + this.below(6000));
    } else {
      // Repeats, in descending order.
      for (let i = 0; i < count; i++) list.push(base + 65535 - Math.floor(i / 2));
    }
    for (let i = list.length - 1; i > 0; i--) {
      const j = this.below(i + 1);
      const swap = list[i];
      list[i] = list[j];
      list[j] = swap;
    }
    return list.filter((v) => v < TOP);
  }

  /** A well-formed range [start, end) with 0 <= start < end <= 2^32. */
  range() {
    const roll = this.below(10);
    if (roll === 0) {
      if (this.chance(0.25)) return [0, TOP];
      const a = this.below(4) * 65536 + this.offset();
      const b = this.key() * 65536 + this.offset();
      return a <= b ? [a, b + 1] : [b, a + 1];
    }
    if (roll === 1) {
      const start = this.value();
      return [start, Math.min(TOP, start + 1 + this.below(300000))];
    }
    if (roll === 2) {
      const end = TOP - this.below(70000);
      return [Math.max(0, end - 1 - this.below(200000)), end];
    }
    const base = this.key() * 65536;
    const start = base + this.offset();
    const length = this.chance(0.5) ? this.cardinality() : 1 + this.below(70000);
    return [start, Math.min(TOP, start + length)];
  }

  /** Range bounds as a caller might pass them: mostly well-formed, sometimes out of bounds, fractional or empty. */
  rangeArguments() {
    const [start, end] = this.range();
    const roll = this.below(12);
    if (roll === 0) return [start - 1.5 - this.below(10), end];
    if (roll === 1) return [start + 0.5, end + 0.25];
    if (roll === 2) return [start, end + this.pick([1, 0.5, Infinity])];
    if (roll === 3) return [end, start];
    if (roll === 4) return [start, start];
    if (roll === 5) return [-Infinity, end];
    return [start, end];
  }
}

/** The range [start, end) that the clamping rule reads from the arguments, or null when it is refused. */
function clampedRange(start, end) {
  if (typeof start !== 'number' || typeof end !== 'number' || Number.isNaN(start) || Number.isNaN(end)) return null;
  const s = Math.trunc(Math.min(Math.max(start, 0), TOP));
  const e = Math.trunc(Math.min(Math.max(end, 0), TOP));
  return s < e ? [s, e] : null;
}

/** The range the rounding-up rule of hasRange reads, or null when it is refused. */
function testedRange(start, end) {
  if (typeof start !== 'number' || typeof end !== 'number' || Number.isNaN(start) || Number.isNaN(end)) return null;
  const s = Math.ceil(start);
  const e = Math.ceil(end);
  return s >= 0 && e <= TOP && s < e ? [s, e] : null;
}

function clampedSet(start, end) {
  const range = clampedRange(start, end);
  return range === null ? new ModelSet() : ModelSet.range(range[0], range[1]);
}

module.exports = { Draw, clampedRange, testedRange, clampedSet };
