'use strict';
// The contenders. Each one implements the operations in the way a user of that library would write them; an
// operation a contender has no sensible way to do is left out (shown as "—"). Every hot loop is written out per
// contender so that each call site stays monomorphic.

const { digestValues, digestArrayLike } = require('./harness.js');
const { sortedUnique } = require('./data.js');

const RUN_OPTIMIZED = 'bitmap32 (runOptimize)';

function loadModule() {
  const bitmap32 = require('../../index.js');
  return bitmap32;
}

// ---------------------------------------------------------------------------------------------------------------
// This module

/**
 * The module as a user builds it from values; with runOptimized, as a user with runs in the data builds it:
 * runOptimize() after the values are in (run containers; the figures of that column include the call).
 */
function moduleContender(runOptimized = false) {
  const bitmap32 = loadModule();
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
  // Same shape of call as has: a method of a native object, checked receiver, one number argument.
  const callFloor = bitmap32[Symbol.for('bitmap32.callFloor')];
  const walkBuffer = new Uint32Array(4096);
  const digest = (bitmap) => {
    // Through the batched iterator: the digest must not depend on the conversions under test.
    let count = 0;
    let sum = 0;
    let xor = 0;
    const it = new RoaringBitmap32BufferedIterator(bitmap, walkBuffer);
    for (let n = it.n; n !== 0; n = it.fill()) {
      for (let i = 0; i < n; i++) {
        const v = walkBuffer[i];
        sum += v;
        xor ^= v;
      }
      count += n;
    }
    return `${count}:${sum}:${xor >>> 0}`;
  };
  return {
    name: runOptimized ? RUN_OPTIMIZED : 'bitmap32',
    module: true,
    // Run containers only pay off where the data has runs.
    holds: (dist) => !runOptimized || dist === 'clustered',
    from: runOptimized
      ? (values) => {
          const bitmap = new RoaringBitmap32(values);
          bitmap.runOptimize();
          return bitmap;
        }
      : (values) => new RoaringBitmap32(values),
    empty: () => new RoaringBitmap32(),
    addMany: (bitmap, values) => bitmap.addMany(values),
    hasLoop(bitmap, probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (bitmap.has(probes[i])) hits++;
      return hits;
    },
    emptyCallLoop(probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (callFloor.has(probes[i])) hits++;
      return hits;
    },
    emptyFastCallLoop(probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (callFloor.fastHas(probes[i])) hits++;
      return hits;
    },
    // Each loop ends with a read, so that any work the adds left for later is done inside the timed run.
    addLoop(bitmap, values) {
      for (let i = 0; i < values.length; i++) bitmap.add(values[i]);
      if (bitmap.isEmpty) throw new Error('bench: nothing added');
      return bitmap;
    },
    tryAddLoop(bitmap, values) {
      let added = 0;
      for (let i = 0; i < values.length; i++) if (bitmap.tryAdd(values[i])) added++;
      return added + (bitmap.isEmpty ? 1 : 0);
    },
    removeLoop(bitmap, values) {
      for (let i = 0; i < values.length; i++) bitmap.remove(values[i]);
      return bitmap.isEmpty;
    },
    deleteLoop(bitmap, values) {
      let removed = 0;
      for (let i = 0; i < values.length; i++) if (bitmap.delete(values[i])) removed++;
      return removed + (bitmap.isEmpty ? 1 : 0);
    },
    size: (bitmap) => bitmap.size,
    sizeLoop(bitmap, count) {
      let total = 0;
      for (let i = 0; i < count; i++) total += bitmap.size;
      return total;
    },
    and: (a, b) => RoaringBitmap32.and(a, b),
    or: (a, b) => RoaringBitmap32.or(a, b),
    xor: (a, b) => RoaringBitmap32.xor(a, b),
    andNot: (a, b) => RoaringBitmap32.andNot(a, b),
    intersection: (a, b) => a.intersection(b),
    union: (a, b) => a.union(b),
    symmetricDifference: (a, b) => a.symmetricDifference(b),
    difference: (a, b) => a.difference(b),
    clone: (a) => a.clone(),
    andInPlace: (a, b) => a.andInPlace(b),
    orInPlace: (a, b) => a.orInPlace(b),
    xorInPlace: (a, b) => a.xorInPlace(b),
    andNotInPlace: (a, b) => a.andNotInPlace(b),
    andCardinality: (a, b) => a.andCardinality(b),
    orCardinality: (a, b) => a.orCardinality(b),
    forOfSum(bitmap) {
      let sum = 0;
      for (const v of bitmap) sum += v;
      return sum;
    },
    walkSum(bitmap) {
      let sum = 0;
      const it = new RoaringBitmap32BufferedIterator(bitmap, walkBuffer);
      for (let n = it.n; n !== 0; n = it.fill()) {
        for (let i = 0; i < n; i++) sum += walkBuffer[i];
      }
      return sum;
    },
    toUint32Array: (bitmap) => bitmap.toUint32Array(),
    serialize: (bitmap, portable) => bitmap.serialize(portable),
    deserialize: (bytes, portable) => RoaringBitmap32.deserialize(bytes, portable),
    orMany: (sets) => RoaringBitmap32.orMany(sets),
    digest,
  };
}

