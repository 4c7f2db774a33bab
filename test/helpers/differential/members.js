'use strict';
// The members the differential test calls, one entry each: { names, weight, run(t) }. run draws the arguments from
// t.draw, calls the bitmap t.bitmap (through t.name, one of names) and states what the model t.model says; the runner
// then checks the target bitmap against its model and round-trips it. See runner.js for what t offers. To cover a
// new member, add an entry here; the coverage test lists the members without one.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = require('../../..');
const { ModelSet, TOP } = require('./model.js');
const { clampedRange, testedRange, clampedSet } = require('./draw.js');
const { singleValueRun } = require('./burst.js');

let scratchDir = null;
/** A folder of this process's own for files the members write, removed at exit. */
function scratch() {
  if (scratchDir === null) {
    scratchDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-differential-'));
    process.once('exit', () => fs.rmSync(scratchDir, { recursive: true, force: true }));
  }
  return scratchDir;
}

// Sizes up to this are listed value by value (arrays, sets, text).
const LISTED = 50000;

const setAlgebra = {
  union: (a, b) => a.union(b),
  intersection: (a, b) => a.intersection(b),
  symmetricDifference: (a, b) => a.symmetricDifference(b),
  difference: (a, b) => a.difference(b),
};

/** The text contentToString gives for the model with the given limit (the native default when not a number). */
function contentText(model, limit) {
  const cap = typeof limit === 'number' && limit >= 0 ? limit : 32000;
  if (model.size === 0) return '[]';
  let text = '';
  let first = true;
  for (const value of model.values(Number.isFinite(cap) ? cap + 1 : Infinity)) {
    if (text.length >= cap) {
      text = first ? '[...' : `${text}...`;
      return `${text}]`;
    }
    text += (first ? '[' : ',') + value;
    first = false;
  }
  if (model.size > (Number.isFinite(cap) ? cap + 1 : Infinity)) text += '...';
  return `${text}]`;
}

/** A rank to ask select for: inside, at the ends, past the end, now and then not a value. */
function drawRank(t, size) {
  const roll = t.draw.below(8);
  if (roll === 0) return size;
  if (roll === 1) return Math.max(0, size - 1 - t.draw.below(70000));
  if (roll === 2) return t.draw.pick([-1, 1.5, '1', 4294967296]);
  if (roll === 3) return 0;
  return size === 0 ? 0 : t.draw.below(Math.min(size, TOP));
}

const inPlace = (names, operation) => ({
  names,
  weight: 3,
  run(t) {
    const values = t.values();
    t.same(t.bitmap[t.name](values.arg), t.bitmap);
    t.model.assign(operation(t.model, values.model));
  },
});

/** A member taking one value; change is how the model changes (null for none), answer what the call returns. */
const singleValue = (names, weight, change, answer) => ({
  names,
  weight,
  run(t) {
    const value = t.draw.chance(0.9) ? t.draw.value() : t.draw.pick([-1, 1.5, '7', 4294967296, NaN, -0.5]);
    if (!(typeof value === 'number' && Number.isInteger(value) && value >= 0 && value < TOP)) {
      if (t.name === 'add') t.throws(() => t.bitmap.add(value), TypeError);
      else t.same(t.bitmap[t.name](value), answer(t, false, false));
      return;
    }
    t.same(t.bitmap[t.name](value), answer(t, t.model.has(value), true));
    if (change !== null) t.model.assign(change(t.model, ModelSet.of([value])));
  },
});

/**
 * A range aimed at a container's kind boundary: within one chunk of the model, it covers just so many present (or
 * absent) values that the chunk is left with 4095, 4096 or 4097 values. Null when the model is empty.
 */
