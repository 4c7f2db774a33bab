'use strict';
// The language's Set methods on bitmaps, against the standard's algorithms run over two Sets (test/helpers), with
// every read and call a set-like sees recorded and compared; and a bitmap read as a set-like by those algorithms.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { valuesOf } = require('./helpers/values.js');
const { setAlgorithms } = require('./helpers/set-algorithms.js');

const METHODS = Object.keys(setAlgorithms);
const RESULT_METHODS = ['union', 'intersection', 'difference', 'symmetricDifference'];
const HOLDING_METHODS = ['union', 'symmetricDifference'];

const ascending = (values) => [...values].sort((a, b) => a - b);
const plain = (answer) => (typeof answer === 'boolean' ? answer : ascending(answer instanceof RoaringBitmap32 ? valuesOf(answer) : answer));

/** A set-like over `values` that claims `size` and records, in `log`, every read of its members and every call. */
function recordingSetLike(values, size, log) {
  const set = new Set(values);
  return {
    get size() {
      log.push('get size');
      return size;
    },
    get has() {
      log.push('get has');
      return function has(value) {
        log.push(['has', value]);
        return set.has(value);
      };
    },
    get keys() {
      log.push('get keys');
      return function keys() {
        log.push('keys()');
        const inner = set.values();
        return {
          get next() {
            log.push('get next');
            return function next() {
              const result = inner.next();
              log.push(result.done ? 'next: done' : ['next', result.value]);
              return result;
            };
          },
          get return() {
            log.push('get return');
            return function close() {
              log.push('return()');
              return {};
            };
          },
        };
      };
    },
  };
}

const receivers = {
  empty: [],
  small: [1, 2, 3],
  edges: [0, 65535, 65536, 4294967295],
  bitset: Array.from({ length: 5000 }, (_, i) => i * 3),
  run: Array.from({ length: 70000 }, (_, i) => i + 100),
};

const otherValues = {
  'overlapping': [2, 3, 4, 65535, 4294967295],
  'disjoint': [7, 8, 4294967294],
  'superset of small': [0, 1, 2, 3, 4],
  'subset of small': [2],
  'empty': [],
  'outside 32 bits': [-1, 4294967296, 1.5, '3', 3, NaN, -0, 2n],
};

/** Each kind of `other`, made twice (for the bitmap and for the reference) over the same values. */
const otherKinds = {
  'bitmap': (values) => new RoaringBitmap32(values),
  'Set': (values) => new Set(values),
  'set-like with a larger size': (values, log) => recordingSetLike(values, values.length + 100000, log),
  'set-like with a smaller size': (values, log) => recordingSetLike(values, 0, log),
  'set-like with its true size': (values, log) => recordingSetLike(values, new Set(values).size, log),
};

