'use strict';
// The Uint32Arrays that toUint32Array, rangeUint32Array and sliceByRank return. While the cached constructor is the
// realm's own Uint32Array the module makes them itself over unzeroed memory; anything else in its place must still
// be called, with the count, and its result used.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const bitmap32 = require('..');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

/** Collects, and waits until the buffers freed have left the count (the engine frees them on another thread). */
async function settledArrayBuffers() {
  gc();
  let last = -1;
  for (let i = 0; i < 50 && process.memoryUsage().arrayBuffers !== last; i++) {
    last = process.memoryUsage().arrayBuffers;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return process.memoryUsage().arrayBuffers;
}

const { RoaringBitmap32 } = bitmap32;

const values = [1, 2, 3, 70000, 4294967295];

// Each method with the values it should give for `values`, and the count the constructor should be asked for.
const methods = [
  ['toUint32Array', (b) => b.toUint32Array(), values],
  ['rangeUint32Array', (b) => b.rangeUint32Array(2, 4294967296), values.slice(1)],
  ['sliceByRank', (b) => b.sliceByRank(1, 4), values.slice(1, 4)],
];

/** A stand-in for the type cache whose Uint32Array is the given object. */
function typesWith(Uint32ArrayStandIn) {
  if (typeof Uint32ArrayStandIn.from !== 'function') {
    Object.defineProperty(Uint32ArrayStandIn, 'from', { value: Uint32Array.from });
  }
  return { Uint32Array: Uint32ArrayStandIn, Buffer, Array, Set };
}

/** Values of many containers of every kind, and the same sorted in a plain array. */
function mixed() {
  const expected = [];
  for (let key = 0; key < 300; key++) {
    for (let i = 0; i < (key % 7) + 1; i++) expected.push(key * 65536 + i * 911); // many small arrays
  }
  for (let i = 0; i < 9000; i++) expected.push(400 * 65536 + i * 7); // a bitset
  for (let i = 0; i < 70000; i++) expected.push(500 * 65536 + i); // runs
  const bitmap = new RoaringBitmap32(expected);
  bitmap.runOptimize();
  return { bitmap, expected };
}

describe('result arrays', () => {
  it('are plain Uint32Arrays of exactly the values, over an ordinary buffer of their own', () => {
    const { bitmap, expected } = mixed();
    const wholeCalls = [
      ['toUint32Array', (b) => b.toUint32Array(), expected],
      ['rangeUint32Array', (b) => b.rangeUint32Array(), expected],
      ['rangeUint32Array of a part', (b) => b.rangeUint32Array(65536 * 3 + 1, 65536 * 450), expected.filter((v) => v > 65536 * 3 && v < 65536 * 450)],
      ['sliceByRank', (b) => b.sliceByRank(0, b.size), expected],
      ['sliceByRank of a part', (b) => b.sliceByRank(500, 20000), expected.slice(500, 20000)],
    ];
    for (const [name, call, want] of wholeCalls) {
      const array = call(bitmap);
      assert.equal(Object.getPrototypeOf(array), Uint32Array.prototype, name);
      assert.equal(array.byteOffset, 0, name);
      assert.equal(array.buffer.byteLength, want.length * 4, name);
      assert.equal(Object.getPrototypeOf(array.buffer), ArrayBuffer.prototype, name);
      assert.deepEqual(Array.from(array), want, name);
      // The buffer behaves as any other: transferable, and detached afterwards.
      const moved = structuredClone(array, { transfer: [array.buffer] });
      assert.equal(array.buffer.byteLength, 0, name);
      assert.deepEqual(Array.from(moved), want, name);
      assert.notEqual(call(bitmap), call(bitmap), name);
    }
  });

  it('count as array-buffer memory while they are alive', async () => {
    const bitmap = new RoaringBitmap32();
    bitmap.addRange(0, 1000000);
    for (const [name, call] of [
      ['toUint32Array', (b) => b.toUint32Array()],
      ['rangeUint32Array', (b) => b.rangeUint32Array(0, 1000000)],
      ['sliceByRank', (b) => b.sliceByRank(0, 1000000)],
    ]) {
      // The engine's sweeper may still be releasing earlier garbage while the arrays are made, which lowers the
      // figure; uncounted arrays would leave it near 0 on every attempt.
      let grown = 0;
      for (let attempt = 0; attempt < 5 && grown < 4 * 4000000; attempt++) {
        const before = await settledArrayBuffers();
        const held = [call(bitmap), call(bitmap), call(bitmap), call(bitmap)];
        grown = process.memoryUsage().arrayBuffers - before;
        assert.equal(held[3][999999], 999999, name);
      }
      assert.ok(grown >= 4 * 4000000, `${name}: arrayBuffers grew by ${grown}`);
    }
  });

  // Stand-ins that are not the realm's own constructor, however much they resemble it. Each gives what it makes
  // for a count n, so the test sees whether it was called.
  const standIns = [
    ['a subclass', () => class Sub extends Uint32Array {}, (made, n, Made) => made instanceof Made && made.length === n],
    ['a proxy of Uint32Array', () => new Proxy(Uint32Array, {
      construct(target, args) { return new Uint32Array(args[0] + 2); },
    }), (made, n) => made.length === n + 2],
    ['Uint32Array bound to a length', () => Uint32Array.bind(null, 8), (made) => made.length === 8],
    ['a function sharing its prototype', () => {
      function Alike(n) { return new Uint32Array(n + 1); }
      Alike.prototype = Uint32Array.prototype;
      return Alike;
    }, (made, n) => made.length === n + 1],
    ['the Uint32Array of another realm', () => vm.runInNewContext('Uint32Array'),
      (made, n, Made) => made instanceof Made && !(made instanceof Uint32Array) && made.length === n],
  ];

  for (const [name, call, want] of methods) {
    it(`${name} calls any other Uint32Array in the type cache, with the count`, (t) => {
      const bitmap = new RoaringBitmap32(values);
      t.after(() => bitmap32._initTypes(globalThis));
      for (const [standInName, make, check] of standIns) {
        const StandIn = make();
        bitmap32._initTypes(typesWith(StandIn));
        const made = call(bitmap);
        assert.ok(check(made, want.length, StandIn), `${standInName}: got ${made.constructor.name}(${made.length})`);
        assert.deepEqual(Array.from(made).slice(0, want.length), want, standInName);
        assert.ok(Array.from(made).slice(want.length).every((v) => v === 0), standInName);
      }
      // The realm's own constructor again, also when it comes in an object of its own.
      for (const source of [globalThis, typesWith(Uint32Array)]) {
        bitmap32._initTypes(source);
        const made = call(bitmap);
        assert.equal(Object.getPrototypeOf(made), Uint32Array.prototype);
        assert.deepEqual(Array.from(made), want);
      }
    });
  }

  it('of nothing are empty Uint32Arrays', () => {
    const empty = new RoaringBitmap32();
    for (const array of [empty.toUint32Array(), empty.rangeUint32Array(0, 10), new RoaringBitmap32([5]).sliceByRank(1, 9)]) {
      assert.equal(Object.getPrototypeOf(array), Uint32Array.prototype);
      assert.equal(array.length, 0);
    }
  });
});