function aimedRange(t) {
  if (t.model.size === 0) return null;
  const key = Math.floor(t.model.select(t.draw.below(Math.min(t.model.size, TOP))) / 65536);
  const chunk = t.model.intersection(ModelSet.range(key * 65536, key * 65536 + 65536));
  const goal = 4095 + t.draw.below(3);
  const present = chunk.size > goal;
  const wanted = present ? chunk.size - goal : goal - chunk.size;
  if (wanted === 0) return [key * 65536, key * 65536 + 1 + t.draw.below(3)];
  // Walk the chunk from one end, counting the values of the kind the range must cover.
  const fromStart = t.draw.chance(0.5);
  let counted = 0;
  for (let i = 0; i < 65536; i++) {
    const v = key * 65536 + (fromStart ? i : 65535 - i);
    if (chunk.has(v) === present && ++counted === wanted) {
      return fromStart ? [key * 65536, v + 1] : [v, key * 65536 + 65536];
    }
  }
  return null;
}

const rangeChange = (names, operation) => ({
  names,
  weight: 4,
  run(t) {
    const aimed = t.draw.chance(0.25) ? aimedRange(t) : null;
    const [start, end] = aimed ?? t.draw.rangeArguments();
    t.same(t.bitmap[t.name](start, end), undefined);
    t.model.assign(operation(t.model, clampedSet(start, end)));
  },
});

const comparison = (names, expect) => ({
  names,
  weight: 2,
  run(t) {
    const other = t.other();
    t.same(t.bitmap[t.name](other.bitmap), expect(t.model, other.model));
  },
});

const binaryStatic = (name, operation) => ({
  names: [`static ${name}`],
  weight: 2,
  run(t) {
    const a = t.other();
    const b = t.other();
    t.keep(RoaringBitmap32[name](a.bitmap, b.bitmap), operation(a.model, b.model));
  },
});

/** A member listing every value; refusesAll: it throws for the full 32-bit space, which no array can hold. */
const listing = (names, refusesAll, read) => ({
  names,
  weight: 1,
  run(t) {
    const size = t.model.size;
    if (size === TOP && refusesAll) {
      t.throws(() => t.bitmap[t.name](), Error);
    } else if (size <= LISTED) {
      t.same(read(t), t.model.values());
    }
  },
});

/** A set method of the language: other is a bitmap of the pool or a Set of values; result is a model or an answer. */
const setMethod = (name, weight, expect) => ({
  names: [name],
  weight,
  run(t) {
    let other = t.other();
    if (t.draw.chance(0.5)) {
      const list = t.draw.valueList();
      other = { bitmap: new Set(list), model: ModelSet.of(list) };
    }
    const expected = expect(t.model, other.model);
    const result = t.bitmap[name](other.bitmap);
    if (expected instanceof ModelSet) t.keep(result, expected);
    else t.same(result, expected);
  },
});

