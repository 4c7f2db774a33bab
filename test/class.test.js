'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');

const prototypeMethods = [
  'minimum', 'maximum', 'contains', 'has', 'copyFrom', 'add', 'tryAdd', 'addMany', 'remove', 'removeMany', 'delete',
  'clear', 'orInPlace', 'andNotInPlace', 'andInPlace', 'xorInPlace', 'isSubset', 'isStrictSubset', 'isEqual',
  'intersects', 'andCardinality', 'orCardinality', 'andNotCardinality', 'xorCardinality', 'jaccardIndex',
  'removeRunCompression', 'runOptimize', 'shrinkToFit', 'rank', 'select', 'toUint32Array', 'toArray', 'toSet',
  'toJSON', 'getSerializationSizeInBytes', 'serialize', 'deserialize', 'clone', 'toString', 'contentToString',
  'statistics', 'containsRange', 'hasRange', 'rangeCardinality', 'flipRange', 'addRange', 'removeRange',
];

// Added after the specified statics, before from.
const newStaticFunctions = [
  'serializedSizeOf', 'andMany', 'view', 'andAsync', 'orAsync', 'xorAsync', 'andNotAsync', 'andManyAsync', 'orManyAsync',
  'xorManyAsync', 'andCardinalityAsync', 'orCardinalityAsync', 'andManyCardinalityAsync', 'orManyCardinalityAsync',
];

const navigationMethods = [
  'nextValue', 'previousValue', 'nextAbsentValue', 'previousAbsentValue', 'rangeUint32Array', 'sliceByRank', 'serializeInto',
];

const staticFunctions = [
  'fromRange', 'fromArrayAsync', 'deserialize', 'deserializeAsync', 'deserializeParallelAsync', 'and', 'or', 'xor',
  'andNot', 'orMany', 'xorMany', 'swap',
];