// ---------------------------------------------------------------------------------------------------------------
// JavaScript Set

function setContender() {
  const toU32 = (set) => {
    const out = new Uint32Array(set.size);
    let i = 0;
    for (const v of set) out[i++] = v;
    return out;
  };
  return {
    name: 'Set',
    holds: () => true,
    from: (values) => new Set(values),
    empty: () => new Set(),
    hasLoop(set, probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (set.has(probes[i])) hits++;
      return hits;
    },
    addLoop(set, values) {
      for (let i = 0; i < values.length; i++) set.add(values[i]);
      return set;
    },
    // Set has no tryAdd: a user tests first.
    tryAddLoop(set, values) {
      let added = 0;
      for (let i = 0; i < values.length; i++) {
        const v = values[i];
        if (!set.has(v)) {
          set.add(v);
          added++;
        }
      }
      return added;
    },
    removeLoop(set, values) {
      for (let i = 0; i < values.length; i++) set.delete(values[i]);
      return set.size === 0;
    },
    deleteLoop(set, values) {
      let removed = 0;
      for (let i = 0; i < values.length; i++) if (set.delete(values[i])) removed++;
      return removed;
    },
    and(a, b) {
      const [small, large] = a.size <= b.size ? [a, b] : [b, a];
      const out = new Set();
      for (const v of small) if (large.has(v)) out.add(v);
      return out;
    },
    or(a, b) {
      const out = new Set(a);
      for (const v of b) out.add(v);
      return out;
    },
    xor(a, b) {
      const out = new Set();
      for (const v of a) if (!b.has(v)) out.add(v);
      for (const v of b) if (!a.has(v)) out.add(v);
      return out;
    },
    andNot(a, b) {
      const out = new Set();
      for (const v of a) if (!b.has(v)) out.add(v);
      return out;
    },
    clone: (a) => new Set(a),
    // The language's own Set methods, where this Node.js has them (22 on).
    ...(typeof Set.prototype.intersection === 'function' && {
      intersection: (a, b) => a.intersection(b),
      union: (a, b) => a.union(b),
      symmetricDifference: (a, b) => a.symmetricDifference(b),
      difference: (a, b) => a.difference(b),
    }),
    andInPlace(a, b) {
      for (const v of a) if (!b.has(v)) a.delete(v);
      return a;
    },
    orInPlace(a, b) {
      for (const v of b) a.add(v);
      return a;
    },
    xorInPlace(a, b) {
      for (const v of b) if (a.has(v)) a.delete(v); else a.add(v);
      return a;
    },
    andNotInPlace(a, b) {
      for (const v of b) a.delete(v);
      return a;
    },
    andCardinality(a, b) {
      const [small, large] = a.size <= b.size ? [a, b] : [b, a];
      let count = 0;
      for (const v of small) if (large.has(v)) count++;
      return count;
    },
    orCardinality(a, b) {
      let count = a.size;
      for (const v of b) if (!a.has(v)) count++;
      return count;
    },
    forOfSum(set) {
      let sum = 0;
      for (const v of set) sum += v;
      return sum;
    },
    walkSum(set) {
      let sum = 0;
      set.forEach((v) => {
        sum += v;
      });
      return sum;
    },
    toUint32Array: toU32,
    serialize(set) {
      const values = toU32(set);
      return Buffer.from(values.buffer, values.byteOffset, values.byteLength);
    },
    deserialize(bytes) {
      const values = new Uint32Array(bytes.length >>> 2);
      new Uint8Array(values.buffer).set(bytes);
      return new Set(values);
    },
    orMany(sets) {
      const out = new Set();
      for (const s of sets) for (const v of s) out.add(v);
      return out;
    },
    digest: (set) => digestValues(set),
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Sorted Uint32Array: merges for the algebra, binary search for lookups

function lowerBound(array, v) {
  let lo = 0;
  let hi = array.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (array[mid] < v) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function mergeAnd(a, b) {
  const out = new Uint32Array(Math.min(a.length, b.length));
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    const x = a[i];
    const y = b[j];
    if (x < y) i++;
    else if (x > y) j++;
    else {
      out[k++] = x;
      i++;
      j++;
    }
  }
  return out.slice(0, k);
}

function mergeOr(a, b) {
  const out = new Uint32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    const x = a[i];
    const y = b[j];
    if (x < y) {
      out[k++] = x;
      i++;
    } else if (x > y) {
      out[k++] = y;
      j++;
    } else {
      out[k++] = x;
      i++;
      j++;
    }
  }
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  return out.slice(0, k);
}

function mergeXor(a, b) {
  const out = new Uint32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    const x = a[i];
    const y = b[j];
    if (x < y) {
      out[k++] = x;
      i++;
    } else if (x > y) {
      out[k++] = y;
      j++;
    } else {
      i++;
      j++;
    }
  }
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  return out.slice(0, k);
}

