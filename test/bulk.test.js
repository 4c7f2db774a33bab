'use strict';
// Bulk input and in-place algebra: accepted argument kinds, results, errors, the receiver given as its own argument,
// and when the version counter moves.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { RoaringBitmap32 } = require('..');
const { watch } = require('./helpers/watch.js');

const manyValuesExpected = 'Uint32Array, RoaringBitmap32 or Iterable<number> expected';
const copyFromExpected = 'RoaringBitmap32::copyFrom expects a RoaringBitmap32, an Uint32Array or an Iterable';

const values = (bitmap) => Array.from(bitmap.toUint32Array());

/** An iterable whose iteration throws, every time or only on the first attempt. */
function throwingIterable(error, onlyOnce = false, valuesAfter = []) {
  let attempts = 0;
  return {
    [Symbol.iterator]() {
      attempts++;
      if (!onlyOnce || attempts === 1) throw error;
      return valuesAfter[Symbol.iterator]();
    },
  };
}

describe('addMany and orInPlace', () => {
  test('are distinct functions', () => {
    assert.notEqual(RoaringBitmap32.prototype.addMany, RoaringBitmap32.prototype.orInPlace);
  });

  for (const method of ['addMany', 'orInPlace']) {
    test(`${method} converts every accepted kind of argument`, () => {
      const outer = new Uint32Array([100, 5, 6, 200]);
      const cases = [
        ['an array, element by element as ToUint32', [1.9, -1, '7'], [1, 7, 4294967295]],
        ['a Uint32Array', new Uint32Array([3, 1, 3]), [1, 3]],
        ['an Int32Array by bit pattern', new Int32Array([-1, 2]), [2, 4294967295]],
        ['a Float64Array through Uint32Array.from', new Float64Array([2.5]), [2]],
        ['a Uint8Array', new Uint8Array([255, 1]), [1, 255]],
        ['a Set', new Set([3, 4]), [3, 4]],
        ['a generator', (function* () { yield 9; yield 8; })(), [8, 9]],
        ['an array-like', { length: 2, 0: 11, 1: 10 }, [10, 11]],
        ['an empty plain object', {}, []],
        ['a view into part of a larger buffer', new Uint32Array(outer.buffer, 4, 2), [5, 6]],
        ['another bitmap', new RoaringBitmap32([4, 2]), [2, 4]],
        ['undefined', undefined, []],
        ['null', null, []],
      ];
      for (const [name, argument, expected] of cases) {
        const bitmap = new RoaringBitmap32();
        assert.equal(bitmap[method](argument), bitmap, name);
        assert.deepEqual(values(bitmap), expected, name);
      }
    });

    test(`${method} unites with what the bitmap holds, also from another bitmap`, () => {
      const bitmap = new RoaringBitmap32([1, 70000]);
      bitmap[method](new RoaringBitmap32([2, 70000, 4294967295]))[method]([3]);
      assert.deepEqual(values(bitmap), [1, 2, 3, 70000, 4294967295]);
    });

    test(`${method} throws its TypeError without an argument or for a primitive`, () => {
      const bitmap = new RoaringBitmap32([1]);
      for (const argument of [5, '12', true, Symbol('s'), 5n]) {
        assert.throws(() => bitmap[method](argument), { name: 'TypeError', message: manyValuesExpected }, String(argument));
      }
      assert.throws(() => bitmap[method](), { name: 'TypeError', message: manyValuesExpected });
      assert.deepEqual(values(bitmap), [1]);
    });

    test(`${method} replaces the error of a failing iterable with its own TypeError`, () => {
      const bitmap = new RoaringBitmap32([1]);
      assert.throws(() => bitmap[method](throwingIterable(new RangeError('inner'))), {
        name: 'TypeError',
        message: manyValuesExpected,
      });
      assert.deepEqual(values(bitmap), [1]);
    });
  }

  test('a bitmap given itself keeps its content', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    assert.equal(bitmap.addMany(bitmap), bitmap);
    assert.equal(bitmap.orInPlace(bitmap), bitmap);
    assert.deepEqual(values(bitmap), [1, 2, 3]);
  });

  test('an empty bitmap filled from another bitmap takes an independent copy', () => {
    const source = new RoaringBitmap32([1, 2, 100000]);
    const copy = new RoaringBitmap32().addMany(source);
    source.add(5);
    copy.remove(1);
    assert.deepEqual(values(source), [1, 2, 5, 100000]);
    assert.deepEqual(values(copy), [2, 100000]);
  });

  test('a detached Uint32Array adds nothing', () => {
    const array = new Uint32Array([1, 2, 3]);
    structuredClone(array.buffer, { transfer: [array.buffer] });
    const bitmap = new RoaringBitmap32([7]).addMany(array);
    assert.deepEqual(values(bitmap), [7]);
  });
});