describe('RoaringBitmap32 class', () => {
  it('registers the prototype methods in order, as distinct functions of length 0', () => {
    const names = Object.getOwnPropertyNames(RoaringBitmap32.prototype).filter((name) => name !== 'constructor');
    // Members added later come after these.
    assert.deepEqual(names.slice(0, prototypeMethods.length), prototypeMethods);
    for (const name of prototypeMethods) {
      const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, name);
      assert.equal(typeof descriptor.value, 'function', name);
      assert.equal(descriptor.value.length, 0, name);
      assert.equal(descriptor.value.name, name, name);
      assert.equal(descriptor.enumerable && descriptor.writable && descriptor.configurable, true, name);
    }
    for (const [a, b] of [['has', 'contains'], ['toJSON', 'toArray'], ['orInPlace', 'addMany'], ['andNotInPlace', 'removeMany'], ['containsRange', 'hasRange']]) {
      assert.notEqual(RoaringBitmap32.prototype[a], RoaringBitmap32.prototype[b]);
    }
  });

  it('adds the navigation methods after the specified ones, and values, keys, entries and forEach last', () => {
    const names = Object.getOwnPropertyNames(RoaringBitmap32.prototype).filter((name) => name !== 'constructor');
    const at = names.indexOf('nextValue');
    assert.ok(at >= prototypeMethods.length);
    assert.deepEqual(names.slice(at, at + navigationMethods.length), navigationMethods);
    assert.deepEqual(names.slice(-4), ['values', 'keys', 'entries', 'forEach']);
    for (const [name, length] of [...navigationMethods.map((n) => [n, 0]), ['values', 0], ['keys', 0], ['entries', 0], ['forEach', 1]]) {
      const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, name);
      assert.equal(descriptor.value.name, name);
      assert.equal(descriptor.value.length, length, name);
      assert.equal(descriptor.enumerable && descriptor.writable && descriptor.configurable, true, name);
    }
  });

  it('registers the static functions in order, then from, default and RoaringBitmap32', () => {
    const names = Object.getOwnPropertyNames(RoaringBitmap32).filter(
      (name) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(name),
    );
    // openFile comes from the JavaScript layer, after the native registrations.
    assert.deepEqual(names, [...staticFunctions, ...newStaticFunctions, 'from', 'default', 'RoaringBitmap32', 'openFile']);
    for (const name of [...staticFunctions, ...newStaticFunctions]) {
      assert.equal(typeof RoaringBitmap32[name], 'function', name);
      assert.equal(RoaringBitmap32[name].length, 0, name);
      assert.equal(RoaringBitmap32[name].name, name, name);
    }
    assert.equal(RoaringBitmap32.from, RoaringBitmap32);
    assert.equal(RoaringBitmap32.default, RoaringBitmap32);
    assert.equal(RoaringBitmap32.RoaringBitmap32, RoaringBitmap32);
    assert.equal(Object.getOwnPropertyDescriptor(RoaringBitmap32, 'from').enumerable, true);
    for (const name of ['default', 'RoaringBitmap32']) {
      const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32, name);
      assert.equal(descriptor.enumerable || descriptor.writable || descriptor.configurable, false, name);
    }
  });

  it('is named RoaringBitmap32', () => {
    assert.equal(RoaringBitmap32.name, 'RoaringBitmap32');
  });

  for (const [label, make] of [
    ['new with no argument', () => new RoaringBitmap32()],
    ['new with undefined', () => new RoaringBitmap32(undefined)],
    ['new with null', () => new RoaringBitmap32(null)],
    ['a plain call', () => RoaringBitmap32()],
    ['from()', () => RoaringBitmap32.from()],
  ]) {
    it(`gives an empty bitmap from ${label}`, () => {
      const bitmap = make();
      assert.ok(bitmap instanceof RoaringBitmap32);
      assert.equal(bitmap.size, 0);
      assert.equal(bitmap.isEmpty, true);
    });
  }

  it('fills a new bitmap from values through new, a plain call and from', () => {
    for (const bitmap of [new RoaringBitmap32([1, 2]), RoaringBitmap32([1, 2]), RoaringBitmap32.from([1, 2])]) {
      assert.ok(bitmap instanceof RoaringBitmap32);
      assert.equal(bitmap.size, 2);
      assert.equal(bitmap.isEmpty, false);
      assert.deepEqual(Array.from(bitmap.toUint32Array()), [1, 2]);
    }
    assert.equal(RoaringBitmap32([1], [2, 3]).size, 1, 'a plain call passes only its first argument on');
  });

  it('copies another bitmap into an independent one', () => {
    const source = new RoaringBitmap32([1, 2, 3]);
    const copy = new RoaringBitmap32(source);
    copy.add(4);
    source.remove(1);
    assert.deepEqual(Array.from(source.toUint32Array()), [2, 3]);
    assert.deepEqual(Array.from(copy.toUint32Array()), [1, 2, 3, 4]);
  });

  for (const [label, value] of [['a number', 5], ['a string', '12'], ['a boolean', true]]) {
    it(`refuses ${label} with the TypeError of addMany`, () => {
      assert.throws(() => new RoaringBitmap32(value), {
        name: 'TypeError',
        message: 'Uint32Array, RoaringBitmap32 or Iterable<number> expected',
      });
      assert.throws(() => RoaringBitmap32(value), TypeError);
    });
  }

  it('gives has and contains, toJSON and toArray, orInPlace and addMany the same behaviour', () => {
    const bitmap = new RoaringBitmap32([7]);
    assert.deepEqual([bitmap.has(7), bitmap.contains(7), bitmap.has(8), bitmap.contains(8)], [true, true, false, false]);
    assert.deepEqual(bitmap.toJSON(), bitmap.toArray());
    assert.equal(new RoaringBitmap32().orInPlace([1, 2]).size, new RoaringBitmap32().addMany([1, 2]).size);
  });

  it('gives size and isEmpty as own, enumerable, read-only properties of each instance', () => {
    const bitmap = new RoaringBitmap32();
    assert.deepEqual(Object.keys(bitmap), ['isEmpty', 'size']);
    for (const name of ['size', 'isEmpty']) {
      const descriptor = Object.getOwnPropertyDescriptor(bitmap, name);
      assert.ok(descriptor, name);
      assert.equal(descriptor.enumerable, true, name);
      assert.equal(descriptor.writable, false, name);
      assert.equal(Object.prototype.hasOwnProperty.call(RoaringBitmap32.prototype, name), false, name);
    }
    assert.throws(() => {
      bitmap.size = 10;
    }, TypeError);
    assert.equal(bitmap.size, 0);
    assert.equal(bitmap.isEmpty, true);
  });

  it('reports the size of a bitmap holding every 32-bit value exactly', () => {
    const full = new RoaringBitmap32();
    full.addRange(0, 4294967296);
    assert.equal(full.size, 4294967296);
    assert.equal(full.isEmpty, false);
  });

  it('refuses receivers that are not instances with the engine TypeError', () => {
    for (const name of ['add', 'has', 'toString', 'serialize']) {
      assert.throws(() => RoaringBitmap32.prototype[name].call({}, 1), { name: 'TypeError', message: /Illegal invocation/ }, name);
    }
    assert.equal(Object.create(RoaringBitmap32.prototype).size, undefined);
  });

  it('can be subclassed', () => {
    class Tagged extends RoaringBitmap32 {
      get tag() {
        return 'tagged';
      }
    }
    const bitmap = new Tagged();
    assert.ok(bitmap instanceof RoaringBitmap32);
    assert.equal(bitmap.tag, 'tagged');
    assert.equal(bitmap.size, 0);
  });
});

