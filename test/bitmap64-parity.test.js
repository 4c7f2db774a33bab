'use strict';
// RoaringBitmap64's members that RoaringBitmap32 has too, over the shared fixtures (values at 0, 2^32 - 1, 2^32,
// 2^53, 2^63 and 2^64 - 1, inline buckets of one and two values, full buckets, the empty set), each answer checked
// against a model of sorted bigints.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');
const { TOP, MAX, edges, sorted, fixtures, Model } = require('./helpers/bigint-model.js');

const cases = fixtures().map(([name, values]) => [name, values, new RoaringBitmap64(values), new Model(values)]);
const points = sorted([...edges, ...edges.filter((v) => v > 0n).map((v) => v - 1n), ...edges.filter((v) => v < MAX).map((v) => v + 1n), 2n ** 32n + 7n]);

describe('RoaringBitmap64 equality, JSON and tags', () => {
  it('deep equality compares the values, and a failing assertion shows them', () => {
    assert.equal(util.isDeepStrictEqual(new RoaringBitmap64([1n]), new RoaringBitmap64([2n])), false);
    assert.equal(util.isDeepStrictEqual(new RoaringBitmap64([1n, MAX]), new RoaringBitmap64([MAX, 1n])), true);
    assert.throws(() => assert.deepStrictEqual(new RoaringBitmap64([1n]), new RoaringBitmap64([2n])), (error) => /1n/.test(error.message) && /2n/.test(error.message));
    for (const [name, values, bitmap] of cases) {
      const other = new RoaringBitmap64(values);
      other.runOptimize();
      assert.deepStrictEqual(bitmap, other, name);
      if (values.length !== 0) assert.notDeepStrictEqual(bitmap, new RoaringBitmap64(values.slice(1)), name);
    }
  });

  it('toJSON gives decimal strings that read back through BigInt', () => {
    for (const [name, values, bitmap] of cases) {
      const text = JSON.stringify(bitmap);
      assert.deepEqual(JSON.parse(text), values.map(String), name);
      assert.deepStrictEqual(new RoaringBitmap64(JSON.parse(text).map(BigInt)), bitmap, name);
    }
  });

  it('both classes carry their name as Symbol.toStringTag', () => {
    assert.equal(Object.prototype.toString.call(new RoaringBitmap64()), '[object RoaringBitmap64]');
    assert.equal(Object.prototype.toString.call(new RoaringBitmap32()), '[object RoaringBitmap32]');
  });
});

describe('RoaringBitmap64 walks', () => {
  const ranges = [[undefined, undefined], [0n, TOP], [1n, 2n ** 32n + 1n], [2n ** 32n, 2n ** 32n], [2n ** 53n, TOP], [5, 9007199254740991], [MAX, TOP]];
  it('values and keys over { start, end, reverse }, entries and forEach, as the model', () => {
    for (const [name, values, bitmap, model] of cases) {
      assert.deepEqual([...bitmap], values, name);
      assert.deepEqual([...bitmap.entries()], values.map((v) => [v, v]), name);
      const seen = [];
      const context = {};
      bitmap.forEach(function (value, key, set) {
        assert.equal(this, context);
        assert.equal(set, bitmap);
        seen.push([value, key]);
      }, context);
      assert.deepEqual(seen, values.map((v) => [v, v]), name);
      for (const [start, end] of ranges) {
        const expected = model.range(start === undefined ? 0n : BigInt(start), end === undefined ? TOP : BigInt(end));
        for (const method of ['values', 'keys']) {
          assert.deepEqual([...bitmap[method]({ start, end })], expected, `${name} ${method} ${start} ${end}`);
          assert.deepEqual([...bitmap[method]({ start, end, reverse: true })], expected.slice().reverse(), `${name} reverse ${start} ${end}`);
        }
      }
    }
  });

  it('walks in batches, detects changes, and inherits %IteratorPrototype%', () => {
    const bitmap = new RoaringBitmap64();
    bitmap.addRange(2n ** 63n, 2n ** 63n + 10000n);
    const IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));
    for (const walk of [bitmap.values(), bitmap.values({ reverse: true }), bitmap.entries()]) {
      assert.equal(Object.getPrototypeOf(Object.getPrototypeOf(walk)), IteratorPrototype);
      assert.equal(Object.prototype.toString.call(walk), '[object RoaringBitmap64 Iterator]');
    }
    let count = 0;
    for (const value of bitmap.values({ start: 2n ** 63n + 10n, reverse: true })) {
      assert.equal(value, 2n ** 63n + 9999n - BigInt(count));
      count++;
    }
    assert.equal(count, 9990);
    const walk = bitmap.values({ start: 2n ** 63n });
    walk.next();
    bitmap.add(1n);
    assert.throws(() => { for (;;) if (walk.next().done) break; }, { message: 'RoaringBitmap64 iterator - bitmap changed while iterating' });
    assert.throws(() => bitmap.forEach((v) => { if (v === 2n ** 63n + 5000n) bitmap.add(2n); }), { message: 'RoaringBitmap64 iterator - bitmap changed while iterating' });
  });

  it('refuses bad walk options and callbacks by name', () => {
    const bitmap = new RoaringBitmap64([1n]);
    assert.throws(() => bitmap.values(null), { name: 'TypeError', message: 'RoaringBitmap64.prototype.values: options must be an object or undefined' });
    assert.throws(() => bitmap.keys({ start: '1' }), { name: 'TypeError', message: /^RoaringBitmap64\.prototype\.keys: / });
    for (const bound of [-1n, TOP + 1n, 1.5, -1]) assert.throws(() => bitmap.values({ start: bound }), RangeError, String(bound));
    assert.throws(() => bitmap.values({ start: 2n, end: 1n }), { name: 'RangeError', message: 'RoaringBitmap64.prototype.values: start must not be greater than end' });
    assert.throws(() => bitmap.forEach(1), { name: 'TypeError', message: 'RoaringBitmap64.prototype.forEach: callback must be a function' });
  });
});

