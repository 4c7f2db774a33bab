'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { valuesOf } = require('./helpers/values.js');
const { watch: openWalk } = require('./helpers/watch.js');

const TOP = 4294967296;

function range(start, end) {
  return Array.from({ length: end - start }, (_, i) => start + i);
}

// B holds 0..9 and the six values 4294967290..4294967295.
function makeB() {
  const b = new RoaringBitmap32();
  b.addRange(0, 10);
  b.addRange(4294967290, TOP);
  return b;
}

// has: hasRange on B (test rule). count: rangeCardinality on B (clamp rule). added: what addRange and fromRange
// put into an empty bitmap (clamp rule); a number stands for a size too large to list. Empty added = refused.
const cases = [
  { args: [0, 10], has: true, count: 10, added: range(0, 10) },
  { args: [0, 11], has: false, count: 10, added: range(0, 11) },
  { args: [2, 3], has: true, count: 1, added: [2] },
  { args: [20, 30], has: false, count: 0, added: range(20, 30) },
  { args: [1.5, 3.5], has: true, count: 2, added: [1, 2] },
  { args: [1.9, 3.9], has: true, count: 2, added: [1, 2] },
  { args: [-0.5, 5], has: true, count: 5, added: range(0, 5) },
  { args: [-0, 1], has: true, count: 1, added: [0] },
  { args: [-1, 5], has: false, count: 5, added: range(0, 5) },
  { args: [-10, 3], has: false, count: 3, added: [0, 1, 2] },
  { args: [-Infinity, 3], has: false, count: 3, added: [0, 1, 2] },
  { args: [5, 5], has: false, count: 0, added: [] },
  { args: [6, 5], has: false, count: 0, added: [] },
  { args: [5.2, 5.7], has: false, count: 0, added: [] },
  { args: [4.5, 5], has: false, count: 1, added: [4] },
  { args: [-10, -1], has: false, count: 0, added: [] },
  { args: [-1, -0.5], has: false, count: 0, added: [] },
  { args: [NaN, 5], has: false, count: 0, added: [] },
  { args: [0, NaN], has: false, count: 0, added: [] },
  { args: ['1', 5], has: false, count: 0, added: [] },
  { args: [1, '5'], has: false, count: 0, added: [] },
  { args: [null, 5], has: false, count: 0, added: [] },
  { args: [undefined, 5], has: false, count: 0, added: [] },
  { args: [new Number(1), 5], has: false, count: 0, added: [] },
  { args: [1n, 5n], has: false, count: 0, added: [] },
  { args: [[1], 5], has: false, count: 0, added: [] },
  { args: [1], has: false, count: 0, added: [] },
  { args: [], has: false, count: 0, added: [] },
  { args: [Infinity, 10], has: false, count: 0, added: [] },
  { args: [Infinity, Infinity], has: false, count: 0, added: [] },
  { args: [TOP, TOP + 1], has: false, count: 0, added: [] },
  { args: [4294967295, TOP], has: true, count: 1, added: [4294967295] },
  { args: [4294967290, TOP], has: true, count: 6, added: range(4294967290, TOP) },
  { args: [4294967289, TOP], has: false, count: 6, added: range(4294967289, TOP) },
  { args: [4294967295.5, TOP], has: false, count: 1, added: [4294967295] },
  { args: [4294967295, TOP + 0.5], has: false, count: 1, added: [4294967295] },
  { args: [4294967294, 4294967295.5], has: true, count: 1, added: [4294967294] },
  { args: [0, TOP + 1], has: false, count: 16, added: TOP },
  { args: [0, Infinity], has: false, count: 16, added: TOP },
  { args: [0, TOP], has: false, count: 16, added: TOP },
];

function label(args) {
  return `(${args.map((arg) => (typeof arg === 'string' ? JSON.stringify(arg) : String(arg))).join(', ')})`;
}

function assertHolds(bitmap, added, name) {
  if (typeof added === 'number') {
    assert.equal(bitmap.size, added, name);
  } else {
    assert.deepEqual(valuesOf(bitmap), added, name);
  }
}

