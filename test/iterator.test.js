'use strict';
// RoaringBitmap32BufferedIterator (construction checks, batches, the state table, changed bitmaps, detached buffers,
// handle lifetime) and the iteration protocol built on it.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const bitmap32 = require('..');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
const changedMessage = 'RoaringBitmap32 iterator - bitmap changed while iterating';
const detachedMessage = 'RoaringBitmap32 iterator - the Uint32Array buffer was detached or shrunk while iterating';

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

async function collect() {
  for (let i = 0; i < 3; i++) {
    await new Promise(setImmediate);
    gc();
  }
}

describe('RoaringBitmap32BufferedIterator registration', () => {
  test('is a hidden field of the exports object with a fill method', () => {
    assert.equal(typeof RoaringBitmap32BufferedIterator, 'function');
    assert.equal(Object.keys(bitmap32).includes('RoaringBitmap32BufferedIterator'), false);
    const descriptor = Object.getOwnPropertyDescriptor(bitmap32, 'RoaringBitmap32BufferedIterator');
    assert.equal(descriptor.enumerable, false);
    assert.equal(descriptor.writable, false);
    assert.equal(RoaringBitmap32BufferedIterator.name, 'RoaringBitmap32BufferedIterator');
    assert.equal(typeof RoaringBitmap32BufferedIterator.prototype.fill, 'function');
  });

  test('fill refuses a receiver that is not an iterator', () => {
    assert.throws(() => RoaringBitmap32BufferedIterator.prototype.fill.call({}), TypeError);
  });
});

describe('RoaringBitmap32BufferedIterator construction errors', () => {
  const bitmap = new RoaringBitmap32([1]);
  const prefix = 'RoaringBitmap32BufferedIterator::ctor - ';
  const cases = [
    ['no arguments', [], 'needs two arguments'],
    ['one argument', [bitmap], 'needs two arguments'],
    ['three arguments', [bitmap, new Uint32Array(1), 1], 'needs two arguments'],
    ['a plain object as bitmap', [{}, new Uint32Array(1)], 'first argument must be of type RoaringBitmap32'],
    ['null as bitmap', [null, new Uint32Array(1)], 'first argument must be of type RoaringBitmap32'],
    ['an object inheriting from the prototype', [Object.create(RoaringBitmap32.prototype), new Uint32Array(1)],
      'first argument must be of type RoaringBitmap32'],
    ['an Int32Array', [bitmap, new Int32Array(2)], 'second argument must be of type Uint32Array'],
    ['a Buffer', [bitmap, Buffer.alloc(8)], 'second argument must be of type Uint32Array'],
    ['a plain array', [bitmap, [0, 0]], 'second argument must be of type Uint32Array'],
    ['a zero-length Uint32Array', [bitmap, new Uint32Array(0)], 'invalid Uint32Array buffer'],
  ];
  for (const [name, args, message] of cases) {
    test(name, () => {
      assert.throws(() => new RoaringBitmap32BufferedIterator(...args), { name: 'TypeError', message: prefix + message });
    });
  }

  test('a call without new is refused before anything else', () => {
    for (const args of [[], [bitmap, new Uint32Array(1)], [1, 2, 3]]) {
      assert.throws(() => RoaringBitmap32BufferedIterator(...args), {
        name: 'TypeError',
        message: prefix + 'needs to be called with new',
      });
    }
  });

  test('a setter of n that throws ends construction with an Error', () => {
    class Refusing extends RoaringBitmap32BufferedIterator {
      set n(value) {
        throw new RangeError('no');
      }
    }
    assert.throws(() => new Refusing(bitmap, new Uint32Array(1)), { name: 'Error', message: prefix + 'instantiation failed' });
  });
});