describe('size after every kind of change', () => {
  // size is counted once and kept until the content changes; each change below must be seen at once.
  const other = () => new RoaringBitmap32([2, 3, 70000, 4294967295]);
  const changes = [
    ['add', (b) => b.add(9)],
    ['tryAdd', (b) => b.tryAdd(10)],
    ['remove', (b) => b.remove(1)],
    ['delete', (b) => b.delete(2)],
    ['clear', (b) => b.clear()],
    ['addMany', (b) => b.addMany([11, 12, 13])],
    ['removeMany', (b) => b.removeMany([1, 2])],
    ['andInPlace', (b) => b.andInPlace(other())],
    ['xorInPlace', (b) => b.xorInPlace(other())],
    ['copyFrom', (b) => b.copyFrom(other())],
    ['addRange', (b) => b.addRange(100, 200)],
    ['removeRange', (b) => b.removeRange(0, 3)],
    ['flipRange', (b) => b.flipRange(0, 10)],
    ['swap', (b) => RoaringBitmap32.swap(b, other())],
    ['deserialize', (b) => b.deserialize(other().serialize(true), true)],
    ['runOptimize and removeRunCompression', (b) => { b.addRange(1000, 5000); b.size; b.runOptimize(); b.removeRunCompression(); }],
  ];
  for (const [label, change] of changes) {
    it(`follows ${label}`, () => {
      const bitmap = new RoaringBitmap32([1, 2, 3, 65536]);
      assert.equal(bitmap.size, 4);
      change(bitmap);
      assert.equal(bitmap.size, bitmap.toUint32Array().length);
    });
  }

  it('is right on results that never changed', () => {
    const a = new RoaringBitmap32([1, 2, 3]);
    for (const result of [
      RoaringBitmap32.fromRange(0, 10), RoaringBitmap32.fromRange(0, 2 ** 32, 2 ** 28), RoaringBitmap32.and(a, a),
      RoaringBitmap32.orMany(a, other()), RoaringBitmap32.deserialize(a.serialize()), a.clone(),
    ]) {
      assert.equal(result.size, result.toUint32Array().length);
    }
  });
});
