'use strict';
// values(options), keys(options), entries() and forEach over bitmaps of every container kind, checked against a
// plain sorted array; the iterators' shape; changes during a ranged or reverse walk.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { navigationFixtures, expected } = require('./helpers/fixtures.js');

const fixtures = navigationFixtures();
const IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));
const END = 4294967296;

describe('ranged and reverse walks', () => {
  for (const method of ['values', 'keys']) {
    for (const { name, bitmap, values } of fixtures) {
      it(`${method}({ start, end, reverse }) over ${name}`, () => {
        const n = values.length;
        const content = n === 0 ? [] : [values[0], values[0] + 1, values[n >> 1], values[n >> 1] + 1, values[n - 1], values[n - 1] + 1];
        const points = [...new Set([0, 65535, 65536, 65537, 4294967295, END, ...content])].sort((a, b) => a - b);
        const cases = [[undefined, undefined]];
        for (const start of points) for (const end of points) if (start <= end) cases.push([start, end]);
        for (const [start, end] of cases) {
          const want = expected.range(values, start ?? 0, end ?? END);
          const label = `[${start}, ${end})`;
          assert.deepEqual(Uint32Array.from(bitmap[method]({ start, end })), want, label);
          assert.deepEqual(Uint32Array.from(bitmap[method]({ start, end, reverse: true })), want.slice().reverse(), `${label} reverse`);
        }
      });
    }
  }

  it('takes every option as optional, reverse by truthiness', () => {
    const bitmap = new RoaringBitmap32([1, 5, 9]);
    assert.deepEqual([...bitmap.values()], [1, 5, 9]);
    assert.deepEqual([...bitmap.values({})], [1, 5, 9]);
    assert.deepEqual([...bitmap.values({ start: 5 })], [5, 9]);
    assert.deepEqual([...bitmap.values({ end: 5 })], [1]);
    assert.deepEqual([...bitmap.values({ reverse: 1 })], [9, 5, 1]);
    assert.deepEqual([...bitmap.values({ reverse: '' })], [1, 5, 9]);
    assert.deepEqual([...bitmap.keys({ start: 2, reverse: true })], [9, 5]);
    assert.deepEqual([...new RoaringBitmap32().values({ reverse: true })], []);
  });

  it('walks long ranges in both directions across batch boundaries', () => {
    const bitmap = RoaringBitmap32.fromRange(1000, 30000, 3);
    const values = Array.from(bitmap);
    assert.deepEqual(Array.from(bitmap.values({ start: 2000, end: 29000 })), values.filter((v) => v >= 2000 && v < 29000));
    assert.deepEqual(Array.from(bitmap.values({ reverse: true })), values.slice().reverse());
  });
});

describe('entries and forEach', () => {
  for (const { name, bitmap, values } of fixtures) {
    it(`over ${name}`, () => {
      const pairs = Array.from(bitmap.entries());
      assert.equal(pairs.length, values.length);
      assert.ok(pairs.every(([a, b], i) => a === values[i] && b === values[i]));
      const seen = [];
      const context = {};
      assert.equal(bitmap.forEach(function (value, key, owner) {
        assert.equal(this, context);
        assert.equal(owner, bitmap);
        assert.equal(key, value);
        seen.push(value);
      }, context), undefined);
      assert.deepEqual(seen, Array.from(values));
    });
  }

  it('forEach refuses a callback that is not a function, and lets the callback\'s error through', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    for (const callback of [undefined, null, 1, {}]) {
      assert.throws(() => bitmap.forEach(callback), {
        name: 'TypeError',
        message: 'RoaringBitmap32.prototype.forEach: callback must be a function',
      });
    }
    let seenThis = null;
    bitmap.forEach(function () {
      'use strict';
      seenThis = this;
    });
    assert.equal(seenThis, undefined, 'no thisArg: the callback gets undefined as this, as with Set');
    const failure = new Error('stop');
    assert.throws(() => bitmap.forEach(() => { throw failure; }), (error) => error === failure);
  });
});

