'use strict';
// nextValue, previousValue, nextAbsentValue, previousAbsentValue, rangeUint32Array and sliceByRank over bitmaps of
// every container kind, checked against the same question asked of a plain sorted array.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { MAX, navigationFixtures, pointsFor, expected } = require('./helpers/fixtures.js');

const fixtures = navigationFixtures();

describe('value queries', () => {
  for (const method of ['nextValue', 'previousValue', 'nextAbsentValue', 'previousAbsentValue']) {
    for (const { name, bitmap, values } of fixtures) {
      it(`${method} over ${name}`, () => {
        for (const x of pointsFor(values)) {
          assert.equal(bitmap[method](x), expected[method](values, x), `${method}(${x})`);
        }
      });
    }
  }

  it('finds no absent value beyond a full space, and crosses runs of full containers', () => {
    const full = RoaringBitmap32.fromRange(0, 4294967296);
    for (const x of [0, 65535, 65536, 123456789, MAX]) {
      assert.equal(full.nextAbsentValue(x), undefined);
      assert.equal(full.previousAbsentValue(x), undefined);
      assert.equal(full.nextValue(x), x);
      assert.equal(full.previousValue(x), x);
    }
    full.remove(3000000000);
    assert.equal(full.nextAbsentValue(0), 3000000000);
    assert.equal(full.previousAbsentValue(MAX), 3000000000);
  });

  it('answers the same for shared (copy-on-write) containers', () => {
    const { bitmap, values } = fixtures.find((f) => f.name === 'mixed kinds');
    const copy = bitmap.clone();
    for (const x of pointsFor(values)) {
      assert.equal(copy.nextValue(x), expected.nextValue(values, x));
      assert.equal(copy.previousAbsentValue(x), expected.previousAbsentValue(values, x));
    }
  });
});

describe('rangeUint32Array', () => {
  for (const { name, bitmap, values } of fixtures) {
    it(`over ${name}: ranges before, after, around and inside the content`, () => {
      const points = pointsFor(values).filter((_, i, all) => i % 3 === 0 || i === all.length - 1);
      points.push(4294967296);
      for (const start of points) {
        for (const end of points) {
          if (end < start) continue;
          const got = bitmap.rangeUint32Array(start, end);
          assert.ok(got instanceof Uint32Array);
          assert.deepEqual(got, expected.range(values, start, end), `[${start}, ${end})`);
        }
      }
    });
  }

  it('defaults to the whole space and gives a new array each time', () => {
    const bitmap = new RoaringBitmap32([1, 2, MAX]);
    assert.deepEqual(bitmap.rangeUint32Array(), Uint32Array.of(1, 2, MAX));
    assert.deepEqual(bitmap.rangeUint32Array(2), Uint32Array.of(2, MAX));
    assert.deepEqual(bitmap.rangeUint32Array(undefined, 2), Uint32Array.of(1));
    assert.notEqual(bitmap.rangeUint32Array(), bitmap.rangeUint32Array());
    assert.deepEqual(bitmap.rangeUint32Array(5, 5), new Uint32Array(0));
  });
});

describe('sliceByRank', () => {
  for (const { name, bitmap, values } of fixtures) {
    it(`over ${name}`, () => {
      const n = values.length;
      const ranks = [...new Set([0, 1, 2, 100, 4095, 4096, 65535, 65536, n >> 1, n - 101, n - 1, n, n + 1, 4294967296])]
        .filter((r) => r >= 0)
        .sort((a, b) => a - b);
      for (const start of ranks) {
        for (const end of ranks) {
          if (end < start) continue;
          assert.deepEqual(bitmap.sliceByRank(start, end), values.slice(start, end), `[${start}, ${end})`);
        }
      }
      assert.deepEqual(bitmap.sliceByRank(), values);
      assert.deepEqual(bitmap.sliceByRank(n >> 1), values.slice(n >> 1));
    });
  }

  it('follows changes to the bitmap', () => {
    const bitmap = new RoaringBitmap32([10, 20, 30]);
    assert.deepEqual(bitmap.sliceByRank(1, 2), Uint32Array.of(20));
    bitmap.add(15);
    assert.deepEqual(bitmap.sliceByRank(1, 2), Uint32Array.of(15));
    bitmap.deserialize(new RoaringBitmap32([7, 8]).serialize(true), true);
    assert.deepEqual(bitmap.sliceByRank(1, 2), Uint32Array.of(8));
    RoaringBitmap32.swap(bitmap, new RoaringBitmap32([1, 2, 3]));
    assert.deepEqual(bitmap.sliceByRank(1, 2), Uint32Array.of(2));
  });
});