const members = [
  singleValue(['has', 'contains'], 3, null, (t, had) => had),
  singleValue(['add'], 4, setAlgebra.union, (t) => t.bitmap),
  singleValue(['tryAdd'], 2, setAlgebra.union, (t, had, valid) => valid && !had),
  singleValue(['remove'], 3, setAlgebra.difference, () => undefined),
  singleValue(['delete'], 2, setAlgebra.difference, (t, had) => had),
  {
    names: ['clear'],
    weight: 0.3,
    run(t) {
      t.same(t.bitmap.clear(), t.model.size !== 0);
      t.model.assign(new ModelSet());
    },
  },
  inPlace(['addMany', 'orInPlace'], setAlgebra.union),
  inPlace(['removeMany', 'andNotInPlace'], setAlgebra.difference),
  inPlace(['andInPlace'], setAlgebra.intersection),
  inPlace(['xorInPlace'], setAlgebra.symmetricDifference),
  {
    names: ['copyFrom'],
    weight: 1,
    run(t) {
      const values = t.values();
      t.same(t.bitmap.copyFrom(values.arg), undefined);
      t.model.assign(values.model.clone());
    },
  },
  {
    names: ['hasRange', 'containsRange'],
    weight: 2,
    run(t) {
      const [start, end] = t.draw.rangeArguments();
      const range = testedRange(start, end);
      const expected = range !== null && t.model.intersection(ModelSet.range(range[0], range[1])).size === range[1] - range[0];
      t.same(t.bitmap[t.name](start, end), expected);
    },
  },
  {
    names: ['rangeCardinality'],
    weight: 2,
    run(t) {
      const [start, end] = t.draw.rangeArguments();
      t.same(t.bitmap.rangeCardinality(start, end), t.model.intersection(clampedSet(start, end)).size);
    },
  },
  rangeChange(['flipRange'], setAlgebra.symmetricDifference),
  rangeChange(['addRange'], setAlgebra.union),
  rangeChange(['removeRange'], setAlgebra.difference),
  {
    names: ['minimum', 'maximum'],
    weight: 1,
    run(t) {
      t.same(t.bitmap[t.name](), t.model[t.name]);
    },
  },
  {
    names: ['rank'],
    weight: 2,
    run(t) {
      const value = t.draw.chance(0.9) ? t.draw.value() : t.draw.pick([-1, 1.5, '1', 4294967296]);
      t.same(t.bitmap.rank(value), typeof value === 'number' && Number.isInteger(value) && value >= 0 && value < TOP ? t.model.rank(value) : 0);
    },
  },
  {
    names: ['select'],
    weight: 2,
    run(t) {
      const rank = drawRank(t, t.model.size);
      const ok = typeof rank === 'number' && Number.isInteger(rank) && rank >= 0 && rank < TOP;
      t.same(t.bitmap.select(rank), ok ? t.model.select(rank) : undefined);
    },
  },
  listing(['toUint32Array'], true, (t) => Array.from(t.bitmap.toUint32Array())),
  listing(['toArray', 'toJSON'], true, (t) => t.bitmap[t.name]()),
  listing(['toSet'], false, (t) => [...t.bitmap.toSet()]),
  listing(['iterator'], false, (t) => [...t.bitmap]),
  listing(['values', 'keys'], false, (t) => Array.from(t.bitmap[t.name]())),
  listing(['RoaringBitmap32BufferedIterator'], false, (t) => {
    const buffer = new Uint32Array(1 + t.draw.below(5000));
    const iterator = new RoaringBitmap32BufferedIterator(t.bitmap, buffer);
    const out = [];
    for (let n = iterator.n; n !== 0; n = iterator.fill()) for (let i = 0; i < n; i++) out.push(buffer[i]);
    return out;
  }),
  {
    names: ['clone'],
    weight: 1,
    run(t) {
      t.keep(t.bitmap.clone(), t.model.clone());
    },
  },
  comparison(['isSubset'], (a, b) => a.difference(b).size === 0),
  comparison(['isStrictSubset'], (a, b) => a.difference(b).size === 0 && b.size > a.size),
  comparison(['isEqual'], (a, b) => a.symmetricDifference(b).size === 0),
  comparison(['intersects'], (a, b) => a.intersection(b).size !== 0),
  comparison(['andCardinality'], (a, b) => a.intersection(b).size),
  comparison(['orCardinality'], (a, b) => a.union(b).size),
  comparison(['andNotCardinality'], (a, b) => a.difference(b).size),
  comparison(['xorCardinality'], (a, b) => a.symmetricDifference(b).size),
  comparison(['jaccardIndex'], (a, b) => a.intersection(b).size / a.union(b).size),
  setMethod('union', 1, setAlgebra.union),
  setMethod('intersection', 1, setAlgebra.intersection),
  setMethod('difference', 1, setAlgebra.difference),
  setMethod('symmetricDifference', 1, setAlgebra.symmetricDifference),
  setMethod('isSubsetOf', 1, (a, b) => a.difference(b).size === 0),
  setMethod('isSupersetOf', 1, (a, b) => b.difference(a).size === 0),
  setMethod('isDisjointFrom', 1, (a, b) => a.intersection(b).size === 0),
  ...[
    ['nextValue', (m, x) => m.next(x)],
    ['previousValue', (m, x) => m.previous(x)],
    ['nextAbsentValue', (m, x) => m.nextAbsent(x)],
    ['previousAbsentValue', (m, x) => m.previousAbsent(x)],
  ].map(([name, expect]) => ({
    names: [name],
    weight: 1,
    run(t) {
      const x = t.draw.value();
      t.same(t.bitmap[name](x), expect(t.model, x));
    },
  })),
  {
    names: ['rangeUint32Array', 'values', 'keys', 'entries'],
    weight: 1,
    run(t) {
      const [start, end] = t.draw.chance(0.2) ? [0, TOP] : t.draw.range();
      const model = t.model.intersection(ModelSet.range(start, end));
      if (model.size > LISTED) return;
      const reverse = t.draw.chance(0.3);
      if (t.name === 'rangeUint32Array') {
        t.same(Array.from(t.bitmap.rangeUint32Array(start, end)), model.values());
      } else if (t.name === 'entries') {
        if (t.model.size <= LISTED) t.same(Array.from(t.bitmap.entries()), t.model.values().map((v) => [v, v]));
      } else {
        const expected = model.values();
        t.same(Array.from(t.bitmap[t.name]({ start, end, reverse })), reverse ? expected.reverse() : expected);
      }
    },
  },
  {
    names: ['sliceByRank'],
    weight: 1,
    run(t) {
      const size = t.model.size;
      const first = t.draw.chance(0.2) ? Math.max(0, size - t.draw.below(5)) : t.draw.below(Math.min(size, TOP - 1) + 1);
      const last = Math.min(TOP, first + t.draw.pick([0, 1, 2, 100, 4096, 70000]));
      if (last - first > LISTED) return;
      const expected = [];
      for (let r = first; r < Math.min(last, size); r++) expected.push(t.model.select(r));
      t.same(Array.from(t.bitmap.sliceByRank(first, last)), expected);
    },
  },
  {
    names: ['forEach'],
    weight: 0.5,
    run(t) {
      if (t.model.size > LISTED) return;
      const seen = [];
      const self = {};
      t.same(t.bitmap.forEach(function (value, again, bitmap) {
        if (value !== again || bitmap !== t.bitmap || this !== self) throw new Error('forEach arguments');
        seen.push(value);
      }, self), undefined);
      t.same(seen, t.model.values());
    },
  },
  {
    names: ['serializeInto', 'static serializedSizeOf'],
    weight: 1,
    run(t) {
      const portable = t.draw.chance(0.5);
      const length = t.bitmap.getSerializationSizeInBytes(portable);
      if (length > 1 << 20) return;
      const offset = t.draw.below(9);
      const target = Buffer.alloc(offset + length + t.draw.below(9), 0xa5);
      t.same(t.bitmap.serializeInto(target.subarray(offset), portable), length);
      const image = target.subarray(offset, offset + length);
      t.same(image.equals(t.bitmap.serialize(portable)), true);
      t.same(RoaringBitmap32.serializedSizeOf(target.subarray(offset), portable), length);
      if (length > 0) t.throws(() => t.bitmap.serializeInto(Buffer.alloc(length - 1), portable), RangeError);
    },
  },
  {
    names: ['static view', 'static openFile'],
    weight: 0.5,
    run(t) {
      // A frozen view reads as the bitmap it was written from, and refuses to change.
      const bytes = t.bitmap.serialize(true);
      if (bytes.length > 1 << 20) return;
      let view;
      if (t.name === 'static view') {
        const offset = t.draw.below(9);
        const target = Buffer.alloc(offset + bytes.length);
        bytes.copy(target, offset);
        view = RoaringBitmap32.view(target.subarray(offset));
      } else {
        const file = path.join(scratch(), `images-${process.pid}.bin`);
        fs.writeFileSync(file, Buffer.concat([Buffer.from([0x3a, 0x30, 0, 0, 0, 0, 0, 0]), bytes]));
        const images = RoaringBitmap32.openFile(file);
        t.same(images.length, 2);
        t.same(images.view(0).size, 0);
        view = images.view(1);
      }
      t.same(view.isFrozen, true);
      t.same(view.size, t.model.size);
      t.same(view.isEqual(t.bitmap), true);
      t.same(view.andCardinality(t.bitmap), t.model.size);
      t.throws(() => view.add(0), TypeError);
    },
  },
  {
    names: ['toString'],
    weight: 0.5,
    run(t) {
      t.same(t.bitmap.toString(), `RoaringBitmap32:${t.model.size}`);
    },
  },
  {
    names: ['contentToString'],
    weight: 1,
    run(t) {
      const limit = t.draw.pick([0, 1, 2, 3, 5, 8, 13, 40, 100, undefined, -1, NaN, Infinity, 2 + t.draw.below(300)]);
      if (!Number.isFinite(limit) && t.model.size > LISTED) return;
      t.same(limit === undefined ? t.bitmap.contentToString() : t.bitmap.contentToString(limit), contentText(t.model, limit));
    },
  },
  {
    names: ['statistics'],
    weight: 1,
    run(t) {
      t.statistics(t.bitmap, t.model);
    },
  },
  {
    names: ['runOptimize'],
    weight: 1,
    run(t) {
      const result = t.bitmap.runOptimize();
      t.same(result, t.bitmap.statistics().runContainers > 0);
    },
  },
  {
    names: ['removeRunCompression'],
    weight: 1,
    run(t) {
      // All-bitset forms of a huge bitmap are large: built only now and then.
      if (t.model.containers > 4096 && !t.draw.chance(0.05)) return;
      const had = t.bitmap.statistics().runContainers > 0;
      t.same(t.bitmap.removeRunCompression(), had);
      t.same(t.bitmap.statistics().runContainers, 0);
    },
  },
  {
    names: ['shrinkToFit'],
    weight: 0.5,
    run(t) {
      const saved = t.bitmap.shrinkToFit();
      t.same(Number.isInteger(saved) && saved >= 0, true);
    },
  },
  {
    names: ['getSerializationSizeInBytes', 'serialize', 'deserialize', 'static deserialize'],
    weight: 2,
    run(t) {
      // The runner round-trips every bitmap a step touched; here one bitmap's bytes replace another's content.
      const source = t.other();
      const portable = t.draw.chance(0.5);
      const bytes = source.bitmap.serialize(portable);
      t.same(bytes.length, source.bitmap.getSerializationSizeInBytes(portable));
      if (t.name === 'static deserialize') {
        t.keep(RoaringBitmap32.deserialize(bytes, portable), source.model.clone());
      } else {
        t.same(t.bitmap.deserialize(bytes, portable), t.bitmap);
        t.model.assign(source.model.clone());
      }
    },
  },
  {
    names: ['constructor', 'static from'],
    weight: 1,
    run(t) {
      const values = t.values();
      const roll = t.draw.below(3);
      // eslint-disable-next-line new-cap
      const made = roll === 0 ? new RoaringBitmap32(values.arg) : roll === 1 ? RoaringBitmap32.from(values.arg) : RoaringBitmap32(values.arg);
      t.keep(made, values.model.clone());
    },
  },
  {
    names: ['static fromRange'],
    weight: 1,
    run(t) {
      const [start, end] = t.draw.rangeArguments();
      const range = clampedRange(start, end);
      const length = range === null ? 0 : range[1] - range[0];
      const step = t.draw.chance(0.5) ? undefined : t.draw.pick([0, 1, 2, 3, 7, 64, 65536, 65537, NaN, -2]);
      const stride = typeof step === 'number' && Number.isInteger(step) && step > 0 ? step : 1;
      if (stride > 1 && length / stride > 20000) return;
      let model = clampedSet(start, end);
      if (stride > 1 && range !== null) {
        const list = [];
        for (let v = range[0]; v < range[1]; v += stride) list.push(v);
        model = ModelSet.of(list);
      }
      t.keep(step === undefined ? RoaringBitmap32.fromRange(start, end) : RoaringBitmap32.fromRange(start, end, step), model);
    },
  },
  binaryStatic('and', setAlgebra.intersection),
  binaryStatic('or', setAlgebra.union),
  binaryStatic('xor', setAlgebra.symmetricDifference),
  binaryStatic('andNot', setAlgebra.difference),
  ...['orMany', 'xorMany', 'andMany'].map((name) => ({
    names: [`static ${name}`],
    weight: 1,
    run(t) {
      const inputs = Array.from({ length: t.draw.below(5) }, () => t.other());
      const fold = {
        orMany: (acc, input) => acc.union(input.model),
        xorMany: (acc, input) => acc.symmetricDifference(input.model),
        andMany: (acc, input, k) => (k === 0 ? input.model.clone() : acc.intersection(input.model)),
      }[name];
      const model = inputs.reduce(fold, new ModelSet());
      const bitmaps = inputs.map((input) => input.bitmap);
      t.keep(t.draw.chance(0.5) ? RoaringBitmap32[name](bitmaps) : RoaringBitmap32[name](...bitmaps), model);
    },
  })),
  {
    names: ['static swap'],
    weight: 1,
    run(t) {
      const other = t.other();
      t.same(RoaringBitmap32.swap(t.bitmap, other.bitmap), undefined);
      const kept = other.model.bounds;
      other.model.bounds = t.model.bounds;
      t.model.bounds = kept;
      t.holds(other.bitmap, other.model);
    },
  },
  {
    names: ['static deserializeAsync', 'static deserializeParallelAsync'],
    weight: 0.3,
    async run(t) {
      const portable = t.draw.chance(0.5);
      if (t.name === 'static deserializeAsync') {
        const source = t.other();
        t.keep(await RoaringBitmap32.deserializeAsync(source.bitmap.serialize(portable), portable), source.model.clone());
        return;
      }
      const sources = Array.from({ length: 1 + t.draw.below(4) }, () => t.other());
      const decoded = await RoaringBitmap32.deserializeParallelAsync(sources.map((s) => s.bitmap.serialize(portable)), portable);
      t.same(decoded.length, sources.length);
      decoded.forEach((bitmap, i) => t.keep(bitmap, sources[i].model.clone()));
    },
  },
  // The set algebra on the thread pool: the answer is the inputs' as they were at the call, while one of them (maybe
  // the turn's own bitmap, maybe given twice) changes before the job ends.
  ...[
    ['andAsync', 2, 'intersection'],
    ['orAsync', 2, 'union'],
    ['xorAsync', 2, 'symmetricDifference'],
    ['andNotAsync', 2, 'difference'],
    ['andManyAsync', -1, 'intersection'],
    ['orManyAsync', -1, 'union'],
    ['xorManyAsync', -1, 'symmetricDifference'],
    ['andCardinalityAsync', 2, 'intersection', true],
    ['orCardinalityAsync', 2, 'union', true],
    ['andManyCardinalityAsync', -1, 'intersection', true],
    ['orManyCardinalityAsync', -1, 'union', true],
  ].map(([name, arity, operation, counts]) => ({
    names: [`static ${name}`],
    weight: 0.3,
    async run(t) {
      const inputs = arity === 2 ? [t.other(), t.other()] : Array.from({ length: t.draw.below(5) }, () => t.other());
      const model = inputs.length === 0 ? new ModelSet() : inputs.slice(1).reduce((acc, input) => acc[operation](input.model), inputs[0].model.clone());
      const bitmaps = inputs.map((input) => input.bitmap);
      let job;
      if (arity === 2) job = RoaringBitmap32[name](bitmaps[0], bitmaps[1]);
      else job = RoaringBitmap32[name](t.draw.chance(0.5) ? bitmaps : (function* each() { yield* bitmaps; })());
      if (inputs.length !== 0 && t.draw.chance(0.5)) {
        const changed = t.draw.pick(inputs);
        const value = t.draw.below(TOP);
        changed.bitmap.add(value);
        changed.model.assign(changed.model.union(ModelSet.of([value])));
      }
      const result = await job;
      if (counts) t.same(result, model.size);
      else t.keep(result, model);
    },
  })),
  {
    names: ['static fromArrayAsync'],
    weight: 0.3,
    async run(t) {
      const values = t.values({ bitmap: false });
      t.keep(await RoaringBitmap32.fromArrayAsync(values.arg), values.model.clone());
    },
  },
];

members.push(singleValueRun(members));

module.exports = { members, LISTED };
