'use strict';
// Long runs of single-value calls on containers a search must walk (long arrays, runs, containers shared with a
// clone): each call's answer, and the set every reader sees afterwards, against a Set that took the same calls.
// Such runs may keep their changes pending beside the containers and answer from a bitset of the key's values.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { RoaringBitmap32 } = require('..');

/** A small deterministic generator (xorshift32), so that a failure names a reproducible case. */
function generator(seed) {
  let state = seed >>> 0 || 1;
  return (bound) => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state % bound;
  };
}

/** count distinct values of key, drawn at random. */
function keyValues(key, count, next) {
  const values = new Set();
  while (values.size < count) values.add(key * 65536 + next(65536));
  return [...values];
}

// Each shape: the bitmap the run starts from, the keys the run's values fall in, and whether its containers keep
// their kinds by cardinality alone (arrays and bitsets), so that the bytes must equal those of a bitmap built from
// the final values.
const shapes = [
  {
    name: 'long arrays in 64 containers',
    keys: 64,
    make: (next) => new RoaringBitmap32([...Array(64).keys()].flatMap((k) => keyValues(k, 1500, next))),
    byCardinality: true,
  },
  {
    name: 'an array of 4090 values, which single adds make a bitset',
    keys: 1,
    make: (next) => new RoaringBitmap32(keyValues(0, 4090, next)),
    byCardinality: true,
  },
  {
    name: 'a bitset of 4100 values, which single removals make an array',
    keys: 1,
    make: (next) => new RoaringBitmap32(keyValues(0, 4100, next)),
    byCardinality: true,
  },
  {
    name: 'run containers',
    keys: 8,
    make: () => {
      const bitmap = new RoaringBitmap32();
      for (let k = 0; k < 8; k++) for (let r = 0; r < 20; r++) bitmap.addRange(k * 65536 + r * 3000, k * 65536 + r * 3000 + 700);
      bitmap.runOptimize();
      return bitmap;
    },
    byCardinality: false,
  },
  {
    name: 'containers shared with the clone they came from',
    keys: 16,
    make: (next) => {
      const original = new RoaringBitmap32([...Array(16).keys()].flatMap((k) => keyValues(k, k % 2 ? 900 : 5000, next)));
      const copy = original.clone();
      copy.original = original;
      copy.originalBytes = original.serialize(true);
      return copy;
    },
    byCardinality: true,
  },
];

const calls = ['has', 'add', 'tryAdd', 'remove', 'delete'];

/**
 * Makes count random calls on bitmap and model (a Set of its values), checking each answer. Values are near the
 * ones the set holds, or anywhere in its keys; now and then a value just added or removed comes back.
 */
function run(bitmap, model, keys, count, next, label) {
  const recent = [];
  for (let i = 0; i < count; i++) {
    const roll = next(8);
    let v;
    if (roll === 0 && recent.length !== 0) v = recent[next(recent.length)];
    else v = next(keys) * 65536 + next(65536);
    recent[i % 16] = v;
    const call = calls[next(calls.length)];
    const had = model.has(v);
    const where = `${label}: ${call}(${v}) at call ${i}`;
    switch (call) {
      case 'has':
        assert.equal(bitmap.has(v), had, where);
        break;
      case 'add':
        assert.equal(bitmap.add(v), bitmap, where);
        model.add(v);
        break;
      case 'tryAdd':
        assert.equal(bitmap.tryAdd(v), !had, where);
        model.add(v);
        break;
      case 'remove':
        assert.equal(bitmap.remove(v), undefined, where);
        model.delete(v);
        break;
      default:
        assert.equal(bitmap.delete(v), had, where);
        model.delete(v);
    }
  }
}

function sorted(model) {
  return Uint32Array.from(model).sort();
}