function mergeAndNot(a, b) {
  const out = new Uint32Array(a.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    const x = a[i];
    const y = b[j];
    if (x < y) {
      out[k++] = x;
      i++;
    } else if (x > y) j++;
    else {
      i++;
      j++;
    }
  }
  while (i < a.length) out[k++] = a[i++];
  return out.slice(0, k);
}

function countAnd(a, b) {
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) {
    const x = a[i];
    const y = b[j];
    if (x < y) i++;
    else if (x > y) j++;
    else {
      k++;
      i++;
      j++;
    }
  }
  return k;
}

function sortedArrayContender() {
  return {
    name: 'sorted Uint32Array',
    holds: () => true,
    from: (values) => sortedUnique(values),
    hasLoop(array, probes) {
      let hits = 0;
      const last = array.length - 1;
      for (let i = 0; i < probes.length; i++) {
        const v = probes[i];
        let lo = 0;
        let hi = last;
        while (lo <= hi) {
          const mid = (lo + hi) >>> 1;
          const m = array[mid];
          if (m < v) lo = mid + 1;
          else if (m > v) hi = mid - 1;
          else {
            hits++;
            break;
          }
        }
      }
      return hits;
    },
    and: mergeAnd,
    or: mergeOr,
    xor: mergeXor,
    andNot: mergeAndNot,
    andCardinality: countAnd,
    orCardinality: (a, b) => a.length + b.length - countAnd(a, b),
    forOfSum(array) {
      let sum = 0;
      for (const v of array) sum += v;
      return sum;
    },
    walkSum(array) {
      let sum = 0;
      for (let i = 0; i < array.length; i++) sum += array[i];
      return sum;
    },
    toUint32Array: (array) => array.slice(),
    serialize: (array) => {
      const out = Buffer.allocUnsafe(array.byteLength);
      out.set(new Uint8Array(array.buffer, array.byteOffset, array.byteLength));
      return out;
    },
    deserialize(bytes) {
      const values = new Uint32Array(bytes.length >>> 2);
      new Uint8Array(values.buffer).set(bytes);
      return values;
    },
    orMany(sets) {
      let level = sets;
      while (level.length > 1) {
        const next = [];
        for (let i = 0; i < level.length; i += 2) next.push(i + 1 < level.length ? mergeOr(level[i], level[i + 1]) : level[i]);
        level = next;
      }
      return level.length ? level[0] : new Uint32Array(0);
    },
    digest: (array) => digestArrayLike(array),
    lowerBound,
  };
}

// ---------------------------------------------------------------------------------------------------------------
// Bitset packages (values below 2^31 only)

function wordsBytes(words) {
  const u32 = Uint32Array.from(words);
  return Buffer.from(u32.buffer, u32.byteOffset, u32.byteLength);
}

function bytesToU32(bytes) {
  const values = new Uint32Array(bytes.length >>> 2);
  new Uint8Array(values.buffer).set(bytes);
  return values;
}

