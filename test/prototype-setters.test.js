'use strict';
// Results are made of own data properties, as object and array literals are: setters that user code puts on
// Object.prototype or Array.prototype never see (and so can never take away) a field or element of theirs. The
// setters here pass values on, so that the test runner's own code keeps working while they are in place.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');

const statisticsKeys = Object.keys(new RoaringBitmap32([1]).statistics());
const statisticsFields = Object.fromEntries(statisticsKeys.map((key) => [key, true]));

/** Runs work (awaited) with setters named keys on target; returns its result and the keys the setters took. */
async function withSetters(target, keys, work) {
  let taken = ''; // a string: an array would meet the setters itself
  for (const key of keys) {
    Object.defineProperty(target, key, {
      configurable: true,
      // Passes every value on as an own property, so that other code goes on working, and notes the module's.
      set(value) {
        Object.defineProperty(this, key, { value, writable: true, enumerable: true, configurable: true });
        if (value instanceof RoaringBitmap32 || key in statisticsFields) taken += `${key} `;
      },
    });
  }
  try {
    return { result: await work(), taken };
  } finally {
    for (const key of keys) delete target[key];
  }
}

describe('with setters on the prototypes', () => {
  it('statistics() has every field as its own', async () => {
    const { result, taken } = await withSetters(Object.prototype, statisticsKeys, () => new RoaringBitmap32([1, 2, 3]).statistics());
    assert.equal(taken, '');
    assert.deepEqual(Object.keys(result), statisticsKeys);
    assert.equal(result.size, 3);
    assert.equal(result.sumOfAllValues, 6);
  });

  it('deserializeParallelAsync gives every bitmap as an own element', async () => {
    const images = [[1], [2, 3], [4, 5, 6]].map((values) => new RoaringBitmap32(values).serialize(true));
    const { result, taken } = await withSetters(Array.prototype, ['0', '1', '2'], () => RoaringBitmap32.deserializeParallelAsync(images, true));
    assert.equal(taken, '');
    assert.deepEqual(Object.keys(result), ['0', '1', '2']);
    assert.deepEqual(result.map((bitmap) => bitmap.size), [1, 2, 3]);
  });
});