describe('single values on containers a search must walk', () => {
  for (const shape of shapes) {
    test(`${shape.name}: answers and every reader after short and long runs`, () => {
      const next = generator(shape.name.length * 7919);
      const bitmap = shape.make(next);
      const model = new Set(bitmap.toArray());
      // Probes first, so that the containers are read through their index, as on any bitmap that answers many has.
      for (let i = 0; i < 4000; i++) {
        const v = next(shape.keys) * 65536 + next(65536);
        assert.equal(bitmap.has(v), model.has(v));
      }
      // Short runs read by a member between them, then one long enough to fill what the bitmap keeps pending.
      const readers = [
        (b) => assert.equal(b.size, model.size),
        (b) => assert.deepEqual(b.toUint32Array(), sorted(model)),
        (b) => assert.deepEqual(RoaringBitmap32.deserialize(b.serialize(true), true).toUint32Array(), sorted(model)),
        (b) => assert.deepEqual([...b], [...sorted(model)]),
      ];
      for (let round = 0; round < 8; round++) {
        run(bitmap, model, shape.keys, 3000, next, `${shape.name}, round ${round}`);
        readers[round % readers.length](bitmap);
      }
      run(bitmap, model, shape.keys, 150000, next, `${shape.name}, long run`);
      assert.equal(bitmap.size, model.size);
      assert.deepEqual(bitmap.toUint32Array(), sorted(model));
      if (shape.byCardinality) {
        assert.deepEqual(bitmap.serialize(true), new RoaringBitmap32(sorted(model)).serialize(true));
      }
      if (bitmap.original) {
        assert.deepEqual(bitmap.original.serialize(true), bitmap.originalBytes, 'the clone\'s source is unchanged');
      }
    });
  }

  test('streams of one kind of call: the bytes equal those of a bitmap built from the final values', () => {
    const next = generator(11);
    const dense = [...Array(64).keys()].flatMap((k) => keyValues(k, 3000, next));
    const cases = [
      // Adds past what the log holds, then into the containers the merge made.
      ['adds', () => new RoaringBitmap32(), (b) => dense.forEach((v) => b.add(v)), new Set(dense)],
      ['tryAdds', () => new RoaringBitmap32(), (b) => dense.forEach((v) => assert.equal(b.tryAdd(v), true)), new Set(dense)],
      // Deletes that empty whole containers, which then leave the bitmap.
      ['deletes', () => new RoaringBitmap32(dense), (b) => dense.slice(0, 96000).forEach((v) => assert.equal(b.delete(v), true)),
        new Set(dense.slice(96000))],
    ];
    for (const [name, make, calls, expected] of cases) {
      const bitmap = make();
      for (let i = 0; i < 500; i++) bitmap.has(dense[i]);
      calls(bitmap);
      assert.equal(bitmap.size, expected.size, name);
      assert.deepEqual(bitmap.serialize(true), new RoaringBitmap32(sorted(expected)).serialize(true), name);
    }
  });

  test('a value added again while held and then deleted is gone, and one added while absent comes back', () => {
    const next = generator(5);
    const held = keyValues(3, 2000, next).sort((a, b) => a - b);
    const bitmap = new RoaringBitmap32(held);
    const absent = held[0] + 1 === held[1] ? held[0] + 2 : held[0] + 1;
    for (let i = 0; i < 200; i++) bitmap.has(held[i]);
    // Changes the key's container would need a search for, then the cases where an add only logs its value.
    assert.equal(bitmap.tryAdd(held[5]), false);
    bitmap.add(held[10]);
    assert.equal(bitmap.delete(held[10]), true);
    assert.equal(bitmap.has(held[10]), false);
    bitmap.add(absent);
    assert.equal(bitmap.delete(absent), true);
    assert.equal(bitmap.tryAdd(absent), true);
    assert.equal(bitmap.delete(held[10]), false);
    assert.equal(bitmap.tryAdd(held[10]), true);
    assert.equal(bitmap.delete(held[11]), true);
    const expected = new Set(held);
    expected.add(absent);
    expected.delete(held[11]);
    assert.deepEqual(bitmap.toUint32Array(), sorted(expected));
    assert.deepEqual(bitmap.serialize(true), new RoaringBitmap32(sorted(expected)).serialize(true));
  });
});
