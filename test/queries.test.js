'use strict';
// Queries and conversions: answers on empty and full ranges, neutral answers for bad arguments, fresh results, and
// no effect on the version counter.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const bitmap32 = require('..');
const { watch } = require('./helpers/watch.js');

const { RoaringBitmap32 } = bitmap32;

describe('minimum and maximum', () => {
  test('answer the smallest and largest value', () => {
    const bitmap = new RoaringBitmap32([7, 3, 4294967295]);
    assert.equal(bitmap.minimum(), 3);
    assert.equal(bitmap.maximum(), 4294967295);
    assert.equal(bitmap.minimum(100), 3);
  });

  test('of an empty bitmap are 4294967295 and 0', () => {
    const bitmap = new RoaringBitmap32();
    assert.equal(bitmap.minimum(), 4294967295);
    assert.equal(bitmap.maximum(), 0);
  });
});

describe('rank and select', () => {
  const bitmap = new RoaringBitmap32([3, 7, 4294967295]);

  test('rank counts the values up to and including its argument', () => {
    for (const [value, expected] of [[0, 0], [2, 0], [3, 1], [6, 1], [7, 2], [4294967294, 2], [4294967295, 3]]) {
      assert.equal(bitmap.rank(value), expected, `rank(${value})`);
    }
  });

  test('select answers the value at a zero-based position', () => {
    for (const [position, expected] of [[0, 3], [1, 7], [2, 4294967295], [3, undefined], [4294967295, undefined]]) {
      assert.equal(bitmap.select(position), expected, `select(${position})`);
    }
  });

  test('answer 0 and undefined for an argument that is not a 32-bit value', () => {
    for (const argument of [-1, 1.5, '3', '0', NaN, null, undefined, 4294967296, Object(1)]) {
      assert.equal(bitmap.rank(argument), 0, String(argument));
      assert.equal(bitmap.select(argument), undefined, String(argument));
    }
    assert.equal(bitmap.rank(), 0);
    assert.equal(bitmap.select(), undefined);
  });

  test('on an empty bitmap', () => {
    assert.equal(new RoaringBitmap32().rank(5), 0);
    assert.equal(new RoaringBitmap32().select(0), undefined);
  });
});

describe('has', () => {
  test('finds the first and last value of every run and nothing just outside them', () => {
    // Runs of lengths 1 to 40 at both ends of their containers: the lookup's search lands on each run in turn.
    const runs = [[65536, 65536 + 39], [131071 - 7, 131071]];
    for (let r = 0; r < 40; r++) runs.push([196608 + r * 100, 196608 + r * 100 + r]);
    const bitmap = new RoaringBitmap32();
    for (const [first, last] of runs) bitmap.addRange(first, last + 1);
    bitmap.runOptimize();
    assert.equal(bitmap.statistics().runContainers, 2, 'stored as runs');
    for (const [first, last] of runs) {
      assert.equal(bitmap.has(first), true, `first value ${first}`);
      assert.equal(bitmap.has(last), true, `last value ${last}`);
      if (last - first > 1) assert.equal(bitmap.has(first + 1), true, `${first + 1}`);
      assert.equal(bitmap.has(last + 1), runs.some(([f, l]) => f <= last + 1 && last + 1 <= l), `after ${last}`);
    }
  });
});

