'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = require('..');

const TOP = 4294967296;
const predicates = ['isSubset', 'isStrictSubset', 'isEqual', 'intersects'];
const measures = ['andCardinality', 'orCardinality', 'andNotCardinality', 'xorCardinality', 'jaccardIndex'];

function bitmap(values) {
  return new RoaringBitmap32(values);
}

function full() {
  const result = new RoaringBitmap32();
  result.addRange(0, TOP);
  return result;
}

function compareAll(a, b) {
  const answers = {};
  for (const name of [...predicates, ...measures]) answers[name] = a[name](b);
  return answers;
}

describe('comparisons of two bitmaps', () => {
  const cases = [
    {
      name: '{1, 2} with {2, 3}',
      a: () => bitmap([1, 2]),
      b: () => bitmap([2, 3]),
      expected: {
        isSubset: false, isStrictSubset: false, isEqual: false, intersects: true,
        andCardinality: 1, orCardinality: 3, andNotCardinality: 1, xorCardinality: 2, jaccardIndex: 1 / 3,
      },
    },
    {
      name: 'two empty bitmaps',
      a: () => bitmap(),
      b: () => bitmap(),
      expected: {
        isSubset: true, isStrictSubset: false, isEqual: true, intersects: false,
        andCardinality: 0, orCardinality: 0, andNotCardinality: 0, xorCardinality: 0, jaccardIndex: NaN,
      },
    },
    {
      name: 'an empty bitmap with {5}',
      a: () => bitmap(),
      b: () => bitmap([5]),
      expected: {
        isSubset: true, isStrictSubset: true, isEqual: false, intersects: false,
        andCardinality: 0, orCardinality: 1, andNotCardinality: 0, xorCardinality: 1, jaccardIndex: 0,
      },
    },
    {
      name: '{1, 2} with {1, 2, 3}',
      a: () => bitmap([1, 2]),
      b: () => bitmap([1, 2, 3]),
      expected: {
        isSubset: true, isStrictSubset: true, isEqual: false, intersects: true,
        andCardinality: 2, orCardinality: 3, andNotCardinality: 0, xorCardinality: 1, jaccardIndex: 2 / 3,
      },
    },
    {
      name: 'two equal bitmaps made apart',
      a: () => bitmap([7, 100000, 4294967295]),
      b: () => bitmap([4294967295, 7, 100000]),
      expected: {
        isSubset: true, isStrictSubset: false, isEqual: true, intersects: true,
        andCardinality: 3, orCardinality: 3, andNotCardinality: 0, xorCardinality: 0, jaccardIndex: 1,
      },
    },
    {
      name: 'two full bitmaps',
      a: full,
      b: full,
      expected: {
        isSubset: true, isStrictSubset: false, isEqual: true, intersects: true,
        andCardinality: TOP, orCardinality: TOP, andNotCardinality: 0, xorCardinality: 0, jaccardIndex: 1,
      },
    },
  ];
  for (const { name, a, b, expected } of cases) {
    it(name, () => {
      assert.deepEqual(compareAll(a(), b()), expected);
    });
  }
});

describe('subset tests of run containers against array containers', () => {
  // A run container against an array container: the answer agrees with the cardinality of the difference, also
  // when a run ends on the array's last value or just past it.
  const runs = (...pairs) => {
    const result = new RoaringBitmap32();
    for (const [start, end] of pairs) result.addRange(start, end);
    result.runOptimize();
    return result;
  };
  // Built with the value after its end, then without it: the slot past the array's last value holds that value.
  const array = (start, end, without = []) => {
    const result = bitmap(Array.from({ length: end - start + 1 }, (_, i) => start + i).filter((v) => !without.includes(v)));
    result.remove(end);
    return result;
  };
  const cases = [
    ['a run one past the array', runs([50, 101]), array(0, 100)],
    ['a run ending on the array\'s last value', runs([50, 100]), array(0, 100)],
    ['a run over a gap of the array', runs([10, 20]), array(0, 100, [15])],
    ['two runs, the second one past the array', runs([0, 10], [95, 101]), array(0, 100)],
    ['a run starting on the array\'s last value', runs([99, 101]), array(0, 100)],
    ['runs inside the array', runs([0, 10], [20, 30], [99, 100]), array(0, 100)],
    ['a run in a later container than the array reaches', runs([65536 + 5, 65536 + 9]), array(65536, 65536 + 9, [65536 + 8])],
  ];
  for (const [name, a, b] of cases) {
    it(`agree with andNotCardinality: ${name}`, () => {
      const subset = a.andNotCardinality(b) === 0;
      assert.equal(a.isSubset(b), subset);
      assert.equal(a.isStrictSubset(b), subset && b.size > a.size);
      assert.equal(a.isSubsetOf(b), subset);
      assert.equal(b.isSupersetOf(a), subset);
    });
  }

  it('answer false for the case of the report', () => {
    const b1 = bitmap(Array.from({ length: 101 }, (_, i) => i));
    b1.remove(100);
    const b2 = new RoaringBitmap32();
    b2.addRange(50, 101);
    assert.equal(b2.andNotCardinality(b1), 1);
    assert.equal(b2.isSubset(b1), false);
    assert.equal(b2.isStrictSubset(b1), false);
  });
});

describe('comparisons of a bitmap with itself', () => {
  it('answers without a second operand', () => {
    const a = bitmap([1, 2, 3]);
    assert.deepEqual(compareAll(a, a), {
      isSubset: true, isStrictSubset: false, isEqual: true, intersects: true,
      andCardinality: 3, orCardinality: 3, andNotCardinality: 0, xorCardinality: 0, jaccardIndex: 1,
    });
  });

  it('answers for an empty bitmap', () => {
    const a = bitmap();
    assert.deepEqual(compareAll(a, a), {
      isSubset: true, isStrictSubset: false, isEqual: true, intersects: false,
      andCardinality: 0, orCardinality: 0, andNotCardinality: 0, xorCardinality: 0, jaccardIndex: NaN,
    });
  });
});

describe('comparisons without a bitmap argument', () => {
  const arguments_ = [[], [undefined], [null], [5], [[1, 2]], [new Uint32Array([1, 2])], [{}], [new Set([1])]];
  for (const args of arguments_) {
    it(`answer false and -1 for (${args.map(String).join(', ')})`, () => {
      const a = bitmap([1, 2]);
      for (const name of predicates) assert.equal(a[name](...args), false, name);
      for (const name of measures) assert.equal(a[name](...args), -1, name);
    });
  }

  it('answer false and -1 for an object that only inherits from the class', () => {
    const a = bitmap([1, 2]);
    const impostor = Object.create(RoaringBitmap32.prototype);
    for (const name of predicates) assert.equal(a[name](impostor), false, name);
    for (const name of measures) assert.equal(a[name](impostor), -1, name);
  });
});

describe('comparisons change nothing', () => {
  it('leaves both version counters alone', () => {
    const a = bitmap([1, 2]);
    const b = bitmap([2, 3]);
    const walks = [a, b].map((target) => new RoaringBitmap32BufferedIterator(target, new Uint32Array(1)));
    compareAll(a, b);
    compareAll(a, a);
    for (const walk of walks) assert.equal(walk.fill(), 1);
    assert.equal(a.size, 2);
    assert.equal(b.size, 2);
  });
});