describe('removeMany and andNotInPlace', () => {
  test('are distinct functions', () => {
    assert.notEqual(RoaringBitmap32.prototype.removeMany, RoaringBitmap32.prototype.andNotInPlace);
  });

  for (const method of ['removeMany', 'andNotInPlace']) {
    test(`${method} removes the values of every accepted kind of argument`, () => {
      const cases = [
        ['a Uint32Array', new Uint32Array([1, 4294967295]), [2, 3, 12]],
        ['an Int32Array by bit pattern', new Int32Array([-1, 2]), [1, 3, 12]],
        ['an array', [3, 12, 99], [1, 2, 4294967295]],
        ['a Set', new Set([1, 2]), [3, 12, 4294967295]],
        ['another bitmap', new RoaringBitmap32([2, 3, 4]), [1, 12, 4294967295]],
        ['the number 5, which Uint32Array.from makes an empty array of', 5, [1, 2, 3, 12, 4294967295]],
        ['the string 12, read character by character', '12', [3, 12, 4294967295]],
        ['an empty plain object', {}, [1, 2, 3, 12, 4294967295]],
      ];
      for (const [name, argument, expected] of cases) {
        const bitmap = new RoaringBitmap32([1, 2, 3, 12, 4294967295]);
        assert.equal(bitmap[method](argument), bitmap, name);
        assert.deepEqual(values(bitmap), expected, name);
      }
    });

    test(`${method} given undefined or null throws the TypeError of Uint32Array.from and keeps the content`, () => {
      for (const argument of [undefined, null]) {
        const bitmap = new RoaringBitmap32([1, 2]);
        const changed = watch(bitmap);
        assert.throws(
          () => bitmap[method](argument),
          (error) => error instanceof TypeError && error.message !== manyValuesExpected,
        );
        assert.deepEqual(values(bitmap), [1, 2]);
        assert.equal(changed(), true);
      }
    });

    test(`${method} throws its own TypeError without an argument or when the values cannot be read`, () => {
      const bitmap = new RoaringBitmap32([1, 2]);
      const changed = watch(bitmap);
      assert.throws(() => bitmap[method](), { name: 'TypeError', message: manyValuesExpected });
      assert.throws(() => bitmap[method](throwingIterable(new Error('inner'))), {
        name: 'TypeError',
        message: manyValuesExpected,
      });
      assert.deepEqual(values(bitmap), [1, 2]);
      assert.equal(changed(), false);
    });
  }

  test('reads the values once: an iterable that would succeed when read again removes nothing and throws', () => {
    for (const method of ['removeMany', 'andNotInPlace']) {
      const bitmap = new RoaringBitmap32([1, 2, 3]);
      const changed = watch(bitmap);
      let reads = 0;
      const failingOnce = {
        [Symbol.iterator]() {
          if (++reads === 1) throw new RangeError('first attempt');
          return [2][Symbol.iterator]();
        },
      };
      assert.throws(() => bitmap[method](failingOnce), { name: 'TypeError', message: manyValuesExpected }, method);
      assert.equal(reads, 1, method);
      assert.deepEqual(values(bitmap), [1, 2, 3], method);
      assert.equal(changed(), false, method);
    }
  });

  test('a bitmap given itself becomes empty', () => {
    for (const method of ['removeMany', 'andNotInPlace']) {
      const bitmap = new RoaringBitmap32([1, 2, 100000]);
      assert.equal(bitmap[method](bitmap), bitmap);
      assert.equal(bitmap.size, 0);
      bitmap.add(4);
      assert.deepEqual(values(bitmap), [4]);
    }
  });
});