// typedfastbitset and fastbitset share one API (the same author's typed-array and plain-array versions); they differ
// only in how a set is rebuilt from its words.
function fastBitSetFamilyContender(name, BitSetClass, fromWords) {
  return {
    name,
    holds: (dist) => dist !== 'sparse',
    from: (values) => new BitSetClass(values),
    empty: () => new BitSetClass(),
    hasLoop(set, probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (set.has(probes[i])) hits++;
      return hits;
    },
    addLoop(set, values) {
      for (let i = 0; i < values.length; i++) set.add(values[i]);
      return set;
    },
    tryAddLoop(set, values) {
      let added = 0;
      for (let i = 0; i < values.length; i++) added += set.checkedAdd(values[i]);
      return added;
    },
    removeLoop(set, values) {
      for (let i = 0; i < values.length; i++) set.remove(values[i]);
      return set.isEmpty();
    },
    // No checked remove in this family: a user tests first.
    deleteLoop(set, values) {
      let removed = 0;
      for (let i = 0; i < values.length; i++) {
        const v = values[i];
        if (set.has(v)) {
          set.remove(v);
          removed++;
        }
      }
      return removed;
    },
    and: (a, b) => a.new_intersection(b),
    or: (a, b) => a.new_union(b),
    xor: (a, b) => a.new_change(b),
    andNot: (a, b) => a.new_difference(b),
    clone: (a) => a.clone(),
    andInPlace: (a, b) => a.intersection(b),
    orInPlace: (a, b) => a.union(b),
    xorInPlace: (a, b) => a.change(b),
    andNotInPlace: (a, b) => a.difference(b),
    andCardinality: (a, b) => a.intersection_size(b),
    orCardinality: (a, b) => a.union_size(b),
    forOfSum(set) {
      let sum = 0;
      for (const v of set) sum += v;
      return sum;
    },
    walkSum(set) {
      let sum = 0;
      set.forEach((v) => {
        sum += v;
      });
      return sum;
    },
    toUint32Array: (set) => Uint32Array.from(set.array()),
    serialize: (set) => wordsBytes(set.words),
    deserialize: (bytes) => fromWords(bytesToU32(bytes)),
    orMany(sets) {
      const out = sets[0].clone();
      for (let i = 1; i < sets.length; i++) out.union(sets[i]);
      return out;
    },
    digest: (set) => digestArrayLike(set.array()),
  };
}

function typedFastBitSetContender() {
  const { TypedFastBitSet } = require('typedfastbitset');
  return fastBitSetFamilyContender('typedfastbitset', TypedFastBitSet, (words) => TypedFastBitSet.fromWords(words));
}

function fastBitSetContender() {
  const FastBitSet = require('fastbitset');
  return fastBitSetFamilyContender('fastbitset', FastBitSet, (words) => {
    const set = new FastBitSet();
    set.words = Array.from(words);
    return set;
  });
}

function bitsetContender() {
  const { BitSet } = require('bitset');
  return {
    name: 'bitset',
    holds: (dist) => dist !== 'sparse',
    from(values) {
      const set = new BitSet();
      for (let i = 0; i < values.length; i++) set.set(values[i], 1);
      return set;
    },
    empty: () => new BitSet(),
    hasLoop(set, probes) {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (set.get(probes[i]) === 1) hits++;
      return hits;
    },
    addLoop(set, values) {
      for (let i = 0; i < values.length; i++) set.set(values[i], 1);
      return set;
    },
    and: (a, b) => a.and(b),
    or: (a, b) => a.or(b),
    xor: (a, b) => a.xor(b),
    andNot: (a, b) => a.andNot(b),
    andCardinality: (a, b) => a.and(b).cardinality(),
    orCardinality: (a, b) => a.or(b).cardinality(),
    walkSum(set) {
      let sum = 0;
      const values = set.toArray();
      for (let i = 0; i < values.length; i++) sum += values[i];
      return sum;
    },
    toUint32Array: (set) => Uint32Array.from(set.toArray()),
    serialize: (set) => wordsBytes(set.data),
    deserialize: (bytes) => new BitSet({ data: Array.from(new Int32Array(bytesToU32(bytes).buffer)), _: 0 }),
    orMany(sets) {
      let out = sets[0];
      for (let i = 1; i < sets.length; i++) out = out.or(sets[i]);
      return out;
    },
    digest: (set) => digestArrayLike(set.toArray()),
  };
}

const factories = {
  bitmap32: () => moduleContender(false),
  [RUN_OPTIMIZED]: () => moduleContender(true),
  Set: setContender,
  'sorted Uint32Array': sortedArrayContender,
  typedfastbitset: typedFastBitSetContender,
  fastbitset: fastBitSetContender,
  bitset: bitsetContender,
};

/** Every contender whose package is installed; a missing devDependency is left out with a note on stderr. */
function loadContenders() {
  const loaded = [];
  for (const [name, make] of Object.entries(factories)) {
    try {
      loaded.push(make());
    } catch (error) {
      if (!error || error.code !== 'MODULE_NOT_FOUND' || name.startsWith('bitmap32')) throw error;
      process.stderr.write(`bench: ${name} is not installed (run npm install in the package folder); left out\n`);
    }
  }
  return loaded;
}

module.exports = { factories, loadContenders, RUN_OPTIMIZED };