describe('iterator shape', () => {
  const bitmap = new RoaringBitmap32([1, 2, 3]);
  const kinds = [
    ['values()', () => bitmap.values()],
    ['values(range)', () => bitmap.values({ start: 1 })],
    ['values(reverse)', () => bitmap.values({ reverse: true })],
    ['keys()', () => bitmap.keys()],
    ['entries()', () => bitmap.entries()],
    ['[Symbol.iterator]()', () => bitmap[Symbol.iterator]()],
  ];
  for (const [label, make] of kinds) {
    it(`${label} inherits from %IteratorPrototype% and has a toStringTag`, () => {
      const iterator = make();
      assert.equal(Object.getPrototypeOf(Object.getPrototypeOf(iterator)), IteratorPrototype);
      assert.equal(iterator[Symbol.iterator](), iterator);
      assert.equal(Object.prototype.toString.call(iterator), '[object RoaringBitmap32 Iterator]');
      assert.deepEqual(iterator.return(7), { value: 7, done: true });
      assert.deepEqual(iterator.next(), { value: undefined, done: true });
      if (typeof IteratorPrototype.toArray === 'function') assert.equal(make().toArray().length, 3);
    });
  }

  it('keeps [Symbol.iterator] as values, as Set does', () => {
    assert.equal(RoaringBitmap32.prototype[Symbol.iterator], RoaringBitmap32.prototype.values);
    assert.deepEqual([...bitmap], [1, 2, 3]);
    assert.deepEqual(new Set(bitmap), new Set([1, 2, 3]));
  });

  it('names the method and the fault for bad options', () => {
    const cases = [
      [null, TypeError, 'options must be an object or undefined'],
      [5, TypeError, 'options must be an object or undefined'],
      ['start', TypeError, 'options must be an object or undefined'],
      [{ start: '1' }, TypeError, 'start and end must be numbers or undefined'],
      [{ end: null }, TypeError, 'start and end must be numbers or undefined'],
      [{ start: -1 }, RangeError, 'start and end must be integers from 0 to 4294967296'],
      [{ end: 4294967297 }, RangeError, 'start and end must be integers from 0 to 4294967296'],
      [{ start: 0.5 }, RangeError, 'start and end must be integers from 0 to 4294967296'],
      [{ start: NaN }, RangeError, 'start and end must be integers from 0 to 4294967296'],
      [{ start: 3, end: 2 }, RangeError, 'start must not be greater than end'],
    ];
    for (const method of ['values', 'keys']) {
      for (const [options, type, text] of cases) {
        assert.throws(() => bitmap[method](options), { name: type.name, message: `RoaringBitmap32.prototype.${method}: ${text}` });
      }
    }
  });
});

describe('changes during a walk', () => {
  const CHANGED = { name: 'Error', message: 'RoaringBitmap32 iterator - bitmap changed while iterating' };
  const walks = [
    ['a ranged walk', (b) => b.values({ start: 10, end: 9000 })],
    ['a reverse walk', (b) => b.values({ reverse: true })],
    ['a reverse ranged walk', (b) => b.keys({ start: 5, end: 8000, reverse: true })],
    ['entries', (b) => b.entries()],
  ];
  const changes = [
    ['add', (b) => b.add(4000000)],
    ['remove', (b) => b.remove(100)],
    ['clear', (b) => b.clear()],
    ['runOptimize', (b) => b.runOptimize()],
  ];
  for (const [label, open] of walks) {
    for (const [changeName, change] of changes) {
      it(`${label} throws at the next batch after ${changeName}`, () => {
        const bitmap = RoaringBitmap32.fromRange(0, 10000);
        const iterator = open(bitmap);
        assert.equal(iterator.next().done, false);
        change(bitmap);
        // The rest of the batch already read comes out; the next batch is refused, and stays refused.
        let delivered = 1;
        // Bounded, so that a walk that never notices the change fails here instead of running for ever.
        assert.throws(() => {
          for (let i = 0; i < 10000; i++) {
            iterator.next();
            delivered++;
          }
        }, CHANGED);
        assert.ok(delivered < 10000 - 20, `only the batch read before the change came out (${delivered})`);
        assert.throws(() => iterator.next(), CHANGED);
      });
    }
  }

  it('a finished walk ignores later changes, and forEach throws when its callback changes the bitmap', () => {
    const bitmap = RoaringBitmap32.fromRange(0, 10);
    const iterator = bitmap.values({ start: 2, reverse: true });
    assert.equal([...iterator].length, 8);
    bitmap.add(100);
    assert.deepEqual(iterator.next(), { value: undefined, done: true });
    const big = RoaringBitmap32.fromRange(0, 10000);
    assert.throws(() => big.forEach((v) => { if (v === 0) big.add(20000); }), CHANGED);
  });
});

