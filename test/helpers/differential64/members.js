'use strict';
// The RoaringBitmap64 members the differential test calls, one entry each: { names, weight, run(t) }, as for
// RoaringBitmap32 (../differential/members.js). The model is a sorted array of distinct bigints; values are drawn
// near the edges that matter to the buckets (0, 2^32, 2^53, 2^63, 2^64 - 1), so that buckets are shared, inline or
// full. To cover a new member, add an entry here; the coverage test lists the members without one.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const util = require('node:util');
const { RoaringBitmap64 } = require('../../..');
const { TOP, MAX, sorted, Model } = require('../bigint-model.js');

let scratchDir = null;

/** A folder of this process's own for the files the openFile entry writes, removed at exit. */
function scratch() {
  if (scratchDir === null) {
    scratchDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-differential64-'));
    process.once('exit', () => fs.rmSync(scratchDir, { recursive: true, force: true }));
  }
  return scratchDir;
}

const bases = [0n, 2n ** 32n - 300n, 2n ** 32n, 2n ** 53n - 100n, 2n ** 63n, MAX - 600n];

/** A value near one of the bases, or now and then an edge itself. */
function value(draw) {
  return draw.pick(bases) + BigInt(draw.below(draw.chance(0.3) ? 4 : 600));
}

/** Up to 700 values; as a BigUint64Array, an array, a Set, an iterable or a bitmap. */
function values(t) {
  const list = Array.from({ length: t.draw.below(t.draw.chance(0.2) ? 700 : 12) }, () => value(t.draw));
  const form = t.draw.below(5);
  const arg = [BigUint64Array.from(list), list, new Set(list), { *[Symbol.iterator]() { yield* list; } }, new RoaringBitmap64(list)][form];
  return { arg, list: sorted(list) };
}

/** A range [start, end) inside one base's neighbourhood (or to 2^64), start <= end. */
function range(draw) {
  const start = value(draw);
  const end = draw.chance(0.1) ? TOP : start + BigInt(draw.below(900));
  return [start, end > TOP ? TOP : end];
}

const union = (a, b) => sorted([...a, ...b]);
const intersection = (a, b) => {
  const other = new Set(b);
  return a.filter((v) => other.has(v));
};
const difference = (a, b) => {
  const other = new Set(b);
  return a.filter((v) => !other.has(v));
};
const symmetric = (a, b) => union(difference(a, b), difference(b, a));
const isSubset = (a, b) => difference(a, b).length === 0;

const algebra = { and: intersection, or: union, xor: symmetric, andNot: difference };

/** A member taking a value; answer(model, value) is what it returns, change(model, value) the model after. */
const byValue = (names, answer, change = null) => ({
  names,
  weight: 2,
  run(t) {
    const v = value(t.draw);
    t.same(t.bitmap[t.name](v), answer(t.model, v, t));
    if (change) t.model.values = change(t.model, v);
  },
});

