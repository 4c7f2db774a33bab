'use strict';
// Single values: the 32-bit value rule, results, errors and when the version counter moves.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { RoaringBitmap32 } = require('..');
const { watch } = require('./helpers/watch.js');


const notValues = [
  ['-1', -1],
  ['4294967296', 4294967296],
  ['1.5', 1.5],
  ['NaN', NaN],
  ['Infinity', Infinity],
  ['-0', -0],
  ['a string of digits', '7'],
  ['null', null],
  ['undefined', undefined],
  ['true', true],
  ['a BigInt', 7n],
  ['a Number object', Object(7)],
  ['an array', [7]],
];

describe('has and contains', () => {
  test('answer for present and absent values at both ends of the range', () => {
    const bitmap = new RoaringBitmap32([0, 7, 4294967295]);
    for (const method of ['has', 'contains']) {
      assert.equal(bitmap[method](0), true);
      assert.equal(bitmap[method](7), true);
      assert.equal(bitmap[method](4294967295), true);
      assert.equal(bitmap[method](8), false);
    }
  });

  test('are distinct functions that behave alike', () => {
    assert.notEqual(RoaringBitmap32.prototype.has, RoaringBitmap32.prototype.contains);
  });

  test('answer false for anything that is not a 32-bit value, even when its number is present', () => {
    const bitmap = new RoaringBitmap32([0, 1, 7, 4294967295]);
    for (const [name, value] of notValues) {
      assert.equal(bitmap.has(value), false, name);
      assert.equal(bitmap.contains(value), false, name);
    }
    assert.equal(bitmap.has(), false);
  });

  test('leave the version counter alone', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    const changed = watch(bitmap);
    bitmap.has(1);
    bitmap.has(3);
    assert.equal(changed(), false);
  });
});

describe('add', () => {
  test('adds 0 and 4294967295 and returns the bitmap itself, so calls chain', () => {
    const bitmap = new RoaringBitmap32();
    assert.equal(bitmap.add(0), bitmap);
    bitmap.add(4294967295).add(1).add(2);
    assert.deepEqual(Array.from(bitmap.toUint32Array()), [0, 1, 2, 4294967295]);
  });

  test('adds only its first argument', () => {
    const bitmap = new RoaringBitmap32().add(1, 2, 3);
    assert.equal(bitmap.size, 1);
    assert.equal(bitmap.has(2), false);
  });

  test('throws a TypeError for anything that is not a 32-bit value and changes nothing', () => {
    const bitmap = new RoaringBitmap32([5]);
    const changed = watch(bitmap);
    for (const [name, value] of notValues) {
      assert.throws(() => bitmap.add(value), {
        name: 'TypeError',
        message: 'RoaringBitmap32::add - 32 bit unsigned integer expected',
      }, name);
    }
    assert.throws(() => bitmap.add(), { name: 'TypeError', message: 'RoaringBitmap32::add - 32 bit unsigned integer expected' });
    assert.equal(bitmap.size, 1);
    assert.equal(bitmap.has(0), false);
    assert.equal(changed(), false);
  });

  test('moves the version counter also when the value was already present', () => {
    const bitmap = new RoaringBitmap32([5]);
    const changed = watch(bitmap);
    bitmap.add(5);
    assert.equal(changed(), true);
  });

  test('refuses an illegal receiver with the engine\'s TypeError', () => {
    assert.throws(() => RoaringBitmap32.prototype.add.call({}, 1), TypeError);
  });
});

describe('tryAdd', () => {
  test('reports whether the value was new and moves the counter only then', () => {
    const bitmap = new RoaringBitmap32([1]);
    const changedByRepeat = watch(bitmap);
    assert.equal(bitmap.tryAdd(1), false);
    assert.equal(changedByRepeat(), false);

    const changedByNew = watch(bitmap);
    assert.equal(bitmap.tryAdd(7), true);
    assert.equal(bitmap.tryAdd(7), false);
    assert.equal(changedByNew(), true);
    assert.equal(bitmap.has(7), true);
  });

  test('answers false for a non-value and changes nothing', () => {
    const bitmap = new RoaringBitmap32([1]);
    const changed = watch(bitmap);
    for (const [name, value] of notValues) {
      assert.equal(bitmap.tryAdd(value), false, name);
    }
    assert.equal(bitmap.size, 1);
    assert.equal(changed(), false);
  });
});

describe('remove', () => {
  test('returns undefined and moves the counter whether or not the value was present', () => {
    for (const value of [3, 4]) {
      const bitmap = new RoaringBitmap32([1, 3]);
      const changed = watch(bitmap);
      assert.equal(bitmap.remove(value), undefined);
      assert.equal(bitmap.has(value), false);
      assert.equal(bitmap.has(1), true);
      assert.equal(changed(), true, `remove(${value})`);
    }
  });

  test('ignores a non-value, such as the string form of a present value', () => {
    const bitmap = new RoaringBitmap32([1, 3]);
    const changed = watch(bitmap);
    for (const [name, value] of notValues) {
      assert.equal(bitmap.remove(value), undefined, name);
    }
    assert.equal(bitmap.remove(), undefined);
    assert.equal(bitmap.has(3), true);
    assert.equal(changed(), false);
  });
});

describe('delete', () => {
  test('reports whether the value was removed and moves the counter only then', () => {
    const bitmap = new RoaringBitmap32([1, 3]);
    const changedByAbsent = watch(bitmap);
    assert.equal(bitmap.delete(4), false);
    assert.equal(changedByAbsent(), false);

    const changedByPresent = watch(bitmap);
    assert.equal(bitmap.delete(3), true);
    assert.equal(bitmap.has(3), false);
    assert.equal(changedByPresent(), true);
  });

  test('answers false for a non-value', () => {
    const bitmap = new RoaringBitmap32([3]);
    assert.equal(bitmap.delete('3'), false);
    assert.equal(bitmap.delete(), false);
    assert.equal(bitmap.has(3), true);
  });
});

describe('clear', () => {
  test('on an empty bitmap answers false', () => {
    const bitmap = new RoaringBitmap32();
    assert.equal(bitmap.clear(), false);
    assert.equal(bitmap.clear(1, 2), false);
  });

  test('empties a bitmap, answers true and moves the counter', () => {
    const bitmap = new RoaringBitmap32([1, 2, 100000]);
    const changed = watch(bitmap);
    assert.equal(bitmap.clear(), true);
    assert.equal(bitmap.size, 0);
    assert.equal(bitmap.isEmpty, true);
    assert.equal(changed(), true);
    assert.equal(bitmap.clear(), false);
    // The bitmap is usable afterwards.
    bitmap.add(9);
    assert.deepEqual(Array.from(bitmap.toUint32Array()), [9]);
  });

  test('answers false for a bitmap emptied by removals', () => {
    const bitmap = new RoaringBitmap32([1]);
    bitmap.remove(1);
    assert.equal(bitmap.clear(), false);
  });
});