describe('RoaringBitmap64 navigation and extraction', () => {
  it('nextAbsentValue and previousAbsentValue, as the model', () => {
    for (const [name, , bitmap, model] of cases) {
      for (const point of points) {
        assert.equal(bitmap.nextAbsentValue(point), model.nextAbsent(point), `${name} next ${point}`);
        assert.equal(bitmap.previousAbsentValue(point), model.previousAbsent(point), `${name} previous ${point}`);
      }
    }
    const whole = new RoaringBitmap64();
    whole.addRange(MAX - 70000n, TOP);
    whole.addRange(0n, 70000n);
    assert.equal(whole.nextAbsentValue(MAX - 5n), undefined);
    assert.equal(whole.previousAbsentValue(5n), undefined);
    assert.equal(whole.nextAbsentValue(5n), 70000n);
    assert.equal(whole.previousAbsentValue(MAX), MAX - 70001n);
  });

  it('rangeBigUint64Array and sliceByRank, as the model', () => {
    for (const [name, values, bitmap, model] of cases) {
      assert.deepEqual([...bitmap.rangeBigUint64Array()], values, name);
      for (const start of points) {
        for (const end of [start, start + 1n, 2n ** 32n, 2n ** 53n + 1n, TOP]) {
          assert.deepEqual([...bitmap.rangeBigUint64Array(start, end)], model.range(start, end), `${name} range ${start} ${end}`);
        }
      }
      for (const [from, to] of [[0, values.length], [1, 3], [Math.max(0, values.length - 1), values.length + 5], [5, 2], [0n, TOP]]) {
        const slice = bitmap.sliceByRank(from, to);
        assert.ok(slice instanceof BigUint64Array);
        assert.deepEqual([...slice], values.slice(Number(from), Number(to > TOP - 1n ? values.length : to)), `${name} ranks ${from} ${to}`);
      }
      assert.deepEqual([...bitmap.sliceByRank()], values, name);
    }
    assert.throws(() => new RoaringBitmap64().sliceByRank(-1), RangeError);
    assert.throws(() => new RoaringBitmap64().rangeBigUint64Array('0'), TypeError);
  });

  it('flipRange, as the model', () => {
    for (const [name, values, , model] of cases) {
      for (const [start, end] of [[0n, 10n], [2n ** 32n - 2n, 2n ** 32n + 3n], [MAX - 3n, TOP], [5n, 5n]]) {
        const bitmap = new RoaringBitmap64(values);
        assert.equal(bitmap.flipRange(start, end), undefined);
        assert.deepEqual([...bitmap], model.flip(start, end).values, `${name} flip ${start} ${end}`);
      }
    }
    assert.throws(() => new RoaringBitmap64().flipRange(0n, TOP), { name: 'RangeError', message: /^RoaringBitmap64::flipRange - / });
  });
});