describe('andInPlace', () => {
  test('keeps what the argument holds too', () => {
    const cases = [
      ['another bitmap', new RoaringBitmap32([2, 3, 4, 100000]), [2, 3, 100000]],
      ['an array', [1, 100000, 7], [1, 100000]],
      ['a Uint32Array', new Uint32Array([3]), [3]],
      ['an Int32Array', new Int32Array([-1, 2]), [2, 4294967295]],
      ['an empty bitmap', new RoaringBitmap32(), []],
      ['undefined, the empty set', undefined, []],
      ['null, the empty set', null, []],
    ];
    for (const [name, argument, expected] of cases) {
      const bitmap = new RoaringBitmap32([1, 2, 3, 100000, 4294967295]);
      assert.equal(bitmap.andInPlace(argument), bitmap, name);
      assert.deepEqual(values(bitmap), expected, name);
    }
  });

  test('a bitmap given itself keeps its content', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    assert.equal(bitmap.andInPlace(bitmap), bitmap);
    assert.deepEqual(values(bitmap), [1, 2]);
  });

  test('throws its TypeError without an argument, for a primitive or when the values cannot be read', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    const changed = watch(bitmap);
    for (const argument of [5, 'ab', false]) {
      assert.throws(() => bitmap.andInPlace(argument), { name: 'TypeError', message: manyValuesExpected });
    }
    assert.throws(() => bitmap.andInPlace(), { name: 'TypeError', message: manyValuesExpected });
    assert.throws(() => bitmap.andInPlace(throwingIterable(new Error('inner'))), {
      name: 'TypeError',
      message: manyValuesExpected,
    });
    assert.deepEqual(values(bitmap), [1, 2]);
    assert.equal(changed(), false);
  });
});

describe('xorInPlace', () => {
  test('toggles the values of the argument, each once', () => {
    const cases = [
      ['an array holding 7 twice, absent', [1], [7, 7], [1, 7]],
      ['an array holding 7 twice, present', [1, 7], [7, 7], [1]],
      ['another bitmap', [1, 2], new RoaringBitmap32([2, 3]), [1, 3]],
      ['a Uint32Array', [1, 2], new Uint32Array([2, 4294967295]), [1, 4294967295]],
      ['the number 5, refused without an error', [1, 2], 5, [1, 2]],
      ['undefined', [1, 2], undefined, [1, 2]],
      ['null', [1, 2], null, [1, 2]],
    ];
    for (const [name, start, argument, expected] of cases) {
      const bitmap = new RoaringBitmap32(start);
      assert.equal(bitmap.xorInPlace(argument), bitmap, name);
      assert.deepEqual(values(bitmap), expected, name);
    }
  });

  test('a bitmap given itself becomes empty', () => {
    const bitmap = new RoaringBitmap32([1, 2, 100000]);
    assert.equal(bitmap.xorInPlace(bitmap), bitmap);
    assert.equal(bitmap.size, 0);
  });

  test('throws its TypeError without an argument', () => {
    assert.throws(() => new RoaringBitmap32().xorInPlace(), { name: 'TypeError', message: manyValuesExpected });
  });

  test('lets the error of a failing iterable through and keeps the content', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    const inner = new RangeError('inner');
    assert.throws(() => bitmap.xorInPlace(throwingIterable(inner)), (error) => error === inner);
    assert.deepEqual(values(bitmap), [1, 2]);
  });
});

describe('copyFrom', () => {
  test('replaces the content and returns undefined', () => {
    const cases = [
      ['a Uint32Array', new Uint32Array([9, 8]), [8, 9]],
      ['an Int32Array', new Int32Array([-2]), [4294967294]],
      ['an array', [5, 5, 6], [5, 6]],
      ['a Set', new Set([4]), [4]],
      ['another bitmap', new RoaringBitmap32([3, 100000]), [3, 100000]],
      ['an empty bitmap', new RoaringBitmap32(), []],
      ['undefined', undefined, []],
      ['null', null, []],
    ];
    for (const [name, argument, expected] of cases) {
      const bitmap = new RoaringBitmap32([1, 2, 70000]);
      assert.equal(bitmap.copyFrom(argument), undefined, name);
      assert.deepEqual(values(bitmap), expected, name);
    }
  });

  test('a copied bitmap is independent of its source', () => {
    const source = new RoaringBitmap32([1, 2]);
    const target = new RoaringBitmap32([7]);
    target.copyFrom(source);
    source.add(3);
    target.add(4);
    assert.deepEqual(values(source), [1, 2, 3]);
    assert.deepEqual(values(target), [1, 2, 4]);
  });

  test('a bitmap given itself keeps its content', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    assert.equal(bitmap.copyFrom(bitmap), undefined);
    assert.deepEqual(values(bitmap), [1, 2]);
  });

  test('throws an Error, not a TypeError, without an argument, for a primitive or a failing iterable', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    const changed = watch(bitmap);
    const cases = [['no argument', []], ['5', [5]], ['a string', ['12']], ['a failing iterable', [throwingIterable(new TypeError('x'))]]];
    for (const [name, args] of cases) {
      assert.throws(() => bitmap.copyFrom(...args), (error) => {
        assert.equal(error.constructor, Error, name);
        assert.equal(error.message, copyFromExpected, name);
        return true;
      });
    }
    assert.deepEqual(values(bitmap), [1, 2]);
    assert.equal(changed(), false);
  });
});