describe('range rules', () => {
  const b = makeB();
  for (const { args, has, count, added } of cases) {
    const name = label(args);

    it(`hasRange and containsRange${name} use the test rule`, () => {
      assert.equal(b.hasRange(...args), has);
      assert.equal(b.containsRange(...args), has);
    });

    it(`rangeCardinality${name} uses the clamp rule`, () => {
      assert.equal(b.rangeCardinality(...args), count);
    });

    it(`addRange${name} and fromRange${name} use the clamp rule`, () => {
      const target = new RoaringBitmap32();
      assert.equal(target.addRange(...args), undefined);
      assertHolds(target, added, name);
      const built = RoaringBitmap32.fromRange(...args);
      assert.ok(built instanceof RoaringBitmap32);
      assertHolds(built, added, name);
    });

    const accepted = typeof added === 'number' || added.length > 0;
    it(`addRange, removeRange and flipRange${name} ${accepted ? 'move' : 'leave'} the version counter`, () => {
      for (const method of ['addRange', 'removeRange', 'flipRange']) {
        const target = new RoaringBitmap32([100000]);
        const changed = openWalk(target);
        assert.equal(target[method](...args), undefined);
        assert.equal(changed(), accepted, method);
      }
    });
  }

  it('never moves the version counter for the reading methods', () => {
    const target = makeB();
    const changed = openWalk(target);
    target.hasRange(0, 10);
    target.containsRange(0, 10);
    target.rangeCardinality(0, TOP);
    assert.equal(changed(), false);
  });

  it('moves the counter also when nothing changes', () => {
    const target = makeB();
    const changed = openWalk(target);
    target.addRange(0, 5);
    assert.equal(changed(), true);
    const other = new RoaringBitmap32([7]);
    const otherChanged = openWalk(other);
    other.removeRange(100, 200);
    assert.equal(otherChanged(), true);
  });
});

describe('range mutators', () => {
  it('flipRange changes membership of every value of the range', () => {
    const bitmap = new RoaringBitmap32([1]);
    const changed = openWalk(bitmap);
    bitmap.flipRange(0, 3);
    assert.equal(changed(), true);
    assert.deepEqual(valuesOf(bitmap), [0, 2]);
  });

  it('removeRange empties the range only', () => {
    const bitmap = makeB();
    bitmap.removeRange(2, 4294967294);
    assert.deepEqual(valuesOf(bitmap), [0, 1, 4294967294, 4294967295]);
    bitmap.removeRange(-5, Infinity);
    assert.equal(bitmap.size, 0);
  });

  it('works at the top of the 32-bit space', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.flipRange(4294967295, TOP);
    assert.deepEqual(valuesOf(bitmap), [4294967295]);
    bitmap.flipRange(4294967290, TOP);
    assert.deepEqual(valuesOf(bitmap), range(4294967290, 4294967295));
    bitmap.removeRange(4294967294, TOP);
    assert.deepEqual(valuesOf(bitmap), range(4294967290, 4294967294));
    bitmap.addRange(4294967295, TOP);
    assert.equal(bitmap.has(4294967295), true);
    assert.equal(bitmap.size, 5);
  });

  it('fills, counts, flips and clears the whole space', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.addRange(0, TOP);
    assert.equal(bitmap.size, TOP);
    assert.equal(bitmap.rangeCardinality(0, TOP), TOP);
    assert.equal(bitmap.hasRange(0, TOP), true);
    assert.equal(bitmap.hasRange(4294967295, TOP), true);
    assert.equal(bitmap.hasRange(0, TOP + 1), false);
    assert.equal(bitmap.hasRange(-1, 3), false);
    bitmap.remove(2147483648);
    assert.equal(bitmap.hasRange(0, TOP), false);
    assert.equal(bitmap.rangeCardinality(0, TOP), TOP - 1);
    bitmap.flipRange(0, TOP);
    assert.deepEqual(valuesOf(bitmap), [2147483648]);
    bitmap.flipRange(0, Infinity);
    assert.equal(bitmap.size, TOP - 1);
    bitmap.removeRange(0, TOP);
    assert.equal(bitmap.isEmpty, true);
  });
});

describe('hasRange where a container of the range is missing', () => {
  // The library reads the container after a missing last key, or past the last container.
  it('answers false when the last key of the range is absent and no container follows', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.addRange(0xfffd0000, 0xffff0000);
    assert.equal(bitmap.hasRange(0xfffe0000, TOP), false);
    assert.equal(bitmap.hasRange(0xfffd0000, 0xffff0000), true);
    const low = new RoaringBitmap32();
    low.addRange(0, 3 * 65536);
    assert.equal(low.hasRange(65536, 3 * 65536 + 5), false);
  });

  it('answers false when the last key is absent and a full container follows', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.addRange(0xfffc0000, 0xfffe0000);
    bitmap.addRange(0xffff0000, TOP);
    assert.equal(bitmap.hasRange(0xfffd0000, 0xffff0000), false);
    assert.equal(bitmap.hasRange(0xfffd0000, 0xfffe0000), true);
    assert.equal(bitmap.hasRange(0xffff0000, TOP), true);
    assert.equal(bitmap.rangeCardinality(0xfffd0000, 0xffff0000), 65536);
  });

  it('answers false when a middle container is absent', () => {
    const bitmap = new RoaringBitmap32();
    bitmap.addRange(0, 65536);
    bitmap.addRange(2 * 65536, 3 * 65536);
    assert.equal(bitmap.hasRange(10, 2 * 65536 + 10), false);
  });
});

