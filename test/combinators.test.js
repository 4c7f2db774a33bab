'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = require('..');
const { valuesOf } = require('./helpers/values.js');

const CHANGED = 'RoaringBitmap32 iterator - bitmap changed while iterating';

function bitmap(values) {
  return new RoaringBitmap32(values);
}

describe('two-operand combinators', () => {
  const operations = [
    { name: 'and', messageName: 'and', sample: [2, 3], self: [1, 2, 3] },
    { name: 'or', messageName: 'or', sample: [1, 2, 3, 4], self: [1, 2, 3] },
    { name: 'xor', messageName: 'xor', sample: [1, 4], self: [] },
    { name: 'andNot', messageName: 'andnot', sample: [1], self: [] },
  ];

  for (const { name, messageName, sample, self } of operations) {
    it(`${name} returns a new bitmap and leaves its inputs alone`, () => {
      const a = bitmap([1, 2, 3]);
      const b = bitmap([2, 3, 4]);
      const walks = [a, b].map((input) => new RoaringBitmap32BufferedIterator(input, new Uint32Array(1)));
      const result = RoaringBitmap32[name](a, b, 'ignored');
      assert.ok(result instanceof RoaringBitmap32);
      assert.notEqual(result, a);
      assert.notEqual(result, b);
      assert.deepEqual(valuesOf(result), sample);
      assert.deepEqual(valuesOf(a), [1, 2, 3]);
      assert.deepEqual(valuesOf(b), [2, 3, 4]);
      for (const walk of walks) assert.equal(walk.fill(), 1);
      a.add(100);
      assert.deepEqual(valuesOf(result), sample);
    });

    it(`${name} of a bitmap with itself`, () => {
      const a = bitmap([1, 2, 3]);
      const result = RoaringBitmap32[name](a, a);
      assert.notEqual(result, a);
      assert.deepEqual(valuesOf(result), self);
      assert.deepEqual(valuesOf(a), [1, 2, 3]);
    });

    it(`${name} throws its messages`, () => {
      const a = bitmap([1]);
      const prefix = `RoaringBitmap32::${messageName}`;
      const errorCases = [
        { args: [], message: `${prefix} expects 2 arguments` },
        { args: [a], message: `${prefix} expects 2 arguments` },
        { args: [1, a], message: `${prefix} first argument must be a RoaringBitmap32` },
        { args: [undefined, undefined], message: `${prefix} first argument must be a RoaringBitmap32` },
        { args: [[1], [2]], message: `${prefix} first argument must be a RoaringBitmap32` },
        { args: [a, [1]], message: `${prefix} second argument must be a RoaringBitmap32` },
        { args: [a, undefined], message: `${prefix} second argument must be a RoaringBitmap32` },
        { args: [a, Object.create(RoaringBitmap32.prototype)], message: `${prefix} second argument must be a RoaringBitmap32` },
      ];
      for (const { args, message } of errorCases) {
        assert.throws(() => RoaringBitmap32[name](...args), { name: 'TypeError', message });
      }
    });
  }
});