describe('the constructor', () => {
  test('fills a new bitmap from values, with or without new and through from', () => {
    const cases = [
      ['an array', [3, 1, 2]],
      ['a Uint32Array', new Uint32Array([1, 2, 3])],
      ['a Set', new Set([2, 3, 1])],
      ['another bitmap', new RoaringBitmap32([1, 2, 3])],
    ];
    for (const [name, argument] of cases) {
      for (const make of [(v) => new RoaringBitmap32(v), (v) => RoaringBitmap32(v), (v) => RoaringBitmap32.from(v)]) {
        const bitmap = make(argument);
        assert.ok(bitmap instanceof RoaringBitmap32, name);
        assert.deepEqual(values(bitmap), [1, 2, 3], name);
      }
    }
  });

  test('gives an empty bitmap for no argument, undefined and null', () => {
    for (const args of [[], [undefined], [null]]) {
      assert.equal(new RoaringBitmap32(...args).size, 0);
    }
  });

  test('copies another bitmap independently', () => {
    const source = new RoaringBitmap32([1, 100000]);
    const copy = new RoaringBitmap32(source);
    copy.add(2);
    source.remove(1);
    assert.deepEqual(values(copy), [1, 2, 100000]);
    assert.deepEqual(values(source), [100000]);
  });

  test('throws the TypeError of addMany for a number or a string', () => {
    for (const argument of [5, '12']) {
      assert.throws(() => new RoaringBitmap32(argument), { name: 'TypeError', message: manyValuesExpected });
    }
  });

  test('builds unordered values in whichever keys they fall, low, high, far apart or many', () => {
    // Enough values, out of order, to be sorted into containers in bulk; the keys span one, two or all containers.
    const lcg = (seed) => () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
    const spread = (count, lowest, span, seed) => {
      const next = lcg(seed);
      return Array.from({ length: count }, () => lowest + (next() % span));
    };
    const cases = [
      ['one key, the first', spread(5000, 0, 20000, 1)],
      ['one key, the last', spread(5000, 0xffff0000, 65536, 2)],
      ['one key in the middle, a bitset', spread(30000, 0x7fff0000, 65536, 3)],
      ['the first and the last key only', [...spread(3000, 0, 65536, 4), ...spread(3000, 0xffff0000, 65536, 5)].reverse()],
      ['two neighbouring keys', spread(9000, 0x12340000, 131072, 6)],
      ['every key', spread(200000, 0, 4294967296, 7)],
      // Ascending and dense, so also built in bulk: one bitset, arrays, each value twice (a bitset by count that
      // holds few enough distinct values for an array).
      ['ascending, one key, a bitset', Array.from({ length: 30000 }, (_, i) => 65536 * 3 + i * 2)],
      ['ascending over three keys, arrays and a bitset', Array.from({ length: 12000 }, (_, i) => (i < 8000 ? i * 16 : 196608 + i))],
      ['ascending, every value twice', Array.from({ length: 8000 }, (_, i) => 700000 + (i >> 1))],
    ];
    for (const [name, input] of cases) {
      const expected = [...new Set(input)].sort((x, y) => x - y);
      const built = new RoaringBitmap32(Uint32Array.from(input));
      assert.deepEqual(values(built), expected, name);
      assert.deepEqual(values(new RoaringBitmap32().addMany(Uint32Array.from(input))), expected, name);
      // The container kinds are those that single inserts make: a bitset for more than 4096 values, else an array.
      const oneByOne = new RoaringBitmap32();
      for (let i = 0; i < expected.length; i += 1000) oneByOne.addMany(expected.slice(i, i + 1000));
      const { arrayContainers, bitsetContainers, runContainers } = oneByOne.statistics();
      assert.deepEqual(built.statistics(), { ...built.statistics(), arrayContainers, bitsetContainers, runContainers }, name);
    }
  });

  test('works for a subclass', () => {
    class Sub extends RoaringBitmap32 {}
    const bitmap = new Sub([2, 1]);
    assert.ok(bitmap instanceof Sub);
    assert.deepEqual(values(bitmap), [1, 2]);
  });
});

