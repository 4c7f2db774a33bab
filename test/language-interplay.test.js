'use strict';
// What later Node.js lines add to the language, with bitmaps in it: the ES2025 Set methods taking a bitmap as the
// set-like argument, and the iterator helpers over a bitmap's walks. Each group runs where the line has it.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');

const hasSetMethods = typeof Set.prototype.union === 'function';
const hasIteratorHelpers = typeof Iterator === 'function' && typeof Iterator.prototype.map === 'function';

describe('a Set method with a bitmap as its set-like argument', { skip: !hasSetMethods && 'this Node.js has no Set methods' }, () => {
  const bitmap = new RoaringBitmap32([2, 3, 5, 4294967295]);
  const cases = [
    ['union', [1, 2], [1, 2, 3, 5, 4294967295]],
    ['intersection', [1, 2, 3], [2, 3]],
    ['difference', [1, 2, 3, 4], [1, 4]],
    ['symmetricDifference', [1, 2], [1, 3, 5, 4294967295]],
    ['isSubsetOf', [2, 3], true],
    ['isSubsetOf', [1, 2], false],
    ['isSupersetOf', [2, 3, 5, 4294967295, 7], true],
    ['isSupersetOf', [2], false],
    ['isDisjointFrom', [9, 10], true],
    ['isDisjointFrom', [9, 5], false],
  ];
  for (const [method, values, expected] of cases) {
    it(`new Set(${JSON.stringify(values)}).${method}(bitmap)`, () => {
      const answer = new Set(values)[method](bitmap);
      if (typeof expected === 'boolean') assert.equal(answer, expected);
      else assert.deepEqual([...answer].sort((a, b) => a - b), expected);
    });
  }

  it('takes a RoaringBitmap64 as the set-like of a Set of bigints', () => {
    const wide = new RoaringBitmap64([1n, 2n ** 40n, 2n ** 64n - 1n]);
    assert.deepEqual([...new Set([0n, 1n]).union(wide)], [0n, 1n, 2n ** 40n, 2n ** 64n - 1n]);
    assert.deepEqual([...new Set([1n, 2n, 2n ** 40n]).intersection(wide)], [1n, 2n ** 40n]);
    assert.equal(new Set([2n ** 64n - 1n]).isSubsetOf(wide), true);
    assert.equal(new Set([2n]).isSubsetOf(wide), false);
  });

  it('sees values that are not 32-bit integers as non-members, as the bitmap own has does', () => {
    assert.deepEqual([...new Set([2, -0, 2.5, '3', 3n]).intersection(bitmap)], [2]);
    assert.equal(new Set([2, '3']).isSubsetOf(bitmap), false);
  });
});

describe('iterator helpers over walks', { skip: !hasIteratorHelpers && 'this Node.js has no iterator helpers' }, () => {
  const bitmap = new RoaringBitmap32([1, 2, 3, 10, 100000, 4294967295]);

  it('filter, take, map, drop, flatMap, reduce, some, every, find and toArray read the walk', () => {
    assert.deepEqual(bitmap.values().filter((v) => v % 2 === 0).take(2).toArray(), [2, 10]);
    assert.deepEqual(bitmap.values().map((v) => v * 2).take(3).toArray(), [2, 4, 6]);
    assert.deepEqual(bitmap.keys().drop(4).toArray(), [100000, 4294967295]);
    assert.deepEqual(bitmap.values().flatMap((v) => [v, v]).take(4).toArray(), [1, 1, 2, 2]);
    assert.equal(bitmap.values().reduce((sum, v) => sum + v, 0), 1 + 2 + 3 + 10 + 100000 + 4294967295);
    assert.equal(bitmap.values().some((v) => v > 99999), true);
    assert.equal(bitmap.values().every((v) => v > 0), true);
    assert.equal(bitmap.values().find((v) => v > 3), 10);
    assert.deepEqual(bitmap.entries().take(2).toArray(), [[1, 1], [2, 2]]);
    assert.deepEqual(bitmap.values({ start: 3, end: 100001, reverse: true }).map((v) => v + 1).toArray(), [100001, 11, 4]);
  });

  it('forEach of a helper walks every value once, and a finished helper stays finished', () => {
    const seen = [];
    bitmap.values().filter(() => true).forEach((v) => seen.push(v));
    assert.deepEqual(seen, [...bitmap]);
    const taken = bitmap.values().take(1);
    assert.deepEqual(taken.toArray(), [1]);
    assert.deepEqual(taken.next(), { value: undefined, done: true });
  });

  it('run over RoaringBitmap64 walks too', () => {
    const wide = new RoaringBitmap64([1n, 2n ** 32n, 2n ** 63n, 2n ** 64n - 1n]);
    assert.deepEqual(wide.values().filter((v) => v > 1n).map((v) => v >> 32n).toArray(), [1n, 2n ** 31n, 2n ** 32n - 1n]);
    assert.deepEqual(wide.values({ reverse: true }).take(2).toArray(), [2n ** 64n - 1n, 2n ** 63n]);
  });

  it('a change to the bitmap during a helper walk throws at its next batch', () => {
    const changing = new RoaringBitmap32(Array.from({ length: 10000 }, (_, i) => i * 3));
    const doubled = changing.values().map((v) => v * 2);
    doubled.next();
    changing.add(1);
    assert.throws(() => doubled.toArray(), { message: 'RoaringBitmap32 iterator - bitmap changed while iterating' });
  });
});