describe('argument errors', () => {
  const valueCases = [
    [[], TypeError, 'x must be a number'],
    [['1'], TypeError, 'x must be a number'],
    [[1n], TypeError, 'x must be a number'],
    [[null], TypeError, 'x must be a number'],
    [[-1], RangeError, 'x must be an integer from 0 to 4294967295'],
    [[1.5], RangeError, 'x must be an integer from 0 to 4294967295'],
    [[NaN], RangeError, 'x must be an integer from 0 to 4294967295'],
    [[4294967296], RangeError, 'x must be an integer from 0 to 4294967295'],
    [[Infinity], RangeError, 'x must be an integer from 0 to 4294967295'],
  ];
  for (const method of ['nextValue', 'previousValue', 'nextAbsentValue', 'previousAbsentValue']) {
    it(`${method} names itself and the fault`, () => {
      const bitmap = new RoaringBitmap32([1]);
      for (const [args, type, text] of valueCases) {
        assert.throws(() => bitmap[method](...args), { name: type.name, message: `RoaringBitmap32.prototype.${method}: ${text}` });
      }
    });
  }

  const boundCases = (a, b) => [
    [['1', 2], TypeError, `${a} and ${b} must be numbers or undefined`],
    [[0, null], TypeError, `${a} and ${b} must be numbers or undefined`],
    [[-1, 2], RangeError, `${a} and ${b} must be integers from 0 to 4294967296`],
    [[0, 4294967297], RangeError, `${a} and ${b} must be integers from 0 to 4294967296`],
    [[0.5, 2], RangeError, `${a} and ${b} must be integers from 0 to 4294967296`],
    [[NaN, 2], RangeError, `${a} and ${b} must be integers from 0 to 4294967296`],
    [[3, 2], RangeError, `${a} must not be greater than ${b}`],
  ];
  for (const [method, a, b] of [['rangeUint32Array', 'start', 'end'], ['sliceByRank', 'startRank', 'endRank']]) {
    it(`${method} names itself and the fault`, () => {
      const bitmap = new RoaringBitmap32([1, 2, 3]);
      for (const [args, type, text] of boundCases(a, b)) {
        assert.throws(() => bitmap[method](...args), { name: type.name, message: `RoaringBitmap32.prototype.${method}: ${text}` });
      }
    });
  }

  it('refuses a receiver that is not a bitmap', () => {
    for (const method of ['nextValue', 'previousAbsentValue', 'rangeUint32Array', 'sliceByRank']) {
      assert.throws(() => RoaringBitmap32.prototype[method].call({}, 0), TypeError);
    }
  });

  it('refuses a replaced Uint32Array constructor that changes the bitmap or returns too little', (t) => {
    const bitmap32 = require('..');
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    t.after(() => bitmap32._initTypes(globalThis));
    const substitute = (make) => Object.assign(make, { from: Uint32Array.from });
    bitmap32._initTypes({ Uint32Array: substitute(function (n) { bitmap.add(100); return new Uint32Array(n); }), Buffer, Array, Set });
    assert.throws(() => bitmap.rangeUint32Array(0, 10), {
      name: 'Error', message: 'RoaringBitmap32: the bitmap changed while its result was allocated',
    });
    bitmap32._initTypes({ Uint32Array: substitute(function () { return new Uint32Array(1); }), Buffer, Array, Set });
    assert.throws(() => bitmap.sliceByRank(0, 3), { name: 'Error', message: 'RoaringBitmap32.prototype.sliceByRank: failed to allocate memory' });
    bitmap32._initTypes(globalThis);
    assert.deepEqual(bitmap.rangeUint32Array(), Uint32Array.of(1, 2, 3, 100));
  });
});
