'use strict';
// RoaringBitmap64: values at the edges of the 32-bit buckets and of the safe-integer range, mixed number and bigint
// inputs, every refused input, algebra and comparisons checked against a Set of bigints, iteration and its change
// detection, text forms.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');
const bitmap32 = require('..');

const { RoaringBitmap64 } = bitmap32;
const TOP = 2n ** 64n;
const edges = [0n, 2n ** 32n - 1n, 2n ** 32n, 2n ** 53n - 1n, 2n ** 53n, TOP - 1n];

const sorted = (values) => [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

describe('RoaringBitmap64 values', () => {
  it('holds every edge value, given as bigint or (where safe) as number', () => {
    for (const value of edges) {
      const inputs = [value];
      if (value <= BigInt(Number.MAX_SAFE_INTEGER)) inputs.push(Number(value));
      for (const input of inputs) {
        const bitmap = new RoaringBitmap64();
        assert.equal(bitmap.add(input), bitmap);
        assert.equal(bitmap.has(input), true, String(input));
        assert.equal(bitmap.has(value), true);
        assert.equal(bitmap.size, 1);
        assert.equal(bitmap.minimum(), value);
        assert.equal(bitmap.maximum(), value);
        assert.deepEqual([...bitmap], [value]);
        assert.deepEqual(bitmap.toArray(), [value]);
        assert.deepEqual([...bitmap.toBigUint64Array()], [value]);
        assert.equal(bitmap.select(0), value);
        assert.equal(bitmap.rank(value), 1);
        assert.equal(bitmap.tryAdd(value), false);
        assert.equal(bitmap.delete(input), true);
        assert.equal(bitmap.delete(input), false);
        assert.equal(bitmap.isEmpty, true);
      }
    }
  });

  it('treats number and bigint forms of one value as the same value', () => {
    const bitmap = new RoaringBitmap64([1, 1n, 2 ** 32, 2n ** 32n, Number.MAX_SAFE_INTEGER, 2n ** 53n - 1n, -0]);
    assert.deepEqual(bitmap.toArray(), [0n, 1n, 2n ** 32n, 2n ** 53n - 1n]);
    bitmap.addMany(new Set([5, 5n, 2n ** 63n]));
    bitmap.removeMany([1n, 2 ** 32]);
    assert.deepEqual(bitmap.toArray(), [0n, 5n, 2n ** 53n - 1n, 2n ** 63n]);
    assert.equal(bitmap.has(5), true);
    assert.equal(bitmap.has(5n), true);
  });

  it('builds from nothing, arrays, iterables, a BigUint64Array, another bitmap and from()', () => {
    const values = [3n, 2n ** 40n, TOP - 1n];
    const sources = [() => values, () => new Set(values), () => new BigUint64Array(values), () => new RoaringBitmap64(values), () => values.values()];
    for (const source of sources) {
      assert.deepEqual(new RoaringBitmap64(source()).toArray(), values);
      assert.deepEqual(RoaringBitmap64.from(source()).toArray(), values);
    }
    assert.equal(new RoaringBitmap64().size, 0);
    assert.equal(new RoaringBitmap64(undefined).size, 0);
    const original = new RoaringBitmap64(values);
    const copy = new RoaringBitmap64(original);
    copy.add(7n);
    assert.equal(original.has(7n), false);
    const clone = original.clone();
    assert.equal(clone.isEqual(original), true);
    clone.clear();
    assert.equal(original.size, 3);
  });

  it('returns size as a number and clear as whether anything was removed', () => {
    const bitmap = new RoaringBitmap64([1n, TOP - 1n]);
    assert.equal(typeof bitmap.size, 'number');
    assert.equal(bitmap.clear(), true);
    assert.equal(bitmap.clear(), false);
    assert.equal(bitmap.minimum(), undefined);
    assert.equal(bitmap.maximum(), undefined);
    assert.equal(bitmap.select(0), undefined);
  });

  const refusedValues = [
    ['a negative bigint', -1n, RangeError],
    ['2^64', TOP, RangeError],
    ['a negative number', -1, RangeError],
    ['a fraction', 1.5, RangeError],
    ['NaN', NaN, RangeError],
    ['Infinity', Infinity, RangeError],
    ['2^53 as a number', 2 ** 53, RangeError],
    ['a numeric string', '1', TypeError],
    ['undefined', undefined, TypeError],
    ['null', null, TypeError],
    ['an object', {}, TypeError],
    ['a Number object', Object(1), TypeError],
    ['a boolean', true, TypeError],
    ['a symbol', Symbol('x'), TypeError],
  ];
  const valueMethods = ['has', 'add', 'tryAdd', 'delete', 'remove', 'rank', 'select', 'nextValue', 'previousValue'];

  it('refuses every value that is not a bigint in [0, 2^64) or a safe integer >= 0, naming the method', () => {
    const bitmap = new RoaringBitmap64([1n]);
    for (const method of valueMethods) {
      for (const [label, value, type] of refusedValues) {
        assert.throws(() => bitmap[method](value), (error) => {
          assert.equal(error.constructor, type, `${method}(${label})`);
          assert.match(error.message, new RegExp(`^RoaringBitmap64::${method} - `));
          return true;
        });
      }
    }
    assert.deepEqual(bitmap.toArray(), [1n]);
  });

  it('refuses bulk input holding any refused value, changing nothing', () => {
    const bitmap = new RoaringBitmap64([1n]);
    for (const [label, value, type] of refusedValues) {
      for (const method of ['addMany', 'removeMany']) {
        assert.throws(() => bitmap[method]([2n, value]), type, `${method} ${label}`);
      }
      assert.throws(() => new RoaringBitmap64([value]), type, label);
    }
    for (const bad of [5, 5n, 'abc', null, {}, new Uint8Array(2).buffer]) {
      assert.throws(() => bitmap.addMany(bad), { name: 'TypeError', message: /^RoaringBitmap64::addMany - values must be/ });
    }
    assert.equal(new RoaringBitmap64(null).size, 0, 'null makes the empty bitmap, as for RoaringBitmap32');
    assert.throws(() => new RoaringBitmap64([-1n]), { name: 'RangeError', message: /^RoaringBitmap64::constructor - / });
    assert.throws(() => bitmap.addMany(new BigInt64Array([-1n])), RangeError);
    assert.deepEqual(bitmap.toArray(), [1n]);
  });

  it('refuses other classes as operands and methods called on foreign receivers', () => {
    const bitmap = new RoaringBitmap64([1n]);
    const other32 = new bitmap32.RoaringBitmap32([1]);
    for (const method of ['andInPlace', 'orInPlace', 'xorInPlace', 'andNotInPlace', 'isSubset', 'isStrictSubset',
      'isEqual', 'intersects', 'andCardinality', 'orCardinality', 'xorCardinality', 'andNotCardinality', 'jaccardIndex']) {
      for (const operand of [undefined, other32, [1n], {}]) {
        assert.throws(() => bitmap[method](operand), { name: 'TypeError', message: `RoaringBitmap64::${method} - argument must be a RoaringBitmap64` });
      }
    }
    for (const method of ['and', 'or', 'xor', 'andNot']) {
      assert.throws(() => RoaringBitmap64[method](bitmap, other32), TypeError);
      assert.throws(() => RoaringBitmap64[method](undefined, bitmap), TypeError);
    }
    assert.throws(() => RoaringBitmap64.orMany(bitmap, other32), TypeError);
    assert.throws(() => RoaringBitmap64.orMany([bitmap, 1n]), TypeError);
    assert.throws(() => RoaringBitmap64.prototype.has.call(other32, 1n), TypeError);
    assert.throws(() => RoaringBitmap64.prototype.add.call({}, 1n), TypeError);
  });
});

// A table of pairs (a, b), each checked as two bitmaps against the same two Sets of bigints.
function pairTable() {
  const dense = Array.from({ length: 5000 }, (_, i) => 2n ** 32n + BigInt(i * 3));
  const run = Array.from({ length: 70000 }, (_, i) => BigInt(i));
  return [
    ['both empty', [], []],
    ['one empty', [1n, 2n ** 40n], []],
    ['equal', edges, edges],
    ['disjoint buckets', [1n, 2n], [2n ** 32n, 2n ** 33n]],
    ['same bucket, overlapping', [1n, 2n, 3n], [2n, 3n, 4n]],
    ['subset', [2n ** 53n], edges],
    ['dense against sparse', dense, [2n ** 32n, 2n ** 32n + 3n, 2n ** 32n + 1n, TOP - 1n]],
    ['runs against a shifted run', run, run.map((v) => v + 30000n)],
    ['edges against their neighbours', edges, edges.filter((v) => v > 0n).map((v) => v - 1n)],
  ];
}

describe('RoaringBitmap64 algebra and comparisons against Sets of bigints', () => {
  const ops = {
    and: (a, b) => new Set([...a].filter((v) => b.has(v))),
    or: (a, b) => new Set([...a, ...b]),
    xor: (a, b) => new Set([...[...a].filter((v) => !b.has(v)), ...[...b].filter((v) => !a.has(v))]),
    andNot: (a, b) => new Set([...a].filter((v) => !b.has(v))),
  };

  for (const [label, left, right] of pairTable()) {
    it(label, () => {
      for (const [x, y] of [[left, right], [right, left]]) {
        const a = new RoaringBitmap64(x);
        const b = new RoaringBitmap64(y);
        const sa = new Set(x);
        const sb = new Set(y);
        for (const [name, op] of Object.entries(ops)) {
          const expected = sorted(op(sa, sb));
          assert.deepEqual(RoaringBitmap64[name](a, b).toArray(), expected, `static ${name}`);
          const inPlace = a.clone();
          assert.equal(inPlace[`${name}InPlace`](b), inPlace);
          assert.deepEqual(inPlace.toArray(), expected, `${name}InPlace`);
          if (name !== 'or') assert.equal(a[`${name}Cardinality`](b), expected.length, `${name}Cardinality`);
          else assert.equal(a.orCardinality(b), expected.length);
        }
        assert.deepEqual(RoaringBitmap64.orMany(a, b, a).toArray(), sorted(ops.or(sa, sb)));
        assert.deepEqual(RoaringBitmap64.orMany([a, b]).toArray(), sorted(ops.or(sa, sb)));
        const both = ops.and(sa, sb).size;
        const either = ops.or(sa, sb).size;
        assert.equal(Number.isNaN(a.jaccardIndex(b)) ? NaN : a.jaccardIndex(b), either === 0 ? NaN : both / either);
        const subset = [...sa].every((v) => sb.has(v));
        assert.equal(a.isSubset(b), subset);
        assert.equal(a.isStrictSubset(b), subset && sa.size < sb.size);
        assert.equal(a.isEqual(b), subset && sa.size === sb.size);
        assert.equal(a.intersects(b), both > 0);
      }
    });
  }

  it('combines a bitmap with itself', () => {
    const a = new RoaringBitmap64(edges);
    assert.deepEqual(a.clone().andInPlace(a).toArray(), edges);
    assert.deepEqual(a.clone().orInPlace(a).toArray(), edges);
    const x = a.clone();
    assert.equal(x.xorInPlace(x).size, 0);
    const d = a.clone();
    assert.equal(d.andNotInPlace(d).size, 0);
    assert.deepEqual(RoaringBitmap64.xor(a, a).toArray(), []);
    assert.deepEqual(RoaringBitmap64.and(a, a).toArray(), edges);
    assert.equal(a.isStrictSubset(a), false);
    assert.equal(a.addMany(a), a);
    assert.deepEqual(a.toArray(), edges);
  });
});

describe('RoaringBitmap64 ranges, ranks and neighbours', () => {
  const ranges = [
    [0n, 10n],
    [2n ** 32n - 5n, 2n ** 32n + 5n],
    [2n ** 53n - 2n, 2n ** 53n + 2n],
    [TOP - 3n, TOP],
  ];

  it('adds, counts, tests and removes ranges across bucket boundaries up to 2^64', () => {
    const bitmap = new RoaringBitmap64();
    for (const [start, end] of ranges) bitmap.addRange(start, end);
    const expected = ranges.flatMap(([s, e]) => Array.from({ length: Number(e - s) }, (_, i) => s + BigInt(i)));
    assert.deepEqual(bitmap.toArray(), expected);
    for (const [start, end] of ranges) {
      assert.equal(bitmap.hasRange(start, end), true);
      assert.equal(bitmap.rangeCardinality(start, end), Number(end - start));
      assert.equal(bitmap.hasRange(start, end + (end === TOP ? 0n : 1n)), end === TOP);
    }
    assert.equal(bitmap.rangeCardinality(0, TOP), expected.length);
    assert.equal(bitmap.rangeCardinality(5, 2 ** 32), 5 + 5);
    bitmap.removeRange(2n ** 32n - 2n, TOP - 1n);
    assert.deepEqual(bitmap.toArray(), [...expected.filter((v) => v < 2n ** 32n - 2n), TOP - 1n]);
    bitmap.removeRange(0, TOP);
    assert.equal(bitmap.size, 0);
  });

  it('treats start >= end as an empty range and refuses bad bounds', () => {
    const bitmap = new RoaringBitmap64([5n]);
    for (const [start, end] of [[5, 5], [6, 5], [TOP, TOP]]) {
      bitmap.addRange(start, end);
      bitmap.removeRange(start, end);
      assert.equal(bitmap.hasRange(start, end), false);
      assert.equal(bitmap.rangeCardinality(start, end), 0);
    }
    assert.deepEqual(bitmap.toArray(), [5n]);
    for (const method of ['addRange', 'removeRange', 'hasRange', 'rangeCardinality']) {
      for (const [start, end, type] of [[-1n, 2n, RangeError], [0n, TOP + 1n, RangeError], [0.5, 2, RangeError],
        ['0', 2, TypeError], [0, undefined, TypeError], [0, null, TypeError]]) {
        assert.throws(() => bitmap[method](start, end), { name: type.name, message: new RegExp(`^RoaringBitmap64::${method} - `) });
      }
    }
    assert.throws(() => bitmap.addRange(0n, TOP), { name: 'RangeError', message: 'RoaringBitmap64::addRange - a range may add at most 2^36 values at once' });
    bitmap.addRange(TOP - 2n ** 33n, TOP);
    assert.equal(bitmap.size, 2 ** 33 + 1);
    assert.equal(bitmap.has(TOP - 1n), true);
  });

  it('answers rank, select, nextValue and previousValue like a sorted array', () => {
    const values = sorted(new Set([...edges, 7n, 2n ** 32n + 9n, 2n ** 60n]));
    const bitmap = new RoaringBitmap64(values);
    const probes = sorted(new Set([...values, ...values.map((v) => (v > 0n ? v - 1n : v)), ...values.map((v) => (v < TOP - 1n ? v + 1n : v))]));
    for (const x of probes) {
      assert.equal(bitmap.rank(x), values.filter((v) => v <= x).length, `rank ${x}`);
      assert.equal(bitmap.nextValue(x), values.find((v) => v >= x), `next ${x}`);
      assert.equal(bitmap.previousValue(x), values.findLast((v) => v <= x), `previous ${x}`);
    }
    values.forEach((v, i) => assert.equal(bitmap.select(i), v));
    assert.equal(bitmap.select(values.length), undefined);
    assert.equal(bitmap.select(2n ** 63n), undefined);
  });

  it('selects through the last ranks of a full 32-bit bucket ending in a bitset container', () => {
    // The library's 32-bit select keeps its running rank in 32 bits: past the last full container it wraps.
    const base = 5n << 32n;
    const lastKey = base + 2n ** 32n - 2n ** 16n;
    const bitmap = new RoaringBitmap64([3n]);
    bitmap.addRange(base, lastKey);
    bitmap.addMany(Array.from({ length: 2 ** 16 }, (_, k) => lastKey + BigInt(k)));
    assert.equal(bitmap.size, 1 + 2 ** 32);
    for (const rank of [1, 2 ** 32 - 2 ** 16, 2 ** 32 - 2 ** 16 + 1, 2 ** 32 - 1, 2 ** 32]) {
      assert.equal(bitmap.select(rank), base + BigInt(rank - 1), `select ${rank}`);
    }
    assert.equal(bitmap.select(2 ** 32 + 1), undefined);
    assert.equal(bitmap.nextValue(base + 2n ** 32n - 3n), base + 2n ** 32n - 3n);
    assert.equal(bitmap.previousValue(base + 2n ** 32n - 1n), base + 2n ** 32n - 1n);
  });

  it('keeps its content through runOptimize and shrinkToFit', () => {
    const bitmap = new RoaringBitmap64();
    bitmap.addRange(2n ** 40n, 2n ** 40n + 100000n);
    const before = bitmap.toArray();
    assert.equal(typeof bitmap.runOptimize(), 'boolean');
    assert.equal(typeof bitmap.shrinkToFit(), 'number');
    assert.deepEqual(bitmap.toArray(), before);
  });
});

describe('RoaringBitmap64 iteration and text', () => {
  it('walks many batches across buckets in ascending order', () => {
    const bitmap = new RoaringBitmap64();
    bitmap.addRange(2n ** 32n - 5000n, 2n ** 32n + 5000n);
    bitmap.add(TOP - 1n);
    const walked = [...bitmap];
    assert.equal(walked.length, 10001);
    assert.deepEqual(walked, bitmap.toArray());
    assert.equal(walked[4999], 2n ** 32n - 1n);
    assert.equal(walked[5000], 2n ** 32n);
    assert.equal(walked.at(-1), TOP - 1n);
  });

  const changes = [
    ['add', (b) => b.add(10n ** 15n)],
    ['delete', (b) => b.delete(0n)],
    ['clear', (b) => b.clear()],
    ['addMany', (b) => b.addMany([2n ** 50n])],
    ['addRange', (b) => b.addRange(2n ** 50n, 2n ** 50n + 3n)],
    ['andInPlace', (b) => b.andInPlace(new RoaringBitmap64([1n]))],
    ['runOptimize', (b) => b.runOptimize()],
  ];
  for (const [label, change] of changes) {
    it(`refuses the next batch after ${label} during the walk`, () => {
      const bitmap = new RoaringBitmap64();
      bitmap.addRange(0, 10000);
      const iterator = bitmap[Symbol.iterator]();
      assert.equal(iterator.next().value, 0n);
      change(bitmap);
      assert.throws(() => {
        for (let r = iterator.next(); !r.done; r = iterator.next());
      }, { name: 'Error', message: 'RoaringBitmap64 iterator - bitmap changed while iterating' });
    });
  }

  it('lets a finished or abandoned walk go and survives tampering with its cursor', () => {
    const bitmap = new RoaringBitmap64([1n, 2n]);
    const iterator = bitmap[Symbol.iterator]();
    assert.deepEqual(iterator.return(5), { value: 5, done: true });
    assert.deepEqual(iterator.next(), { value: undefined, done: true });
    // The cursor is a field of the iterator, so JavaScript can change it: every slot is checked before use. The
    // bounds are 32-bit halves: [start high, start low, end high, end low, descending, version].
    for (const [slot, value] of [[0, 1e12], [1, 2 ** 33], [0, -1], [1, 0.5], [2, NaN], [3, -1], [2, 2 ** 32 + 1]]) {
      const walk = bitmap[Symbol.iterator]();
      walk._cursor[slot] = value;
      walk._index = walk._count;
      assert.throws(() => walk.next(), TypeError, `cursor slot ${slot} = ${value}`);
    }
    const walk = bitmap[Symbol.iterator]();
    walk._cursor[5] = 12345;
    walk._index = walk._count;
    assert.throws(() => walk.next(), { message: 'RoaringBitmap64 iterator - bitmap changed while iterating' });
    assert.equal(Object.getOwnPropertyNames(bitmap32).includes('_readRoaringBitmap64'), false);
  });

  it('prints as toString, contentToString and util.inspect', () => {
    const bitmap = new RoaringBitmap64([1n, TOP - 1n]);
    assert.equal(String(bitmap), 'RoaringBitmap64:2');
    assert.equal(bitmap.contentToString(), '[1,18446744073709551615]');
    assert.equal(bitmap.contentToString(2), '[1...]');
    assert.equal(bitmap.contentToString(0), '[...]');
    assert.equal(new RoaringBitmap64().contentToString(), '[]');
    assert.equal(util.inspect(bitmap), 'RoaringBitmap64(2) { 1n, 18446744073709551615n }');
    assert.equal(util.inspect(new RoaringBitmap64()), 'RoaringBitmap64(0) {}');
    const many = new RoaringBitmap64();
    many.addRange(0, 1000);
    assert.match(util.inspect(many), /^RoaringBitmap64\(1000\) \{ 0n, 1n, .* more \}$/);
  });
});