describe('the ranged walks\' native reader', () => {
  const bitmap32 = require('..');
  const readRangeBatch = bitmap32[Symbol.for('bitmap32.readRangeBatch')];
  const rangeWalkVersion = bitmap32[Symbol.for('bitmap32.rangeWalkVersion')];
  const INVALID = { name: 'TypeError', message: 'RoaringBitmap32 iterator - invalid arguments' };
  const cursorOf = (bitmap, from, to, descending) => new Float64Array([from, to, descending ? 1 : 0, rangeWalkVersion(bitmap)]);

  it('refuses anything but a bitmap, a Uint32Array and a cursor of four doubles', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const cursor = cursorOf(bitmap, 0, END, false);
    const buffer = new Uint32Array(4);
    const cases = [
      [],
      [{}, buffer, cursor],
      [bitmap, new Int32Array(4), cursor],
      [bitmap, buffer, [0, END, 0, 0]],
      [bitmap, buffer, new Float64Array(3)],
      [bitmap, buffer, new Float32Array(4)],
      [bitmap, buffer, 0, END, false, 0],
    ];
    for (const args of cases) assert.throws(() => readRangeBatch(...args), INVALID);
    assert.deepEqual(Array.from(buffer), [0, 0, 0, 0]);
  });

  it('moves the cursor past each batch, both ways, and marks the walk finished at the first empty batch', () => {
    const bitmap = new RoaringBitmap32([1, 5, 9, 4294967295]);
    for (const [descending, batches] of [[false, [[1, 5], [9, 4294967295]]], [true, [[4294967295, 9], [5, 1]]]]) {
      const cursor = cursorOf(bitmap, 0, END, descending);
      const buffer = new Uint32Array(2);
      for (const batch of batches) {
        assert.equal(readRangeBatch(bitmap, buffer, cursor), 2);
        assert.deepEqual(Array.from(buffer), batch);
      }
      assert.equal(readRangeBatch(bitmap, buffer, cursor), 0);
      assert.ok(cursor[3] < 0);
      bitmap.add(7); // a finished walk answers 0 whatever happens to the bitmap since
      assert.equal(readRangeBatch(bitmap, buffer, cursor), 0);
      bitmap.delete(7);
    }
  });

  it('refuses a changed bitmap, and reads nothing from odd cursors or views', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const cursor = cursorOf(bitmap, 0, END, false);
    bitmap.add(4);
    assert.throws(() => readRangeBatch(bitmap, new Uint32Array(4), cursor), { name: 'Error', message: 'RoaringBitmap32 iterator - bitmap changed while iterating' });
    const version = rangeWalkVersion(bitmap);
    for (const state of [[NaN, END, 0, version], [0, END + 1, 0, version], [5, 2, 1, version], [-1, 3, 0, version], [0, END, 0, NaN]]) {
      const buffer = new Uint32Array(4);
      assert.equal(readRangeBatch(bitmap, buffer, new Float64Array(state)), 0);
      assert.deepEqual(Array.from(buffer), [0, 0, 0, 0]);
    }
    // The cursor and the buffer over the same memory: the values land inside the buffer and nothing else changes.
    const memory = new ArrayBuffer(48);
    const shared = new Float64Array(memory, 0, 4);
    shared.set([0, END, 0, version]);
    assert.equal(readRangeBatch(bitmap, new Uint32Array(memory, 32, 4), shared), 4);
    assert.deepEqual(Array.from(new Uint32Array(memory, 32, 4)), [1, 2, 3, 4]);
    assert.equal(readRangeBatch(bitmap, new Uint32Array(memory, 0, 4), shared) <= 4, true);
  });
});