describe('Set methods against the standard algorithms over Sets', () => {
  for (const [kind, make] of Object.entries(otherKinds)) {
    it(`with a ${kind}`, () => {
      for (const [receiverName, receiverValues] of Object.entries(receivers)) {
        for (const [otherName, values] of Object.entries(otherValues)) {
          if (kind === 'bitmap' && otherName === 'outside 32 bits') continue; // a bitmap cannot hold them
          for (const method of METHODS) {
            const where = `${receiverName}.${method}(${otherName})`;
            const expectedLog = [];
            const actualLog = [];
            const expected = setAlgorithms[method](new Set(receiverValues), make(values, expectedLog));
            const receiver = new RoaringBitmap32(receiverValues);
            const refuses = HOLDING_METHODS.includes(method) && [...expected].some((v) => typeof v !== 'number' || v >>> 0 !== v);
            if (refuses) {
              assert.throws(() => receiver[method](make(values, actualLog)), RangeError, where);
              if (kind.startsWith('set-like')) assert.ok(actualLog.includes('return()'), `${where} closes the set-like's iterator`);
            } else {
              const answer = receiver[method](make(values, actualLog));
              if (RESULT_METHODS.includes(method)) {
                assert.ok(answer instanceof RoaringBitmap32, where);
                assert.notEqual(answer, receiver, where);
              }
              assert.deepEqual(plain(answer), plain(expected), where);
              assert.deepEqual(actualLog, expectedLog, `${where}: the set-like sees the same reads and calls`);
            }
            assert.deepEqual(valuesOf(receiver), ascending(new Set(receiverValues)), `${where} leaves the receiver alone`);
          }
        }
      }
    });
  }

  it('with the receiver itself', () => {
    for (const values of Object.values(receivers)) {
      const receiver = new RoaringBitmap32(values);
      for (const method of METHODS) {
        assert.deepEqual(plain(receiver[method](receiver)), plain(setAlgorithms[method](new Set(values), new Set(values))), method);
      }
    }
  });

  it('with a set-like that yields more values than one batch, and duplicates', () => {
    const receiver = new RoaringBitmap32(Array.from({ length: 1000 }, (_, i) => i * 1000));
    const many = Array.from({ length: 200000 }, (_, i) => (i * 7) % 150000);
    const other = { size: 1, has: () => true, keys: () => many[Symbol.iterator]() };
    for (const method of METHODS) {
      const expected = setAlgorithms[method](new Set(valuesOf(receiver)), other);
      assert.deepEqual(plain(receiver[method](other)), plain(expected), method);
    }
  });

  it('answer without calling the set-like when the sizes decide', () => {
    const receiver = new RoaringBitmap32([1, 2, 3]);
    const log = [];
    assert.equal(receiver.isSubsetOf(recordingSetLike([1, 2, 3], 2, log)), false);
    assert.equal(receiver.isSupersetOf(recordingSetLike([1, 2, 3], 4, log)), false);
    assert.deepEqual(log, ['get size', 'get has', 'get keys', 'get size', 'get has', 'get keys']);
  });
});

describe('Set methods: wrong arguments', () => {
  const fn = () => {};
  const iteratorOf = (next) => () => ({ next });
  const cases = [
    ['no argument', undefined, TypeError],
    ['null', null, TypeError],
    ['a number', 5, TypeError],
    ['an array (no size)', [1, 2], TypeError],
    ['size undefined', { has: fn, keys: fn }, TypeError],
    ['size NaN', { size: NaN, has: fn, keys: fn }, TypeError],
    ['size a string that is not a number', { size: 'many', has: fn, keys: fn }, TypeError],
    ['size a BigInt', { size: 1n, has: fn, keys: fn }, TypeError],
    ['size a Symbol', { size: Symbol('s'), has: fn, keys: fn }, TypeError],
    ['size negative', { size: -1, has: fn, keys: fn }, RangeError],
    ['size -Infinity', { size: -Infinity, has: fn, keys: fn }, RangeError],
    ['has missing', { size: 1, keys: fn }, TypeError],
    ['has not callable', { size: 1, has: {}, keys: fn }, TypeError],
    ['keys missing', { size: 1, has: fn }, TypeError],
    ['keys not callable', { size: 1, has: fn, keys: 'keys' }, TypeError],
    ['keys() returns a primitive', { size: 0, has: fn, keys: () => 1 }, TypeError],
    ['next not callable', { size: 0, has: fn, keys: iteratorOf(undefined) }, TypeError],
    ['next returns a primitive', { size: 0, has: fn, keys: iteratorOf(() => 1) }, TypeError],
  ];

  it('are refused with the TypeError or RangeError the standard algorithm throws, naming the method', () => {
    for (const [name, other, expectedType] of cases) {
      for (const method of METHODS) {
        let referenceError;
        try {
          setAlgorithms[method](new Set([1, 2, 3]), other);
        } catch (error) {
          referenceError = error;
        }
        const receiver = new RoaringBitmap32([1, 2, 3]);
        // The keys-based steps run only where the standard reaches them: the reference says which do.
        if (referenceError === undefined) {
          assert.doesNotThrow(() => receiver[method](other), `${method}: ${name}`);
          continue;
        }
        assert.equal(referenceError.constructor, expectedType, `reference ${method}: ${name}`);
        assert.throws(() => receiver[method](other), (error) => {
          assert.equal(error.constructor, expectedType, `${method}: ${name}`);
          if (!/Cannot convert|is not a function/.test(error.message)) assert.match(error.message, new RegExp(`RoaringBitmap32::${method} - `));
          return true;
        }, `${method}: ${name}`);
      }
    }
  });

  it('size is coerced with ToNumber and truncated as the standard says', () => {
    const log = [];
    const receiver = new RoaringBitmap32([1, 2, 3]);
    const other = (size) => ({ size, has: (v) => (log.push(v), true), keys: () => [][Symbol.iterator]() });
    assert.equal(receiver.isSubsetOf(other('3')), true);
    assert.equal(receiver.isSubsetOf(other(2.9)), false);
    assert.equal(receiver.isSubsetOf(other({ valueOf: () => 3 })), true);
    assert.equal(receiver.isSubsetOf(other(Infinity)), true);
    assert.equal(receiver.isSubsetOf(other(null)), false); // ToNumber(null) is 0
    assert.deepEqual(log, [1, 2, 3, 1, 2, 3, 1, 2, 3]);
  });

  it('a receiver that is not a bitmap gets the engine TypeError before other is read', () => {
    for (const method of METHODS) {
      const log = [];
      assert.throws(() => RoaringBitmap32.prototype[method].call(new Set([1]), recordingSetLike([1], 1, log)), TypeError);
      assert.deepEqual(log, [], method);
    }
  });

  it('errors thrown by the set-like reach the caller unchanged', () => {
    const failure = new Error('db cursor closed');
    const throwing = { size: 0, has: () => true, keys: () => ({ next() { throw failure; } }) };
    for (const method of ['union', 'intersection', 'difference', 'symmetricDifference', 'isSupersetOf', 'isDisjointFrom']) {
      assert.throws(() => new RoaringBitmap32([1])[method](throwing), (error) => error === failure, method);
    }
  });
});

