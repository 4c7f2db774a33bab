'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const bitmap32 = require('..');

const { RoaringBitmap32 } = bitmap32;

describe('exports object', () => {
  it('lists exactly the descriptive fields and the class, in order', () => {
    assert.deepEqual(Object.keys(bitmap32), ['SSE42', 'AVX2', 'instructionSet', 'CRoaringVersion', 'RoaringBitmap32']);
  });

  it('describes the linked CRoaring library', () => {
    assert.equal(typeof bitmap32.SSE42, 'boolean');
    assert.equal(typeof bitmap32.AVX2, 'boolean');
    const expected = bitmap32.AVX2 ? 'AVX2' : bitmap32.SSE42 ? 'SSE42' : 'PLAIN';
    assert.equal(bitmap32.instructionSet, expected);
    assert.match(bitmap32.CRoaringVersion, /^\d+\.\d+\.\d+$/);
  });

  it('reports the Debian build of CRoaring 0.2.66 as plain x86-64', { skip: !isDebianRoaring() }, () => {
    assert.equal(bitmap32.CRoaringVersion, '0.2.66');
    assert.equal(bitmap32.SSE42, false);
    assert.equal(bitmap32.AVX2, false);
    assert.equal(bitmap32.instructionSet, 'PLAIN');
  });

  it('has hidden default, _initTypes and RoaringBitmap32BufferedIterator', () => {
    assert.equal(bitmap32.default, bitmap32);
    for (const name of ['default', '_initTypes']) {
      const descriptor = Object.getOwnPropertyDescriptor(bitmap32, name);
      assert.deepEqual(
        { enumerable: descriptor.enumerable, writable: descriptor.writable, configurable: descriptor.configurable },
        { enumerable: false, writable: false, configurable: false },
        name,
      );
    }
    assert.equal(typeof bitmap32._initTypes, 'function');
    assert.equal(bitmap32._initTypes.name, '_initTypes');
  });

  it('keeps the descriptive fields read-only and undeletable', () => {
    for (const name of ['SSE42', 'AVX2', 'instructionSet', 'CRoaringVersion']) {
      const before = bitmap32[name];
      assert.throws(() => {
        'use strict';
        bitmap32[name] = 'changed';
      }, TypeError);
      assert.throws(() => {
        'use strict';
        delete bitmap32[name];
      }, TypeError);
      assert.equal(bitmap32[name], before);
      const descriptor = Object.getOwnPropertyDescriptor(bitmap32, name);
      assert.equal(descriptor.enumerable, true);
      assert.equal(descriptor.writable, false);
      assert.equal(descriptor.configurable, false);
    }
  });

  it('holds RoaringBitmap32 as an ordinary property', () => {
    const descriptor = Object.getOwnPropertyDescriptor(bitmap32, 'RoaringBitmap32');
    assert.deepEqual(
      { enumerable: descriptor.enumerable, writable: descriptor.writable, configurable: descriptor.configurable },
      { enumerable: true, writable: true, configurable: true },
    );
  });
});

describe('RoaringBitmap64 export', () => {
  it('is a hidden field of the exports object and a named ES-module export', async () => {
    const descriptor = Object.getOwnPropertyDescriptor(bitmap32, 'RoaringBitmap64');
    assert.equal(descriptor.enumerable, false);
    assert.equal(typeof descriptor.value, 'function');
    assert.equal(descriptor.value.name, 'RoaringBitmap64');
    const { RoaringBitmap64 } = require('..');
    assert.equal(RoaringBitmap64, descriptor.value);
    const esm = await import('../index.mjs');
    assert.equal(esm.RoaringBitmap64, RoaringBitmap64);
    assert.equal(esm.default.RoaringBitmap64, RoaringBitmap64);
    assert.equal(RoaringBitmap64.from, RoaringBitmap64);
    assert.equal(Object.keys(RoaringBitmap64.prototype).length, 0);
  });
});

describe('_initTypes', () => {
  it('accepts the global object and changes nothing observable', () => {
    assert.equal(bitmap32._initTypes(globalThis), undefined);
    const bitmap = new RoaringBitmap32();
    assert.equal(bitmap.size, 0);
  });

  const unusable = [
    ['no argument', []],
    ['undefined', [undefined]],
    ['null', [null]],
    ['a number', [5]],
    ['an empty object', [{}]],
    ['an object whose Uint32Array.from is not a function', [{ ...pick(globalThis), Uint32Array: { from: 1 } }]],
    ['an object without Set', [{ ...pick(globalThis), Set: undefined }]],
    ['an object whose Buffer getter throws', [Object.defineProperty(pick(globalThis), 'Buffer', { get() { throw new Error('boom'); } })]],
  ];
  for (const [label, args] of unusable) {
    it(`refuses ${label} with a TypeError and keeps the cache`, () => {
      assert.throws(() => bitmap32._initTypes(...args), { name: 'TypeError', message: /^_initTypes expects/ });
      assert.equal(new RoaringBitmap32().size, 0);
    });
  }
});

function pick(source) {
  return { Uint32Array: source.Uint32Array, Buffer: source.Buffer, Array: source.Array, Set: source.Set };
}

function isDebianRoaring() {
  try {
    return require('node:fs').existsSync('/usr/lib/x86_64-linux-gnu/libroaring.so.0.2.66');
  } catch {
    return false;
  }
}
