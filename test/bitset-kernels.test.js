'use strict';
// The set algebra on bitset containers, which with CRoaring 0.2.x runs on the addon's own kernels (_bitsetKernels),
// against a plain JavaScript bitset: values, cardinalities, and the kind of every container produced (a bitset holds
// more than 4096 values, an array at most 4096).

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const bitmap32 = require('..');

const { RoaringBitmap32 } = bitmap32;

const KEYS = 4; // containers per bitmap
const SPAN = KEYS * 65536;

function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** Membership flags over [0, SPAN), each value present with the given probability. */
function flags(seed, density) {
  const next = random(seed);
  const present = new Uint8Array(SPAN);
  for (let v = 0; v < SPAN; v++) present[v] = next() < density ? 1 : 0;
  return present;
}

/** The same flags with `count` random values flipped. */
function flipped(source, seed, count) {
  const next = random(seed);
  const present = source.slice();
  for (let i = 0; i < count; i++) {
    const v = Math.floor(next() * SPAN);
    present[v] ^= 1;
  }
  return present;
}

function bitmapOf(present) {
  const values = [];
  for (let v = 0; v < SPAN; v++) if (present[v]) values.push(v);
  return new RoaringBitmap32(Uint32Array.from(values));
}

const OPERATIONS = {
  and: (x, y) => x & y,
  or: (x, y) => x | y,
  xor: (x, y) => x ^ y,
  andNot: (x, y) => x & (y ^ 1),
};

function expected(a, b, op) {
  const values = [];
  for (let v = 0; v < SPAN; v++) if (OPERATIONS[op](a[v], b[v])) values.push(v);
  return Uint32Array.from(values);
}

/** Containers the result should have of each kind, from its values. */
function expectedKinds(values) {
  const perKey = new Array(KEYS).fill(0);
  for (const v of values) perKey[v >>> 16]++;
  const nonEmpty = perKey.filter((n) => n > 0);
  return { bitsetContainers: nonEmpty.filter((n) => n > 4096).length, arrayContainers: nonEmpty.filter((n) => n <= 4096).length };
}

function kinds(bitmap) {
  const { bitsetContainers, arrayContainers } = bitmap.statistics();
  return { bitsetContainers, arrayContainers };
}

// Pairs of bitset containers whose results fall on both sides of 4096 values per container.
const PAIRS = [
  ['24% and 24% dense (intersections become arrays)', () => { const a = flags(1, 0.24); return [a, flags(2, 0.24)]; }],
  ['60% and 60% dense (every result a bitset)', () => { const a = flags(3, 0.6); return [a, flags(4, 0.6)]; }],
  ['a bitset and itself with 400 values flipped (small xor and andNot)', () => { const a = flags(5, 0.3); return [a, flipped(a, 6, 400)]; }],
  ['intersections of about 4096 values each (50% and 12.5% dense)', () => [flags(7, 0.5), flags(8, 0.125)]],
  ['full and 99% full', () => { const a = new Uint8Array(SPAN).fill(1); return [a, flags(9, 0.99)]; }],
  ['results of exactly 4095, 4096 and 4097 values (the kind rule\'s edge)', () => edges()],
];

/** Per container, [0, 8192) against [shift, shift + 8192): and and andNot of 8192 - shift and shift values. */
function edges() {
  const a = new Uint8Array(SPAN);
  const b = new Uint8Array(SPAN);
  [4096, 4095, 4097, 4096].forEach((shift, key) => {
    a.fill(1, key * 65536, key * 65536 + 8192);
    b.fill(1, key * 65536 + shift, key * 65536 + shift + 8192);
  });
  return [a, b];
}

describe('set algebra on bitset containers', () => {
  it('reports which kernels the library runs on', () => {
    const descriptor = Object.getOwnPropertyDescriptor(bitmap32, '_bitsetKernels');
    assert.deepEqual({ enumerable: descriptor.enumerable, writable: descriptor.writable }, { enumerable: false, writable: false });
    if (bitmap32.CRoaringVersion.startsWith('0.')) {
      assert.ok(['avx512', 'avx2', 'popcnt', 'portable'].includes(bitmap32._bitsetKernels), String(bitmap32._bitsetKernels));
    } else {
      assert.equal(bitmap32._bitsetKernels, null);
    }
  });

  for (const [label, make] of PAIRS) {
    it(`agrees with a plain bitset: ${label}`, () => {
      const [flagsA, flagsB] = make();
      const a = bitmapOf(flagsA);
      const b = bitmapOf(flagsB);
      assert.equal(kinds(a).arrayContainers + kinds(b).arrayContainers, 0, 'the inputs are bitsets');
      for (const op of Object.keys(OPERATIONS)) {
        const values = expected(flagsA, flagsB, op);
        const combined = RoaringBitmap32[op](a, b);
        assert.deepEqual(combined.toUint32Array(), values, `${op}: values`);
        assert.deepEqual(kinds(combined), expectedKinds(values), `${op}: container kinds`);
        const inPlace = a.clone();
        inPlace[`${op}InPlace`](b);
        assert.deepEqual(inPlace.toUint32Array(), values, `${op}InPlace: values`);
        assert.deepEqual(kinds(inPlace), expectedKinds(values), `${op}InPlace: container kinds`);
        assert.equal(a[`${op}Cardinality`](b), values.length, `${op}Cardinality`);
        if (op === 'or' || op === 'xor') {
          // The many-input forms combine without counting and count each result container afterwards.
          const many = RoaringBitmap32[`${op}Many`]([a, b]);
          assert.deepEqual(many.toUint32Array(), values, `${op}Many: values`);
          assert.deepEqual(kinds(many), expectedKinds(values), `${op}Many: container kinds`);
        }
      }
      const and = expected(flagsA, flagsB, 'and').length;
      const or = expected(flagsA, flagsB, 'or').length;
      assert.equal(a.intersects(b), and > 0, 'intersects');
      assert.equal(a.isSubset(b), and === a.size, 'isSubset');
      assert.equal(a.jaccardIndex(b), and / or, 'jaccardIndex');
    });
  }
});
