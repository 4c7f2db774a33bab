'use strict';
// Node.js's deep equality on bitmaps: the strict forms see the values (through the symbol-keyed values view), the
// specified own properties stay as they are, and isEqual agrees.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const legacyAssert = require('node:assert');
const util = require('node:util');

const { RoaringBitmap32 } = require('..');

const bitmap = (values) => new RoaringBitmap32(values);
const runs = () => {
  const b = RoaringBitmap32.fromRange(0, 100000);
  b.runOptimize();
  return b;
};
class Sub extends RoaringBitmap32 {}

describe('deep equality of bitmaps', () => {
  const pairs = [
    ['same values', () => [bitmap([1, 2, 3]), bitmap([3, 2, 1])], true],
    ['both empty', () => [bitmap(), bitmap([5]).removeMany([5])], true],
    ['same size, other values', () => [bitmap([1, 2, 3]), bitmap([1, 2, 4])], false],
    ['a subset', () => [bitmap([1, 2]), bitmap([1, 2, 3])], false],
    ['same values in run and bitset containers', () => [RoaringBitmap32.fromRange(0, 100000), runs()], true],
    ['same values at the edges', () => [bitmap([0, 65535, 65536, 4294967295]), bitmap([4294967295, 65536, 65535, 0])], true],
    ['a subclass instance with the same values', () => [bitmap([1]), new Sub([1])], false],
    ['inside objects and arrays', () => [{ ids: [bitmap([1, 2])] }, { ids: [bitmap([1, 3])] }], false],
    ['as Map values', () => [new Map([['a', bitmap([7])]]), new Map([['a', bitmap([7])]])], true],
  ];

  for (const [name, make, equal] of pairs) {
    it(`${name}: ${equal ? 'equal' : 'not equal'}`, () => {
      const [a, b] = make();
      assert.equal(util.isDeepStrictEqual(a, b), equal);
      if (equal) assert.deepStrictEqual(a, b);
      else assert.notDeepStrictEqual(a, b);
      if (a instanceof RoaringBitmap32 && b.constructor === RoaringBitmap32 && a.constructor === RoaringBitmap32) {
        assert.equal(a.isEqual(b), equal);
      }
    });
  }

  it('a failing assertion shows the values that differ', () => {
    assert.throws(() => assert.deepStrictEqual(bitmap([1, 2, 3]), bitmap([1, 2, 4])), (error) => /\+\s+3\n-\s+4/.test(error.message));
  });

  it('the loose legacy assert.deepEqual does not look at symbol keys, so it still sees only size and isEmpty', () => {
    legacyAssert.deepEqual(bitmap([1, 2, 3]), bitmap([4, 5, 6]));
  });

  it('keeps the own string-keyed properties size and isEmpty, and adds one enumerable symbol-keyed view', () => {
    const b = bitmap([1, 2, 3]);
    assert.deepEqual(Object.keys(b), ['isEmpty', 'size']);
    const symbols = Object.getOwnPropertySymbols(b);
    assert.equal(symbols.length, 1);
    assert.equal(symbols[0].description, 'RoaringBitmap32 values');
    assert.equal(Object.getOwnPropertyDescriptor(b, symbols[0]).enumerable, true);
    assert.equal(RoaringBitmap32.prototype[symbols[0]], undefined);
    assert.equal(JSON.stringify(b), '[1,2,3]');
    // The view reads the bitmap when its values are read, not when the view is made or copied.
    const copy = { ...b };
    b.add(9);
    assert.deepEqual([...copy[symbols[0]].values], [1, 2, 3, 9]);
  });

  it('a bitmap of every 32-bit value cannot be written out: the comparison throws instead of answering', () => {
    const all = RoaringBitmap32.fromRange(0, 4294967296);
    const allAgain = RoaringBitmap32.fromRange(0, 4294967296);
    assert.throws(() => util.isDeepStrictEqual(all, allAgain), { message: 'RoaringBitmap32::toUint32Array - failed to allocate memory' });
    assert.equal(all.isEqual(allAgain), true);
  });
});