describe('orMany and xorMany', () => {
  const a = () => bitmap([1, 2, 3]);
  const b = () => bitmap([3, 4, 100000]);
  const c = () => bitmap([1, 3, 5, 4294967295]);

  it('return a new empty bitmap for no input', () => {
    for (const name of ['orMany', 'xorMany']) {
      for (const args of [[], [[]]]) {
        const result = RoaringBitmap32[name](...args);
        assert.ok(result instanceof RoaringBitmap32, name);
        assert.equal(result.size, 0, name);
      }
    }
  });

  it('return an independent copy of a single input', () => {
    for (const name of ['orMany', 'xorMany']) {
      const input = a();
      for (const args of [[input], [[input]]]) {
        const result = RoaringBitmap32[name](...args);
        assert.notEqual(result, input);
        assert.deepEqual(valuesOf(result), [1, 2, 3]);
        result.add(9);
        assert.deepEqual(valuesOf(input), [1, 2, 3]);
      }
    }
  });

  it('answer a huge sparse array by its elements, without reserving room for its length', () => {
    const message = (name) => `RoaringBitmap32::${name} accepts only RoaringBitmap32 instances`;
    for (const name of ['orMany', 'xorMany']) {
      const holes = [];
      holes.length = 2 ** 32 - 1;
      assert.throws(() => RoaringBitmap32[name](holes), { name: 'TypeError', message: message(name) });
      const led = [a(), b()];
      led.length = 2 ** 32 - 1;
      assert.throws(() => RoaringBitmap32[name](led), { name: 'TypeError', message: message(name) });
    }
  });

  it('combine arguments and the elements of one array alike', () => {
    const union = [1, 2, 3, 4, 5, 100000, 4294967295];
    const odd = [2, 3, 4, 5, 100000, 4294967295];
    assert.deepEqual(valuesOf(RoaringBitmap32.orMany(a(), b(), c())), union);
    assert.deepEqual(valuesOf(RoaringBitmap32.orMany([a(), b(), c()])), union);
    assert.deepEqual(valuesOf(RoaringBitmap32.xorMany(a(), b(), c())), odd);
    assert.deepEqual(valuesOf(RoaringBitmap32.xorMany([a(), b(), c()])), odd);
    assert.deepEqual(valuesOf(RoaringBitmap32.orMany(a(), b())), [1, 2, 3, 4, 100000]);
    assert.deepEqual(valuesOf(RoaringBitmap32.xorMany([a(), b()])), [1, 2, 4, 100000]);
  });

  it('handle the same bitmap given twice', () => {
    const input = a();
    assert.deepEqual(valuesOf(RoaringBitmap32.orMany(input, input)), [1, 2, 3]);
    assert.deepEqual(valuesOf(RoaringBitmap32.orMany([input, input])), [1, 2, 3]);
    assert.equal(RoaringBitmap32.xorMany(input, input).size, 0);
    assert.equal(RoaringBitmap32.xorMany([input, input]).size, 0);
    assert.deepEqual(valuesOf(input), [1, 2, 3]);
  });

  it('combine many large inputs', () => {
    const inputs = [];
    for (let i = 0; i < 100; i++) inputs.push(RoaringBitmap32.fromRange(i * 1000, i * 1000 + 2000));
    assert.equal(RoaringBitmap32.orMany(inputs).size, 101000);
    assert.equal(RoaringBitmap32.xorMany(...inputs).size, 2000);
  });

  it('leave their inputs and their version counters alone', () => {
    const inputs = [a(), b(), c()];
    const walks = inputs.map((input) => new RoaringBitmap32BufferedIterator(input, new Uint32Array(1)));
    RoaringBitmap32.orMany(inputs);
    RoaringBitmap32.xorMany(...inputs);
    for (const walk of walks) assert.equal(walk.fill(), 1);
  });

  it('throw their messages for inputs that are not bitmaps', () => {
    const throwingElement = [];
    Object.defineProperty(throwingElement, 0, {
      get() {
        throw new Error('element read');
      },
    });
    const throwingSecond = [bitmap([1])];
    Object.defineProperty(throwingSecond, 1, {
      get() {
        throw new Error('element read');
      },
    });
    const badInputs = [
      [5],
      [undefined],
      [null],
      [new Uint32Array([1])],
      [[1]],
      [[bitmap([1]), 1]],
      [[1, bitmap([1])]],
      [[bitmap([1]), bitmap([2]), undefined]],
      [bitmap([1]), [bitmap([2])]],
      [bitmap([1]), undefined],
      [bitmap([1]), bitmap([2]), 3],
      [throwingElement],
      [throwingSecond],
    ];
    for (const name of ['orMany', 'xorMany']) {
      const message = `RoaringBitmap32::${name} accepts only RoaringBitmap32 instances`;
      for (const args of badInputs) {
        assert.throws(() => RoaringBitmap32[name](...args), { name: 'TypeError', message });
      }
    }
  });
});

describe('swap', () => {
  function openWalk(target) {
    const iterator = new RoaringBitmap32BufferedIterator(target, new Uint32Array(1));
    return () => iterator.fill();
  }

  it('exchanges the contents and invalidates walks over both', () => {
    const a = bitmap([1, 2]);
    const b = RoaringBitmap32.fromRange(0, 70000);
    const walkA = openWalk(a);
    const walkB = openWalk(b);
    assert.equal(RoaringBitmap32.swap(a, b), undefined);
    assert.equal(a.size, 70000);
    assert.equal(a.has(69999), true);
    assert.deepEqual(valuesOf(b), [1, 2]);
    assert.throws(walkA, { name: 'Error', message: CHANGED });
    assert.throws(walkB, { name: 'Error', message: CHANGED });
    // Each keeps working on its new content.
    a.add(4294967295);
    b.add(3);
    assert.equal(a.size, 70001);
    assert.deepEqual(valuesOf(b), [1, 2, 3]);
  });

  it('swaps with an empty bitmap', () => {
    const a = bitmap([5]);
    const b = bitmap();
    RoaringBitmap32.swap(a, b);
    assert.equal(a.isEmpty, true);
    assert.deepEqual(valuesOf(b), [5]);
  });

  it('changes nothing when given the same bitmap twice', () => {
    const a = bitmap([1, 2]);
    const walk = openWalk(a);
    assert.equal(RoaringBitmap32.swap(a, a), undefined);
    assert.equal(walk(), 1);
    assert.deepEqual(valuesOf(a), [1, 2]);
  });

  it('throws its messages', () => {
    const a = bitmap([1]);
    const errorCases = [
      { args: [], message: 'RoaringBitmap32::swap expects 2 arguments' },
      { args: [a], message: 'RoaringBitmap32::swap expects 2 arguments' },
      { args: [[1], a], message: 'RoaringBitmap32::swap first argument must be a RoaringBitmap32' },
      { args: [undefined, a], message: 'RoaringBitmap32::swap first argument must be a RoaringBitmap32' },
      { args: [a, 1], message: 'RoaringBitmap32::swap second argument must be a RoaringBitmap32' },
      { args: [a, null], message: 'RoaringBitmap32::swap second argument must be a RoaringBitmap32' },
    ];
    for (const { args, message } of errorCases) {
      assert.throws(() => RoaringBitmap32.swap(...args), { name: 'TypeError', message });
    }
    assert.deepEqual(valuesOf(a), [1]);
  });
});