describe('RoaringBitmap32BufferedIterator walks', () => {
  test('an empty bitmap: n is 0, the array is untouched and fill answers 0', () => {
    const buffer = new Uint32Array([42]);
    const iterator = new RoaringBitmap32BufferedIterator(new RoaringBitmap32(), buffer);
    assert.equal(iterator.n, 0);
    assert.deepEqual(Array.from(buffer), [42]);
    assert.equal(iterator.fill(), 0);
    assert.equal(iterator.fill(), 0);
  });

  test('{1, 2, 3} into two elements: batches overwrite from the start, leaving the rest', () => {
    const buffer = new Uint32Array(2);
    const iterator = new RoaringBitmap32BufferedIterator(new RoaringBitmap32([3, 2, 1]), buffer);
    assert.equal(iterator.n, 2);
    assert.deepEqual(Array.from(buffer), [1, 2]);
    assert.equal(iterator.fill(), 1);
    assert.deepEqual(Array.from(buffer), [3, 2]);
    assert.equal(iterator.fill(), 0);
    assert.equal(iterator.fill(), 0);
    assert.equal(iterator.n, 2);
  });

  test('{1, 2, 3} into three elements: the first fill already ends the walk', () => {
    const iterator = new RoaringBitmap32BufferedIterator(new RoaringBitmap32([1, 2, 3]), new Uint32Array(3));
    assert.equal(iterator.n, 3);
    assert.equal(iterator.fill(), 0);
  });

  test('n is an ordinary data property of the instance', () => {
    const iterator = new RoaringBitmap32BufferedIterator(new RoaringBitmap32([1]), new Uint32Array(1));
    assert.deepEqual(Object.getOwnPropertyDescriptor(iterator, 'n'), { value: 1, writable: true, enumerable: true, configurable: true });
  });

  test('a view with a byte offset is written at its own elements only', () => {
    const whole = new Uint32Array([9, 9, 9, 9]);
    const view = new Uint32Array(whole.buffer, 4, 2);
    const iterator = new RoaringBitmap32BufferedIterator(new RoaringBitmap32([5, 6, 7]), view);
    assert.equal(iterator.n, 2);
    assert.deepEqual(Array.from(whole), [9, 5, 6, 9]);
    assert.equal(iterator.fill(), 1);
    assert.deepEqual(Array.from(whole), [9, 7, 6, 9]);
  });

  test('delivers every value of a large bitmap in order, across containers', () => {
    const expected = [];
    for (let i = 0; i < 3000; i++) expected.push(i * 5);
    for (let i = 0; i < 70000; i++) expected.push(0x30000 + i);
    for (let i = 0; i < 10; i++) expected.push(4294967295 - 9 + i);
    const bitmap = new RoaringBitmap32(expected);
    const buffer = new Uint32Array(1000);
    const seen = [];
    const iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
    for (let n = iterator.n; n !== 0; n = iterator.fill()) {
      for (let i = 0; i < n; i++) seen.push(buffer[i]);
    }
    assert.deepEqual(seen, expected);
  });
});

describe('RoaringBitmap32BufferedIterator and changes', () => {
  test('a change makes every later fill throw, also after the first batch held every value', () => {
    for (const length of [1, 8]) {
      const bitmap = new RoaringBitmap32([1, 2, 3]);
      const iterator = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(length));
      bitmap.add(10);
      assert.throws(() => iterator.fill(), { name: 'Error', message: changedMessage });
      assert.throws(() => iterator.fill(), { name: 'Error', message: changedMessage });
    }
  });

  test('changing another bitmap has no effect', () => {
    const bitmap = new RoaringBitmap32([1, 2]);
    const iterator = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
    new RoaringBitmap32([1, 2]).add(3);
    assert.equal(iterator.fill(), 1);
  });

  test('a change after the walk finished has no effect', () => {
    const bitmap = new RoaringBitmap32([1]);
    const iterator = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
    assert.equal(iterator.fill(), 0);
    bitmap.add(2);
    assert.equal(iterator.fill(), 0);
  });
});