describe('version counter', () => {
  // [description, starting values, operation, whether an open walk must notice]
  const cases = [
    ['addMany of values', [1], (b) => b.addMany([2]), true],
    ['addMany of undefined', [1], (b) => b.addMany(undefined), true],
    ['addMany of the bitmap itself', [1], (b) => b.addMany(b), true],
    ['addMany refusing a number', [1], (b) => assert.throws(() => b.addMany(5)), true],
    ['addMany without an argument', [1], (b) => assert.throws(() => b.addMany()), false],
    ['orInPlace of a bitmap', [1], (b) => b.orInPlace(new RoaringBitmap32([1])), true],
    ['removeMany of absent values', [1], (b) => b.removeMany([5]), true],
    ['removeMany of a number', [1], (b) => b.removeMany(5), true],
    ['removeMany of the bitmap itself', [1], (b) => b.removeMany(b), true],
    ['removeMany without an argument', [1], (b) => assert.throws(() => b.removeMany()), false],
    ['andNotInPlace of a bitmap', [1], (b) => b.andNotInPlace(new RoaringBitmap32()), true],
    ['andInPlace of the bitmap itself', [1], (b) => b.andInPlace(b), true],
    ['andInPlace of values', [1], (b) => b.andInPlace([1]), true],
    ['andInPlace refusing a number', [1], (b) => assert.throws(() => b.andInPlace(5)), false],
    ['andInPlace without an argument', [1], (b) => assert.throws(() => b.andInPlace()), false],
    ['xorInPlace of a refused number', [1], (b) => b.xorInPlace(5), true],
    ['xorInPlace of the bitmap itself', [1], (b) => b.xorInPlace(b), true],
    ['xorInPlace failing inside Uint32Array.from', [1], (b) => assert.throws(() => b.xorInPlace(throwingIterable(new Error()))), true],
    ['xorInPlace without an argument', [1], (b) => assert.throws(() => b.xorInPlace()), false],
    ['copyFrom of the bitmap itself', [1], (b) => b.copyFrom(b), true],
    ['copyFrom of null', [1], (b) => b.copyFrom(null), true],
    ['copyFrom of values', [1], (b) => b.copyFrom([1]), true],
    ['copyFrom refusing a number', [1], (b) => assert.throws(() => b.copyFrom(5)), false],
    ['copyFrom of a failing iterable', [1], (b) => assert.throws(() => b.copyFrom(throwingIterable(new Error()))), false],
  ];
  for (const [name, start, operation, expected] of cases) {
    test(`${name} ${expected ? 'ends' : 'does not end'} an open walk`, () => {
      const bitmap = new RoaringBitmap32(start);
      const changed = watch(bitmap);
      operation(bitmap);
      assert.equal(changed(), expected);
    });
  }

  test('changing another bitmap leaves the walk alone', () => {
    const bitmap = new RoaringBitmap32([1]);
    const other = new RoaringBitmap32([1]);
    const changed = watch(bitmap);
    other.addMany([2]);
    other.copyFrom(bitmap);
    assert.equal(changed(), false);
  });
});

describe("an error of the caller's own iterable", () => {
  const cursorClosed = () => ({
    [Symbol.iterator]() {
      return { next() { throw new Error('db cursor closed'); } };
    },
  });
  const cases = [
    ['addMany', (input) => new RoaringBitmap32([1]).addMany(input), TypeError, manyValuesExpected],
    ['orInPlace', (input) => new RoaringBitmap32([1]).orInPlace(input), TypeError, manyValuesExpected],
    ['the constructor', (input) => new RoaringBitmap32(input), TypeError, manyValuesExpected],
    ['removeMany', (input) => new RoaringBitmap32([1]).removeMany(input), TypeError, manyValuesExpected],
    ['andInPlace', (input) => new RoaringBitmap32([1]).andInPlace(input), TypeError, manyValuesExpected],
    ['copyFrom', (input) => new RoaringBitmap32([1]).copyFrom(input), Error, copyFromExpected],
  ];

  for (const [name, call, type, message] of cases) {
    test(`is kept as the cause of the error ${name} throws`, () => {
      assert.throws(() => call(cursorClosed()), (error) => {
        assert.equal(error.constructor, type);
        assert.equal(error.message, message);
        assert.ok(error.cause instanceof Error);
        assert.equal(error.cause.message, 'db cursor closed');
        assert.deepEqual(Object.getOwnPropertyDescriptor(error, 'cause'), { value: error.cause, writable: true, enumerable: false, configurable: true });
        return true;
      });
    });
  }

  test('a refusal that no iterable caused has no cause', () => {
    assert.throws(() => new RoaringBitmap32().addMany(5), (error) => error.message === manyValuesExpected && !('cause' in error));
    assert.throws(() => new RoaringBitmap32().copyFrom(5), (error) => error.message === copyFromExpected && !('cause' in error));
  });
});
