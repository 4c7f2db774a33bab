'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { watch: openWalk } = require('./helpers/watch.js');


function withSpareCapacity() {
  const bitmap = new RoaringBitmap32();
  for (let i = 0; i < 1000; i++) bitmap.add(i * 7);
  bitmap.removeRange(0, 6000);
  return bitmap;
}

describe('runOptimize', () => {
  it('answers whether run containers exist afterwards', () => {
    assert.equal(new RoaringBitmap32().runOptimize(), false);
    const runs = RoaringBitmap32.fromRange(0, 65536);
    assert.equal(runs.runOptimize(), true);
    assert.equal(runs.runOptimize(), true);
    assert.equal(new RoaringBitmap32([1, 5, 9]).runOptimize(), false);
    const dense = new RoaringBitmap32();
    for (let i = 0; i < 5000; i++) dense.add(i);
    assert.equal(dense.statistics().runContainers, 0);
    assert.equal(dense.runOptimize(), true);
    assert.equal(dense.statistics().runContainers, 1);
  });

  it('moves the version counter on every call', () => {
    for (const bitmap of [RoaringBitmap32.fromRange(0, 65536), new RoaringBitmap32([1, 5, 9])]) {
      const changed = openWalk(bitmap);
      bitmap.runOptimize(1, 2);
      assert.equal(changed(), true);
    }
  });
});

describe('removeRunCompression', () => {
  it('answers whether a run container was converted', () => {
    assert.equal(new RoaringBitmap32().removeRunCompression(), false);
    const runs = RoaringBitmap32.fromRange(0, 65536);
    runs.runOptimize();
    assert.equal(runs.removeRunCompression(), true);
    assert.equal(runs.statistics().runContainers, 0);
    assert.equal(runs.removeRunCompression(), false);
    assert.equal(runs.size, 65536);
  });

  it('moves the version counter only when it converted', () => {
    const runs = RoaringBitmap32.fromRange(0, 65536);
    const runsChanged = openWalk(runs);
    assert.equal(runs.removeRunCompression(), true);
    assert.equal(runsChanged(), true);

    const plain = new RoaringBitmap32([1, 5, 9]);
    const plainChanged = openWalk(plain);
    assert.equal(plain.removeRunCompression(), false);
    assert.equal(plainChanged(), false);
  });
});

describe('shrinkToFit', () => {
  it('returns the bytes given back', () => {
    const saved = new RoaringBitmap32().shrinkToFit();
    assert.equal(typeof saved, 'number');
    assert.ok(saved >= 0);
    const bitmap = withSpareCapacity();
    assert.ok(bitmap.shrinkToFit() > 0);
    assert.equal(bitmap.shrinkToFit(), 0);
  });

  it('moves the version counter on every call', () => {
    const bitmap = withSpareCapacity();
    bitmap.shrinkToFit();
    const changed = openWalk(bitmap);
    assert.equal(bitmap.shrinkToFit(), 0);
    assert.equal(changed(), true);
  });
});

describe('storage tuning keeps the values', () => {
  it('gives the same content before and after every method', () => {
    const bitmap = RoaringBitmap32.fromRange(0, 200000);
    bitmap.addMany([300000, 300002, 4294967295]);
    bitmap.flipRange(70000, 70010);
    const before = bitmap.contentToString(Infinity);
    const size = bitmap.size;
    for (const method of ['runOptimize', 'removeRunCompression', 'shrinkToFit', 'runOptimize', 'shrinkToFit']) {
      bitmap[method]();
      assert.equal(bitmap.contentToString(Infinity), before, method);
      assert.equal(bitmap.size, size, method);
    }
  });
});

describe('removeRunCompression at the top of a container', () => {
  // Runs that end on the last value of a container (65535 within it), in containers small enough to become arrays
  // and large enough to become bitsets.
  const cases = [
    ['a short run ending at 65535', [[65530, 65536]], [3]],
    ['a short run ending at 4294967295', [[4294967290, 4294967296]], []],
    ['a long run ending at 131071', [[121072, 131072]], [65536]],
    ['several runs, the last ending at 65535', [[10, 20], [30, 40], [65500, 65536]], []],
  ];
  for (const [label, ranges, extra] of cases) {
    it(`converts ${label} without losing or adding a value`, () => {
      const bitmap = new RoaringBitmap32(extra);
      for (const [start, end] of ranges) bitmap.addRange(start, end);
      assert.equal(bitmap.runOptimize(), true);
      const before = bitmap.toArray();
      assert.equal(bitmap.removeRunCompression(), true);
      assert.equal(bitmap.statistics().runContainers, 0);
      assert.deepEqual(bitmap.toArray(), before);
      assert.equal(bitmap.size, before.length);
      assert.equal(bitmap.removeRunCompression(), false);
    });
  }
});