describe('RoaringBitmap32BufferedIterator and a released buffer', () => {
  test('a transferred buffer ends the walk with an Error, and nothing is written', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3, 4]);
    const buffer = new Uint32Array(2);
    const iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
    const moved = new Uint32Array(structuredClone(buffer.buffer, { transfer: [buffer.buffer] }));
    moved.fill(7);
    assert.throws(() => iterator.fill(), { name: 'Error', message: detachedMessage });
    assert.deepEqual(Array.from(moved), [7, 7]);
    assert.equal(iterator.fill(), 0);
  });

  test('a resizable buffer shrunk below the view ends the walk; one still large enough is used', () => {
    let resizable;
    try {
      resizable = new ArrayBuffer(16, { maxByteLength: 64 });
    } catch {
      return;
    }
    if (typeof resizable.resize !== 'function') return;
    const bitmap = new RoaringBitmap32([1, 2, 3, 4, 5, 6, 7]);
    const tracking = new Uint32Array(resizable);
    const iterator = new RoaringBitmap32BufferedIterator(bitmap, tracking);
    assert.equal(iterator.n, 4);
    resizable.resize(32);
    assert.equal(iterator.fill(), 3);
    resizable.resize(8);
    assert.throws(() => iterator.fill(), { name: 'Error', message: detachedMessage });
    assert.equal(iterator.fill(), 0);
  });
});

describe('RoaringBitmap32BufferedIterator handle lifetime', () => {
  test('keeps the walked bitmap alive during a walk and lets it go once finished', async () => {
    const buffer = new Uint32Array(1);
    let iterator;
    const ref = (() => {
      const bitmap = new RoaringBitmap32([1, 2]);
      iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
      return new WeakRef(bitmap);
    })();
    await collect();
    assert.notEqual(ref.deref(), undefined);
    assert.equal(iterator.fill(), 1);
    assert.equal(buffer[0], 2);
    assert.equal(iterator.fill(), 0);
    await collect();
    assert.equal(ref.deref(), undefined);
  });

  test('an iterator over an empty bitmap holds neither the bitmap nor the array', async () => {
    let iterator;
    const refs = (() => {
      const bitmap = new RoaringBitmap32();
      const buffer = new Uint32Array(1);
      iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
      return [new WeakRef(bitmap), new WeakRef(buffer)];
    })();
    await collect();
    assert.equal(iterator.n, 0);
    assert.deepEqual(refs.map((ref) => ref.deref()), [undefined, undefined]);
  });

  test('a dropped iterator in mid-walk releases the bitmap', async () => {
    const ref = (() => {
      const bitmap = new RoaringBitmap32([1, 2, 3]);
      new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1)); // eslint-disable-line no-new
      return new WeakRef(bitmap);
    })();
    await collect();
    assert.equal(ref.deref(), undefined);
  });
});