describe('RoaringBitmap32.fromRange', () => {
  const stepCases = [
    { args: [0, 10, 3], values: [0, 3, 6, 9] },
    { args: [0, 10, 0], values: range(0, 10) },
    { args: [0, 10, -2], values: range(0, 10) },
    { args: [0, 10, 1.5], values: range(0, 10) },
    { args: [0, 10, '3'], values: range(0, 10) },
    { args: [0, 10, TOP], values: range(0, 10) },
    { args: [0, 10, undefined], values: range(0, 10) },
    { args: [1.9, 10.9, 4], values: [1, 5, 9] },
    { args: [-5, 10, 5], values: [0, 5] },
    { args: [10, 200000, 65536], values: [10, 65546, 131082, 196618] },
    { args: [4294967295, TOP, 65536], values: [4294967295] },
    { args: [4294967295, TOP, 1], values: [4294967295] },
    { args: [0, TOP, 4294967295], values: [0, 4294967295] },
    { args: [1, TOP, 4294967295], values: [1] },
    { args: [5, Infinity, 4294967290], values: [5, 4294967295] },
    { args: [4294967290, TOP, 4], values: [4294967290, 4294967294] },
    { args: [10, 0, 1], values: [] },
    { args: [NaN, 10, 1], values: [] },
  ];
  for (const { args, values } of stepCases) {
    it(`fromRange${label(args)} holds ${values.length} values`, () => {
      assert.deepEqual(valuesOf(RoaringBitmap32.fromRange(...args)), values);
    });
  }

  it('builds the progressions with steps of a container and more that reach the end of the space', () => {
    for (const end of [TOP, 4294967295]) {
      const bitmap = RoaringBitmap32.fromRange(0, end, 65536);
      assert.equal(bitmap.size, 65536);
      assert.equal(bitmap.has(0), true);
      assert.equal(bitmap.has(4294901760), true);
      assert.equal(bitmap.rangeCardinality(4294901761, TOP), 0);
      assert.equal(bitmap.rangeCardinality(1, 65536), 0);
    }
    const odd = RoaringBitmap32.fromRange(3, TOP, 100000);
    assert.equal(odd.size, Math.ceil((TOP - 3) / 100000));
    assert.equal(odd.has(3 + 42949 * 100000), true);
    assert.equal(odd.rangeCardinality(0, 100003), 1);
  });

  it('builds small steps up to the end of the space', () => {
    const bitmap = RoaringBitmap32.fromRange(0, TOP, 65535);
    assert.equal(bitmap.size, 65538);
    assert.equal(bitmap.has(4294967295), true);
    assert.equal(RoaringBitmap32.fromRange(0, TOP).size, TOP);
  });

  it('returns an empty new bitmap for a refused range', () => {
    for (const args of [[], [10, 0], ['0', 10], [TOP, Infinity]]) {
      const bitmap = RoaringBitmap32.fromRange(...args);
      assert.ok(bitmap instanceof RoaringBitmap32);
      assert.equal(bitmap.size, 0);
    }
  });

  it('returns a plain RoaringBitmap32 when reached through a subclass', () => {
    class Derived extends RoaringBitmap32 {}
    const bitmap = Derived.fromRange(0, 3);
    assert.equal(Object.getPrototypeOf(bitmap), RoaringBitmap32.prototype);
    assert.deepEqual(valuesOf(bitmap), [0, 1, 2]);
  });
});

describe('range operations near the top of the space against a model', () => {
  // Seeded so that a failure repeats; the window spans the last four containers.
  const WINDOW = 4 * 65536;
  const BASE = TOP - WINDOW;
  let seed = 0x2545f491;
  function random(n) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
  }
  function randomBound() {
    switch (random(4)) {
      case 0:
        return BASE + random(4) * 65536;
      case 1:
        return TOP - random(3);
      default:
        return BASE + random(WINDOW + 1);
    }
  }

  it('agrees with a membership array for every operation', () => {
    const bitmap = new RoaringBitmap32();
    const model = new Uint8Array(WINDOW);
    for (let step = 0; step < 400; step++) {
      let start = randomBound();
      let end = randomBound();
      if (start > end) [start, end] = [end, start];
      let present = 0;
      for (let v = start; v < end; v++) present += model[v - BASE];
      assert.equal(bitmap.rangeCardinality(start, end), present, `rangeCardinality(${start}, ${end})`);
      assert.equal(bitmap.hasRange(start, end), start < end && present === end - start, `hasRange(${start}, ${end})`);
      const method = ['addRange', 'removeRange', 'flipRange'][random(3)];
      bitmap[method](start, end);
      for (let v = start; v < end; v++) {
        const i = v - BASE;
        model[i] = method === 'addRange' ? 1 : method === 'removeRange' ? 0 : 1 - model[i];
      }
      if (random(3) === 0) bitmap.runOptimize();
      if (step % 50 === 49) {
        const expected = [];
        for (let i = 0; i < WINDOW; i++) if (model[i]) expected.push(BASE + i);
        assert.deepEqual(valuesOf(bitmap), expected, `after step ${step}`);
      }
    }
  });
});