describe('Set methods: values no bitmap can hold', () => {
  const outside = [-1, 4294967296, 1.5, NaN, Infinity, '3', 3n, null, undefined, {}, Symbol('s')];

  it('union and symmetricDifference refuse them with a RangeError naming the value, closing the iterator', () => {
    for (const method of HOLDING_METHODS) {
      for (const value of outside) {
        const log = [];
        const receiver = new RoaringBitmap32([1, 2]);
        assert.throws(() => receiver[method](recordingSetLike([5, value, 6], 3, log)), (error) => {
          assert.ok(error instanceof RangeError, `${method}(${String(value)})`);
          assert.match(error.message, new RegExp(`^RoaringBitmap32::${method} - the set-like holds .+, which is not a 32-bit unsigned integer$`));
          return true;
        });
        assert.deepEqual(log.slice(-3), [['next', value], 'get return', 'return()']);
        assert.deepEqual(valuesOf(receiver), [1, 2]);
      }
    }
    assert.throws(() => new RoaringBitmap32().union(new Set([-1])), /holds -1,/);
    assert.throws(() => new RoaringBitmap32().union(new Set(['7'])), /holds "7",/);
    assert.throws(() => new RoaringBitmap32().union(new Set([7n])), /holds 7n,/);
  });

  it('-0 from a set-like is the value 0, as the standard makes it', () => {
    const receiver = new RoaringBitmap32([0, 1]);
    assert.deepEqual(valuesOf(receiver.union(new Set([-0]))), [0, 1]);
    assert.equal(receiver.isSupersetOf(new Set([-0])), true);
    assert.deepEqual(valuesOf(new RoaringBitmap32([5, 6]).intersection(new Set([-0, 5]))), [5]);
    // A Set stores -0 as 0 already; a set-like's own keys can yield -0 itself.
    const negativeZero = { size: 1, has: () => true, keys: () => [-0][Symbol.iterator]() };
    const cases = [
      ['union', new RoaringBitmap32([5]), [0, 5]],
      ['intersection', new RoaringBitmap32([0, 1, 2]), [0]],
      ['difference', new RoaringBitmap32([0, 1, 2]), [1, 2]],
      ['symmetricDifference', new RoaringBitmap32([0, 1]), [1]],
      ['isSupersetOf', new RoaringBitmap32([0, 1]), true],
      ['isDisjointFrom', new RoaringBitmap32([0, 1, 2]), false],
    ];
    for (const [method, bitmap, answer] of cases) {
      const result = bitmap[method](negativeZero);
      assert.deepEqual(typeof result === 'boolean' ? result : valuesOf(result), answer, method);
    }
  });
});