describe('select on the full 32-bit space', () => {
  // The ranks past 2^32 - 65536 need a running count of more than 32 bits once the last container is a bitset.
  const ranks = [0, 65535, 65536, 4294901759, 4294901760, 4294901761, 4294967294, 4294967295];

  test('gives the value of every rank when the last container is a bitset', () => {
    const bitmap = RoaringBitmap32.fromRange(0, 2 ** 32 - 65536);
    const last = RoaringBitmap32.fromRange(2 ** 32 - 65536, 2 ** 32);
    last.removeRunCompression();
    bitmap.orInPlace(last);
    assert.equal(bitmap.statistics().bitsetContainers, 1);
    for (const rank of ranks) assert.equal(bitmap.select(rank), rank, `select(${rank})`);
    assert.equal(bitmap.select(2 ** 32), undefined);
  });

  test('gives the value of every rank when stored as runs', () => {
    const bitmap = RoaringBitmap32.fromRange(0, 2 ** 32);
    for (const rank of ranks) assert.equal(bitmap.select(rank), rank, `select(${rank})`);
    const missing = RoaringBitmap32.fromRange(0, 2 ** 32);
    missing.remove(4294967000);
    assert.equal(missing.select(4294966999), 4294966999);
    assert.equal(missing.select(4294967000), 4294967001);
    assert.equal(missing.select(4294967294), 4294967295);
    assert.equal(missing.select(4294967295), undefined);
  });
});

describe('toUint32Array', () => {
  test('gives the values ascending in a fresh array on every call', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.add(5).add(1).add(3).add(4294967295);
    const first = bitmap.toUint32Array(new Uint32Array(10));
    assert.ok(first instanceof Uint32Array);
    assert.deepEqual(Array.from(first), [1, 3, 5, 4294967295]);
    const second = bitmap.toUint32Array();
    assert.notEqual(first, second);
    assert.deepEqual(second, first);
  });

  test('of an empty bitmap is an empty Uint32Array', () => {
    const array = new RoaringBitmap32().toUint32Array();
    assert.ok(array instanceof Uint32Array);
    assert.equal(array.length, 0);
  });

  test('of many values spread over containers of every kind', () => {
    const expected = [];
    for (let i = 0; i < 5000; i++) expected.push(i * 3); // an array container and a bitset container
    for (let i = 0; i < 70000; i++) expected.push(1 << 20 | i); // a long run
    const bitmap = new RoaringBitmap32(expected);
    assert.deepEqual(Array.from(bitmap.toUint32Array()), expected);
  });

  test('refuses a Uint32Array constructor that hands back something too short or of another kind', (t) => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const substitutes = [
      ['a shorter Uint32Array', function Short() { return new Uint32Array(1); }],
      ['an empty Uint32Array', function Empty() { return new Uint32Array(0); }],
      ['a long enough Int32Array', function Other() { return new Int32Array(3); }],
      ['a plain array', function Plain(n) { return new Array(n); }],
    ];
    t.after(() => bitmap32._initTypes(globalThis));
    substitutes.push(['one that adds values to the bitmap first', function Growing(n) {
      bitmap.add(10).add(11).add(12);
      return new Uint32Array(n);
    }]);
    for (const [name, Substitute] of substitutes) {
      Substitute.from = Uint32Array.from;
      bitmap32._initTypes({ Uint32Array: Substitute, Buffer, Array, Set });
      assert.throws(() => bitmap.toUint32Array(), {
        name: 'Error',
        message: 'RoaringBitmap32::toUint32Array - failed to allocate memory',
      }, name);
    }
    bitmap32._initTypes(globalThis);
    assert.deepEqual(Array.from(bitmap.toUint32Array()), [1, 2, 3, 10, 11, 12]);
  });

  test('lets the error of the Uint32Array constructor through', (t) => {
    const failure = new RangeError('no room');
    function Failing() { throw failure; }
    Failing.from = Uint32Array.from;
    const bitmap = new RoaringBitmap32([1]);
    t.after(() => bitmap32._initTypes(globalThis));
    bitmap32._initTypes({ Uint32Array: Failing, Buffer, Array, Set });
    assert.throws(() => bitmap.toUint32Array(), (error) => error === failure);
  });
});