const members = [
  byValue(['has'], (m, v) => m.has(v)),
  byValue(['add'], (m, v, t) => t.bitmap, (m, v) => union(m.values, [v])),
  byValue(['tryAdd'], (m, v) => !m.has(v), (m, v) => union(m.values, [v])),
  byValue(['delete'], (m, v) => m.has(v), (m, v) => difference(m.values, [v])),
  byValue(['remove'], () => undefined, (m, v) => difference(m.values, [v])),
  byValue(['rank'], (m, v) => m.values.filter((x) => x <= v).length),
  byValue(['nextValue'], (m, v) => m.values.find((x) => x >= v)),
  byValue(['previousValue'], (m, v) => m.values.findLast((x) => x <= v)),
  byValue(['nextAbsentValue'], (m, v) => m.nextAbsent(v)),
  byValue(['previousAbsentValue'], (m, v) => m.previousAbsent(v)),
  {
    names: ['clear'],
    weight: 1,
    run(t) {
      t.same(t.bitmap.clear(), t.model.values.length !== 0);
      t.model.values = [];
    },
  },
  ...[['addMany', union], ['removeMany', difference]].map(([name, op]) => ({
    names: [name],
    weight: 3,
    run(t) {
      const given = values(t);
      t.same(t.bitmap[name](given.arg), t.bitmap);
      t.model.values = op(t.model.values, given.list);
    },
  })),
  ...[['addRange', (m, s, e) => union(m.values, rangeValues(s, e))], ['removeRange', (m, s, e) => difference(m.values, rangeValues(s, e))], ['flipRange', (m, s, e) => m.flip(s, e).values]].map(([name, op]) => ({
    names: [name],
    weight: 3,
    run(t) {
      let [start, end] = range(t.draw);
      if (end - start > 5000n) end = start + 5000n;
      const answer = t.bitmap[name](start, end);
      t.same(answer, name === 'flipRange' ? undefined : t.bitmap);
      t.model.values = op(t.model, start, end);
    },
  })),
  ...['hasRange', 'rangeCardinality', 'rangeBigUint64Array'].map((name) => ({
    names: [name],
    weight: 2,
    run(t) {
      const [start, end] = range(t.draw);
      const inRange = t.model.range(start, end);
      const expected = {
        hasRange: start < end && BigInt(inRange.length) === end - start,
        rangeCardinality: inRange.length,
        rangeBigUint64Array: BigUint64Array.from(inRange),
      }[name];
      t.same(t.bitmap[name](start, end), expected);
    },
  })),
  ...['andInPlace', 'orInPlace', 'xorInPlace', 'andNotInPlace'].map((name) => ({
    names: [name],
    weight: 2,
    run(t) {
      const other = t.other();
      const op = algebra[name.replace('InPlace', '')];
      const after = op(t.model.values, other.model.values);
      t.same(t.bitmap[name](other.bitmap), t.bitmap);
      t.model.values = after;
    },
  })),
  ...['and', 'or', 'xor', 'andNot'].map((name) => ({
    names: [`static ${name}`],
    weight: 1,
    run(t) {
      const other = t.other();
      t.keep(RoaringBitmap64[name](t.bitmap, other.bitmap), algebra[name](t.model.values, other.model.values));
    },
  })),
  ...[['orMany', union], ['xorMany', symmetric], ['andMany', intersection]].map(([name, op]) => ({
    names: [`static ${name}`],
    weight: 1,
    run(t) {
      const inputs = Array.from({ length: t.draw.below(5) }, () => t.other());
      const model = inputs.length === 0 ? [] : inputs.slice(1).reduce((acc, input) => op(acc, input.model.values), inputs[0].model.values);
      const bitmaps = inputs.map((input) => input.bitmap);
      t.keep(t.draw.chance(0.5) ? RoaringBitmap64[name](bitmaps) : RoaringBitmap64[name](...bitmaps), model);
    },
  })),
  ...[
    ['andCardinality', (a, b) => intersection(a, b).length],
    ['orCardinality', (a, b) => union(a, b).length],
    ['xorCardinality', (a, b) => symmetric(a, b).length],
    ['andNotCardinality', (a, b) => difference(a, b).length],
    ['jaccardIndex', (a, b) => intersection(a, b).length / union(a, b).length],
    ['isSubset', isSubset],
    ['isStrictSubset', (a, b) => isSubset(a, b) && a.length < b.length],
    ['isEqual', (a, b) => a.length === b.length && isSubset(a, b)],
    ['intersects', (a, b) => intersection(a, b).length !== 0],
  ].map(([name, answer]) => ({
    names: [name],
    weight: 1,
    run(t) {
      const other = t.other();
      t.same(t.bitmap[name](other.bitmap), answer(t.model.values, other.model.values));
    },
  })),
  ...[
    ['union', union],
    ['intersection', intersection],
    ['difference', difference],
    ['symmetricDifference', symmetric],
    ['isSubsetOf', isSubset],
    ['isSupersetOf', (a, b) => isSubset(b, a)],
    ['isDisjointFrom', (a, b) => intersection(a, b).length === 0],
  ].map(([name, answer]) => ({
    names: [name],
    weight: 2,
    run(t) {
      const other = t.other();
      const arg = t.draw.chance(0.5) ? other.bitmap : new Set(other.model.values);
      const result = t.bitmap[name](arg);
      const expected = answer(t.model.values, other.model.values);
      if (typeof expected === 'boolean') t.same(result, expected);
      else t.keep(result, expected);
    },
  })),
  {
    names: ['select'],
    weight: 1,
    run(t) {
      const rank = t.draw.below(t.model.values.length + 2);
      t.same(t.bitmap.select(rank), t.model.values[rank]);
    },
  },
  {
    names: ['sliceByRank'],
    weight: 1,
    run(t) {
      const from = t.draw.below(t.model.values.length + 2);
      const to = from + t.draw.below(50);
      t.same(t.bitmap.sliceByRank(from, to), BigUint64Array.from(t.model.values.slice(from, to)));
    },
  },
  ...[['minimum', (m) => m[0]], ['maximum', (m) => m.at(-1)], ['toArray', (m) => m], ['toBigUint64Array', (m) => BigUint64Array.from(m)], ['toJSON', (m) => m.map(String)], ['toString', (m) => `RoaringBitmap64:${m.length}`], ['iterator', (m) => m]].map(([name, answer]) => ({
    names: [name],
    weight: 1,
    run(t) {
      const result = name === 'iterator' ? [...t.bitmap] : t.bitmap[name]();
      t.same(result, answer(t.model.values));
    },
  })),
  {
    names: ['contentToString'],
    weight: 1,
    run(t) {
      const limit = t.draw.pick([undefined, 0, 5, 100]);
      const text = t.bitmap.contentToString(limit);
      // Values are appended while the text is shorter than the limit (32000 when none is given); then "...".
      const cap = limit ?? 32000;
      let expected = '';
      for (const v of t.model.values) {
        if (expected.length >= cap) {
          expected += '...';
          break;
        }
        expected += (expected.length === 0 ? '[' : ',') + v;
      }
      t.same(text, t.model.values.length === 0 ? '[]' : expected === '...' ? '[...]' : `${expected}]`);
    },
  },
  ...['values', 'keys'].map((name) => ({
    names: [name],
    weight: 1,
    run(t) {
      const [start, end] = range(t.draw);
      const reverse = t.draw.chance(0.5);
      const expected = t.model.range(start, end);
      t.same([...t.bitmap[name]({ start, end, reverse })], reverse ? expected.reverse() : expected);
    },
  })),
  {
    names: ['entries', 'forEach'],
    weight: 1,
    run(t) {
      const seen = [];
      if (t.name === 'entries') for (const pair of t.bitmap.entries()) seen.push(pair);
      else t.bitmap.forEach((v, k) => seen.push([v, k]));
      t.same(seen, t.model.values.map((v) => [v, v]));
    },
  },
  {
    names: ['runOptimize', 'shrinkToFit'],
    weight: 1,
    run(t) {
      const answer = t.bitmap[t.name]();
      t.same(typeof answer, t.name === 'runOptimize' ? 'boolean' : 'number');
    },
  },
  {
    names: ['statistics'],
    weight: 1,
    run(t) {
      const s = t.bitmap.statistics();
      const m = t.model.values;
      t.same([s.size, s.valuesInArrayContainers + s.valuesInRunContainers + s.valuesInBitsetContainers, s.buckets, s.minValue, s.maxValue],
        [m.length, m.length, new Set(m.map((v) => v >> 32n)).size, m[0], m.at(-1)]);
    },
  },
  {
    names: ['clone', 'constructor', 'static from'],
    weight: 1,
    run(t) {
      const made = t.name === 'clone' ? t.bitmap.clone() : t.name === 'constructor' ? new RoaringBitmap64(t.bitmap) : RoaringBitmap64.from(t.model.values);
      t.keep(made, t.model.values);
    },
  },
  {
    names: ['static fromRange'],
    weight: 1,
    run(t) {
      const [start, end] = range(t.draw);
      const step = BigInt(1 + t.draw.below(70));
      const expected = [];
      for (let v = start; v < end && expected.length < 20000; v += step) expected.push(v);
      if (expected.length >= 20000) return;
      t.keep(RoaringBitmap64.fromRange(start, end, step), expected);
    },
  },
  {
    names: ['serialize', 'getSerializationSizeInBytes', 'serializeInto', 'static deserialize', 'static serializedSizeOf'],
    weight: 1,
    run(t) {
      const image = t.bitmap.serialize();
      t.same(t.bitmap.getSerializationSizeInBytes(), image.length);
      const target = Buffer.alloc(image.length + 3);
      t.same(t.bitmap.serializeInto(target), image.length);
      t.same(target.subarray(0, image.length), image);
      t.same(RoaringBitmap64.serializedSizeOf(target), image.length);
      t.keep(RoaringBitmap64.deserialize(target), t.model.values);
    },
  },
  {
    names: ['static deserializeNavigableMap'],
    weight: 1,
    run(t) {
      // The legacy layout of the same buckets: a zero byte, a big-endian count, big-endian highs.
      const image = t.bitmap.serialize();
      const count = Number(image.readBigUInt64LE(0));
      const parts = [Buffer.from([0, count >>> 24, (count >>> 16) & 255, (count >>> 8) & 255, count & 255])];
      for (let at = 8, k = 0; k < count; k++) {
        const key = Buffer.alloc(4);
        key.writeUInt32BE(image.readUInt32LE(at));
        at += 4;
        const bytes = image.subarray(at, image.length);
        const length = require('../../..').RoaringBitmap32.serializedSizeOf(bytes, true);
        parts.push(key, bytes.subarray(0, length));
        at += length;
      }
      t.keep(RoaringBitmap64.deserializeNavigableMap(Buffer.concat(parts)), t.model.values);
    },
  },
  // The set algebra on the thread pool: the answer is the inputs' as they were at the call, while one of them (maybe
  // the turn's own bitmap, maybe given twice) changes before the job ends.
  ...[
    ['andAsync', 2, intersection],
    ['orAsync', 2, union],
    ['xorAsync', 2, symmetric],
    ['andNotAsync', 2, difference],
    ['andManyAsync', -1, intersection],
    ['orManyAsync', -1, union],
    ['xorManyAsync', -1, symmetric],
    ['andCardinalityAsync', 2, intersection, true],
    ['orCardinalityAsync', 2, union, true],
    ['andManyCardinalityAsync', -1, intersection, true],
    ['orManyCardinalityAsync', -1, union, true],
  ].map(([name, arity, op, counts]) => ({
    names: [`static ${name}`],
    weight: 0.5,
    async run(t) {
      const inputs = arity === 2 ? [t.other(), t.other()] : Array.from({ length: t.draw.below(5) }, () => t.other());
      const model = inputs.length === 0 ? [] : inputs.slice(1).reduce((acc, input) => op(acc, input.model.values), inputs[0].model.values);
      const job =
        arity === 2 ? RoaringBitmap64[name](inputs[0].bitmap, inputs[1].bitmap) : RoaringBitmap64[name](inputs.map((input) => input.bitmap));
      if (inputs.length !== 0 && t.draw.chance(0.5)) {
        const changed = t.draw.pick(inputs);
        const added = value(t.draw);
        changed.bitmap.add(added);
        changed.model.values = union(changed.model.values, [added]);
      }
      const result = await job;
      if (counts) t.same(result, model.length);
      else t.keep(result, model);
    },
  })),
  {
    names: ['static view', 'static openFile'],
    weight: 0.5,
    run(t) {
      // A frozen view, at any offset of its bytes or of a file, reads as the bitmap it was written from, and refuses
      // to change.
      const image = t.bitmap.serialize();
      if (image.length > 1 << 20) return;
      const offset = t.draw.below(9);
      let view;
      if (t.name === 'static view') {
        const target = Buffer.alloc(offset + image.length);
        image.copy(target, offset);
        view = RoaringBitmap64.view(target.subarray(offset));
      } else {
        const file = path.join(scratch(), `images-${process.pid}.bin`);
        const before = new RoaringBitmap64(Array.from({ length: offset }, (_, i) => BigInt(i))).serialize();
        fs.writeFileSync(file, Buffer.concat([before, image]));
        const images = RoaringBitmap64.openFile(file);
        t.same(images.length, 2);
        t.same(images.view(0).size, offset);
        view = images.view(1);
      }
      t.same(view.isFrozen, true);
      t.same(view.size, t.model.values.length);
      t.same(view.isEqual(t.bitmap), true);
      t.same(t.bitmap.andCardinality(view), t.model.values.length);
      t.same(view.toArray(), t.model.values);
      assert.throws(() => view.add(0n), TypeError);
      t.keep(view.clone(), t.model.values);
    },
  },
  {
    names: ['static deserializeAsync', 'static deserializeParallelAsync'],
    weight: 1,
    async run(t) {
      const image = t.bitmap.serialize();
      const made = t.name === 'static deserializeAsync' ? await RoaringBitmap64.deserializeAsync(image) : (await RoaringBitmap64.deserializeParallelAsync([image]))[0];
      t.keep(made, t.model.values);
    },
  },
  {
    names: ['inspect'],
    weight: 1,
    run(t) {
      const text = util.inspect(t.bitmap);
      t.same(text.startsWith(`RoaringBitmap64(${t.model.values.length})`), true);
    },
  },
];

function rangeValues(start, end) {
  const out = [];
  for (let v = start; v < end; v += 1n) out.push(v);
  return out;
}

module.exports = { members, Model };