describe('iteration protocol', () => {
  test('Symbol.iterator is a non-enumerable method of the prototype', () => {
    const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, Symbol.iterator);
    assert.equal(typeof descriptor.value, 'function');
    assert.equal(descriptor.enumerable, false);
    assert.equal(Object.keys(RoaringBitmap32.prototype).includes(Symbol.iterator), false);
  });

  test('for...of, spread, Array.from and destructuring give the values ascending', () => {
    const bitmap = new RoaringBitmap32([4294967295, 7, 0, 3]);
    const seen = [];
    for (const value of bitmap) seen.push(value);
    assert.deepEqual(seen, [0, 3, 7, 4294967295]);
    assert.deepEqual([...bitmap], seen);
    assert.deepEqual(Array.from(bitmap), seen);
    const [first, second] = bitmap;
    assert.deepEqual([first, second], [0, 3]);
    assert.deepEqual(new Set(bitmap), new Set(seen));
  });

  test('walks a bitmap much larger than one batch', () => {
    const bitmap = new RoaringBitmap32();
    for (let i = 0; i < 100000; i++) bitmap.add((i * 7919) % 1000003);
    const expected = Array.from(bitmap.toUint32Array());
    assert.deepEqual([...bitmap], expected);
    let count = 0;
    let previous = -1;
    for (const value of bitmap) {
      assert.ok(value > previous);
      previous = value;
      count++;
    }
    assert.equal(count, bitmap.size);
  });

  test('an empty bitmap yields nothing', () => {
    assert.deepEqual([...new RoaringBitmap32()], []);
  });

  test('the iterator is iterable itself and stays done at the end', () => {
    const iterator = new RoaringBitmap32([1, 2])[Symbol.iterator]();
    assert.equal(iterator[Symbol.iterator](), iterator);
    assert.deepEqual(iterator.next(), { value: 1, done: false });
    assert.deepEqual(iterator.next(), { value: 2, done: false });
    assert.deepEqual(iterator.next(), { value: undefined, done: true });
    assert.deepEqual(iterator.next(), { value: undefined, done: true });
  });

  test('each walk is independent; nested walks over one bitmap work', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const pairs = [];
    for (const a of bitmap) for (const b of bitmap) if (a < b) pairs.push([a, b]);
    assert.deepEqual(pairs, [[1, 2], [1, 3], [2, 3]]);
  });

  test('a change during a walk throws at the next batch', () => {
    const large = new RoaringBitmap32();
    for (let i = 0; i < 20000; i++) large.add(i);
    let seen = 0;
    assert.throws(() => {
      for (const value of large) {
        seen++;
        if (value === 10) large.add(1000000);
      }
    }, { name: 'Error', message: changedMessage });
    assert.ok(seen > 10 && seen < 20000);

    // A bitmap read in a single batch notices the change when the walk looks for more.
    const small = new RoaringBitmap32([1, 2, 3]);
    seen = 0;
    assert.throws(() => {
      for (const value of small) {
        seen++;
        small.delete(value);
      }
    }, { name: 'Error', message: changedMessage });
    assert.equal(seen, 3);
  });

  test('breaking out of a walk ends it, so a later change does not matter', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const iterator = bitmap[Symbol.iterator]();
    for (const value of iterator) {
      if (value === 1) break;
    }
    bitmap.add(4);
    assert.deepEqual(iterator.next(), { value: undefined, done: true });
  });

  test('works for a subclass', () => {
    class Sub extends RoaringBitmap32 {}
    assert.deepEqual([...new Sub([3, 1])], [1, 3]);
  });
});

describe('RoaringBitmap32BufferedIterator over mixed content', () => {
  // A reproducible mix of sparse (array), dense (bitset) and run containers, walked with buffers of many lengths.
  function mixedBitmap(seed) {
    let x = seed;
    const random = () => {
      x ^= x << 13;
      x ^= x >>> 17;
      x ^= x << 5;
      return (x >>> 0) / 4294967296;
    };
    const bitmap = new RoaringBitmap32();
    for (let chunk = 0; chunk < 40; chunk++) {
      const high = Math.floor(random() * 65536) * 65536;
      const kind = Math.floor(random() * 3);
      const count = kind === 0 ? 1 + Math.floor(random() * 4000) : kind === 1 ? 5000 + Math.floor(random() * 30000) : 0;
      const values = [];
      for (let i = 0; i < count; i++) values.push(high + Math.floor(random() * 65536));
      bitmap.addMany(values);
      if (kind === 2) {
        const start = Math.floor(random() * 60000);
        for (let v = start; v < start + 5000; v++) bitmap.add(high + v);
        bitmap.runOptimize();
      }
    }
    bitmap.add(0).add(4294967295);
    return bitmap;
  }

  for (const seed of [1, 2, 3]) {
    test(`seed ${seed}: every buffer length yields exactly the values of toUint32Array`, () => {
      const bitmap = mixedBitmap(seed);
      const expected = bitmap.toUint32Array();
      for (const length of [1, 2, 3, 7, 64, 1000, 4096, 65537, expected.length + 5]) {
        const buffer = new Uint32Array(length);
        const seen = new Uint32Array(expected.length);
        let total = 0;
        const iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
        for (let n = iterator.n; n !== 0; n = iterator.fill()) {
          assert.ok(total + n <= expected.length, `length ${length}`);
          seen.set(buffer.subarray(0, n), total);
          total += n;
        }
        assert.equal(total, expected.length, `length ${length}`);
        assert.deepEqual(seen, expected, `length ${length}`);
      }
      assert.deepEqual(Uint32Array.from(bitmap), expected);
    });
  }
});