describe('toArray, toJSON and toSet', () => {
  test('give the values ascending', () => {
    const bitmap = new RoaringBitmap32([9, 1, 4294967295, 5]);
    const expected = [1, 5, 9, 4294967295];
    assert.deepEqual(bitmap.toArray(), expected);
    assert.deepEqual(bitmap.toJSON(), expected);
    assert.deepEqual(Array.from(bitmap.toSet()), expected);
    assert.ok(bitmap.toSet() instanceof Set);
    assert.equal(JSON.stringify({ b: bitmap }), '{"b":[1,5,9,4294967295]}');
  });

  test('toArray and toJSON are distinct functions', () => {
    assert.notEqual(RoaringBitmap32.prototype.toArray, RoaringBitmap32.prototype.toJSON);
  });

  test('of an empty bitmap', () => {
    assert.deepEqual(new RoaringBitmap32().toArray(), []);
    assert.equal(new RoaringBitmap32().toSet().size, 0);
  });

  test('toArray replaces a failure of the walk with its own Error; toSet lets it through', () => {
    const bitmap = new RoaringBitmap32([1]);
    const failure = new RangeError('walk failed');
    bitmap[Symbol.iterator] = () => { throw failure; };
    assert.throws(() => bitmap.toArray(), { name: 'Error', message: 'RoaringBitmap32::toArray - failed to generate array' });
    assert.throws(() => bitmap.toJSON(), { name: 'Error', message: 'RoaringBitmap32::toArray - failed to generate array' });
    assert.throws(() => bitmap.toSet(), (error) => error === failure);
  });
});

describe('toArray of more values than an array can hold', () => {
  // In a process with a small heap, where growing such an array would end the process.
  test('throws its Error at once, for toJSON and JSON.stringify too', () => {
    const script = [
      "const { RoaringBitmap32 } = require('.');",
      'const message = "RoaringBitmap32::toArray - failed to generate array";',
      'for (const bitmap of [RoaringBitmap32.fromRange(0, 2 ** 32), RoaringBitmap32.fromRange(0, 60000000)]) {',
      '  for (const read of [() => bitmap.toArray(), () => bitmap.toJSON(), () => JSON.stringify(bitmap)]) {',
      '    let thrown = null;',
      '    try { read(); } catch (error) { thrown = error; }',
      '    if (!(thrown instanceof Error) || thrown.message !== message) throw new Error(`not refused: ${thrown}`);',
      '  }',
      '}',
      "console.log(JSON.stringify(RoaringBitmap32.fromRange(0, 1000).toArray().length));",
    ].join('\n');
    const child = spawnSync(process.execPath, ['--max-old-space-size=200', '-e', script], {
      cwd: path.join(__dirname, '..'),
      encoding: 'utf8',
      timeout: 120000,
    });
    assert.equal(child.signal, null, child.stderr.slice(0, 400));
    assert.equal(child.status, 0, child.stderr.slice(0, 400));
    assert.equal(child.stdout, '1000\n');
  });
});

describe('clone', () => {
  test('gives an independent RoaringBitmap32 with the same values', () => {
    const source = new RoaringBitmap32([1, 2, 100000]);
    const changed = watch(source);
    const copy = source.clone();
    assert.notEqual(copy, source);
    assert.ok(copy instanceof RoaringBitmap32);
    assert.deepEqual(copy.toArray(), [1, 2, 100000]);
    copy.add(3);
    copy.remove(1);
    assert.deepEqual(source.toArray(), [1, 2, 100000]);
    assert.equal(changed(), false);
  });

  test('of a subclass instance is a plain RoaringBitmap32', () => {
    class Sub extends RoaringBitmap32 {}
    const copy = new Sub([1]).clone();
    assert.equal(Object.getPrototypeOf(copy), RoaringBitmap32.prototype);
    assert.deepEqual(copy.toArray(), [1]);
  });

  test('of an empty bitmap', () => {
    assert.equal(new RoaringBitmap32().clone().size, 0);
  });
});

test('queries and conversions leave the version counter alone', () => {
  const bitmap = new RoaringBitmap32([1, 2, 3]);
  const changed = watch(bitmap);
  bitmap.minimum();
  bitmap.maximum();
  bitmap.rank(2);
  bitmap.select(1);
  bitmap.toUint32Array();
  bitmap.toArray();
  bitmap.toJSON();
  bitmap.toSet();
  bitmap.clone();
  assert.equal(changed(), false);
});