describe('the receiver during a set-like call', () => {
  it('is read from a copy: a has() that changes it neither breaks the walk nor shows up in the answer', () => {
    const receiver = new RoaringBitmap32([1, 2, 3]);
    const other = { size: 10, has: (v) => (receiver.add(v + 100), receiver.delete(3), true), keys: () => [][Symbol.iterator]() };
    assert.deepEqual(valuesOf(receiver.intersection(other)), [1, 2, 3]);
    assert.ok(receiver.has(101) && !receiver.has(3));
    assert.equal(new RoaringBitmap32([1, 2, 3]).isSubsetOf({ ...other, has: (v) => (receiver.clear(), true) }), true);
  });
});

describe('a bitmap as a set-like', () => {
  it('has size, has and keys, and keys() returns an iterator with next', () => {
    const bitmap = new RoaringBitmap32([3, 1, 2]);
    assert.equal(typeof bitmap.size, 'number');
    assert.equal(typeof bitmap.has, 'function');
    assert.equal(typeof bitmap.keys, 'function');
    const iterator = bitmap.keys();
    assert.equal(typeof iterator.next, 'function');
    assert.deepEqual([iterator.next(), iterator.next(), iterator.next(), iterator.next()], [
      { value: 1, done: false },
      { value: 2, done: false },
      { value: 3, done: false },
      { value: undefined, done: true },
    ]);
  });

  it("serves the standard algorithms over a Set exactly as a Set of its values does (and the engine's own, where present)", () => {
    for (const receiverValues of Object.values(receivers)) {
      for (const values of Object.values(otherValues)) {
        const bitmapValues = values.filter((v) => typeof v === 'number' && v >>> 0 === v);
        for (const method of METHODS) {
          const expected = setAlgorithms[method](new Set(receiverValues), new Set(bitmapValues));
          const answer = setAlgorithms[method](new Set(receiverValues), new RoaringBitmap32(bitmapValues));
          assert.deepEqual(plain(answer), plain(expected), method);
          if (typeof Set.prototype[method] === 'function') {
            assert.deepEqual(plain(new Set(receiverValues)[method](new RoaringBitmap32(bitmapValues))), plain(expected), method);
          }
        }
      }
    }
  });
});

describe('Set methods on the prototype', () => {
  it('come after the older members, are distinct functions of length 1, and give new bitmaps or booleans', () => {
    const names = Object.getOwnPropertyNames(RoaringBitmap32.prototype);
    const removeRangeAt = names.indexOf('removeRange');
    for (const method of METHODS) {
      assert.ok(names.indexOf(method) > removeRangeAt, method);
      assert.equal(RoaringBitmap32.prototype[method].length, 1, method);
      assert.equal(RoaringBitmap32.prototype[method].name, method);
    }
    const a = new RoaringBitmap32([1, 2]);
    const b = new RoaringBitmap32([2, 3]);
    for (const method of RESULT_METHODS) assert.ok(a[method](b) instanceof RoaringBitmap32);
    for (const method of METHODS.filter((m) => !RESULT_METHODS.includes(m))) assert.equal(typeof a[method](b), 'boolean');
  });

  it('a subclass instance is another bitmap: one native call, no set-like reads', () => {
    class Tracked extends RoaringBitmap32 {
      get size() {
        throw new Error('read as a set-like');
      }
    }
    const tracked = new Tracked([2, 3]);
    assert.deepEqual(valuesOf(new RoaringBitmap32([1, 2]).union(tracked)), [1, 2, 3]);
  });
});