describe('RoaringBitmap64 Set methods', () => {
  const others = (values) => [
    ['a bitmap', new RoaringBitmap64(values)],
    ['a Set of bigints', new Set(values)],
    ['a set-like', { size: values.length, has: (v) => values.includes(v), keys: () => values[Symbol.iterator]() }],
  ];
  const model = {
    union: (a, b) => sorted([...a, ...b]),
    intersection: (a, b) => a.filter((v) => b.includes(v)),
    difference: (a, b) => a.filter((v) => !b.includes(v)),
    symmetricDifference: (a, b) => sorted([...a.filter((v) => !b.includes(v)), ...b.filter((v) => !a.includes(v))]),
    isSubsetOf: (a, b) => a.every((v) => b.includes(v)),
    isSupersetOf: (a, b) => b.every((v) => a.includes(v)),
    isDisjointFrom: (a, b) => !a.some((v) => b.includes(v)),
  };
  it('answer as Set.prototype does, for bitmaps, Sets and set-likes', () => {
    for (const [name, values, bitmap] of cases) {
      for (const [otherName, otherValues] of cases) {
        for (const [kind, other] of others(otherValues)) {
          for (const [method, expected] of Object.entries(model)) {
            const answer = bitmap[method](other);
            const want = expected(values, otherValues);
            if (typeof want === 'boolean') assert.equal(answer, want, `${name} ${method} ${otherName} as ${kind}`);
            else assert.deepEqual([...answer], want, `${name} ${method} ${otherName} as ${kind}`);
          }
        }
      }
    }
  });

  it('treat values no bitmap holds as absent, and refuse them where the result would hold them', () => {
    const bitmap = new RoaringBitmap64([1n, 2n]);
    const odd = new Set([1, -1n, TOP, 'x', 2n]);
    assert.deepEqual([...bitmap.intersection(odd)], [2n]);
    assert.deepEqual([...bitmap.difference(odd)], [1n]);
    assert.equal(bitmap.isSupersetOf(new Set([1n, 1])), false);
    assert.throws(() => bitmap.union(new Set([1])), { name: 'TypeError', message: 'RoaringBitmap64::union - the set-like holds 1, which is not a bigint from 0 to 2^64 - 1' });
    assert.throws(() => bitmap.symmetricDifference(new Set([TOP])), { name: 'RangeError', message: /^RoaringBitmap64::symmetricDifference - the set-like holds 18446744073709551616n/ });
    assert.throws(() => bitmap.union([1n]), { name: 'TypeError', message: /^RoaringBitmap64::union - / });
  });
});

describe('RoaringBitmap64 statics over many inputs and ranges', () => {
  it('andMany, orMany and xorMany, as the model, given as arguments or one array', () => {
    const inputs = cases.map(([, , bitmap]) => bitmap);
    const lists = cases.map(([, values]) => values);
    const all = lists.flat();
    const counts = new Map();
    for (const v of all) counts.set(v, (counts.get(v) ?? 0) + 1);
    assert.deepEqual([...RoaringBitmap64.orMany(inputs)], sorted(all));
    assert.deepEqual([...RoaringBitmap64.xorMany(...inputs)], sorted(all.filter((v) => counts.get(v) % 2 === 1)));
    const nonEmpty = inputs.slice(1, 3);
    assert.deepEqual([...RoaringBitmap64.andMany(nonEmpty)], lists[1].filter((v) => lists[2].includes(v)));
    assert.deepEqual([...RoaringBitmap64.andMany(...inputs)], []);
    assert.deepEqual([...RoaringBitmap64.andMany()], []);
    assert.deepEqual([...RoaringBitmap64.andMany(inputs[1])], lists[1]);
    assert.throws(() => RoaringBitmap64.andMany(inputs[1], 1), { name: 'TypeError', message: 'RoaringBitmap64::andMany - arguments must be RoaringBitmap64 instances' });
  });

  it('fromRange with and without a step', () => {
    assert.deepEqual([...RoaringBitmap64.fromRange(0n, 10n, 3n)], [0n, 3n, 6n, 9n]);
    assert.deepEqual([...RoaringBitmap64.fromRange(MAX - 5n, TOP, 2)], [MAX - 5n, MAX - 3n, MAX - 1n]);
    assert.deepEqual([...RoaringBitmap64.fromRange(2n ** 32n - 2n, 2n ** 32n + 2n)], [2n ** 32n - 2n, 2n ** 32n - 1n, 2n ** 32n, 2n ** 32n + 1n]);
    assert.equal(RoaringBitmap64.fromRange(5n, 5n).size, 0);
    assert.throws(() => RoaringBitmap64.fromRange(0n, 10n, 0), RangeError);
    assert.throws(() => RoaringBitmap64.fromRange(0n, 10n, '1'), TypeError);
    assert.throws(() => RoaringBitmap64.fromRange(0n, TOP, 2n), { name: 'RangeError', message: /^RoaringBitmap64::fromRange - / });
  });

  it('statistics counts buckets, containers and values', () => {
    for (const [name, values, bitmap] of cases) {
      const s = bitmap.statistics();
      assert.equal(s.size, values.length, name);
      assert.equal(s.valuesInArrayContainers + s.valuesInRunContainers + s.valuesInBitsetContainers, values.length, name);
      assert.equal(s.buckets, new Set(values.map((v) => v >> 32n)).size, name);
      assert.equal(s.serializedBytes, bitmap.getSerializationSizeInBytes(), name);
      assert.equal(s.minValue, values[0], name);
      assert.equal(s.maxValue, values.at(-1), name);
    }
  });
});
