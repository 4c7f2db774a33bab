'use strict';
// Single values added and removed one call at a time on a set in the compact form wait beside its array until
// something else reads the set. Every reader, walk, job and byte form must see exactly the set that the same calls
// make on containers, and the set must leave the form whenever the merged values stop qualifying for it.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const bitmap32 = require('..');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
const compactValues = bitmap32[Symbol.for('bitmap32.compactValues')];
const { spread, keyRange } = require('./helpers/sparse-sets.js');

/** The same set held in containers: a range first puts containers in place, and later values go into them. */
function inContainers(values) {
  const bitmap = new RoaringBitmap32();
  bitmap.addRange(0, 1);
  bitmap.addMany(values);
  if (!Array.prototype.includes.call(values, 0)) bitmap.remove(0);
  assert.equal(compactValues(bitmap), 0);
  return bitmap;
}

// Each scenario: the initial values (compact when they qualify), then the single calls, which leave values pending.
const early = spread(2000, 1);
const scenarios = [
  ['adds into an empty bitmap', [], (b) => { for (const v of spread(300, 2)) b.add(v); }],
  ['adds, removes, deletes and tryAdds on a compact set', early, (b) => {
    for (const v of spread(500, 3)) b.add(v);
    for (const v of early.subarray(0, 200)) b.remove(v);
    for (const v of early.subarray(200, 400)) b.delete(v);
    for (const v of spread(100, 4)) b.tryAdd(v);
    for (const v of early.subarray(0, 50)) b.tryAdd(v);  // removed above: back again
  }],
  ['plain removes only, some of absent values', early, (b) => {
    for (const v of early.subarray(0, 700)) b.remove(v);
    for (const v of spread(100, 5)) b.remove(v);
  }],
  ['values added, then removed again', early, (b) => {
    const fresh = spread(300, 6);
    for (const v of fresh) b.add(v);
    for (const v of fresh.subarray(0, 150)) b.remove(v);
    b.add(early[0]);  // in the array already
    b.remove(early[1]);
    b.add(early[1]);
  }],
  ['every value removed', [5, 70000, 4294967295], (b) => { b.remove(5); b.delete(70000); b.remove(4294967295); }],
  ['the value 4294967295 and 0 pending', [1, 2], (b) => { b.add(4294967295); b.add(0); b.remove(1); b.tryAdd(3); }],
];

const other = new RoaringBitmap32([...spread(400, 7), ...early.subarray(1000, 1400)]);

// name, reader: each runs first on a fresh pair, so it is the one that meets the pending values.
const readers = [
  ['size', (b) => b.size],
  ['isEmpty', (b) => b.isEmpty],
  ['toUint32Array', (b) => Array.from(b.toUint32Array())],
  ['for...of', (b) => [...b]],
  ['a buffered walk', (b) => {
    const buffer = new Uint32Array(5);
    const walk = new RoaringBitmap32BufferedIterator(b, buffer);
    const seen = [];
    for (let n = walk.n; n > 0; n = walk.fill()) seen.push(...buffer.subarray(0, n));
    return seen;
  }],
  ['portable bytes', (b) => b.serialize(true)],
  ['native bytes', (b) => b.serialize(false)],
  ['serialized sizes', (b) => [b.getSerializationSizeInBytes(true), b.getSerializationSizeInBytes(false)]],
  ['statistics', (b) => b.statistics()],
  ['minimum and maximum', (b) => [b.minimum(), b.maximum()]],
  ['rank and select', (b) => [b.rank(2 ** 31), b.select(3)]],
  ['has', (b) => [...spread(50, 2), ...early.subarray(0, 60), 0, 3, 4294967295].map((v) => b.has(v))],
  ['toString', (b) => b.toString()],
  ['clone', (b) => b.clone().toArray()],
  ['the constructor copying it', (b) => new RoaringBitmap32(b).toArray()],
  ['cardinalities', (b) => [b.andCardinality(other), b.orCardinality(other), b.xorCardinality(other), b.andNotCardinality(other)]],
  ['static algebra', (b) => ['and', 'or', 'xor', 'andNot'].map((op) => RoaringBitmap32[op](b, other).toArray())],
  ['algebra in place', (b) => ['and', 'or', 'xor', 'andNot'].map((op) => b.clone()[`${op}InPlace`](other).toArray())],
  ['Set methods', (b) => [b.union(other).size, b.intersection(other).size, b.isSubsetOf(other), b.isDisjointFrom(other)]],
  ['orMany', (b) => RoaringBitmap32.orMany([b, other]).toArray()],
  ['isEqual and deep equality', (b) => {
    const same = new RoaringBitmap32(b.toUint32Array());
    assert.deepStrictEqual(b, same);
    return b.isEqual(same);
  }],
  ['a range member', (b) => (b.addRange(10, 12), b.toArray())],
];

describe('compact form: single values pending beside the array', () => {
  for (const [scenario, initial, calls] of scenarios) {
    it(`every reader sees them: ${scenario}`, () => {
      for (const [name, read] of readers) {
        const bitmap = new RoaringBitmap32(initial);
        const reference = inContainers(initial);
        calls(bitmap);
        calls(reference);
        assert.deepEqual(read(bitmap), read(reference), name);
        assert.deepEqual(bitmap.toArray(), reference.toArray(), `${name}: the set afterwards`);
      }
    });
  }

  it('tryAdd, delete and has answer exactly across many merges', () => {
    // Enough calls to fill the pending tables several times over, on values that repeat.
    const pool = spread(40000, 8);
    const bitmap = new RoaringBitmap32(pool.subarray(0, 20000));
    const model = new Set(pool.subarray(0, 20000));
    let a = 12345;
    for (let i = 0; i < 250000; i++) {
      a = (Math.imul(a, 1103515245) + 12345) >>> 0;
      const v = pool[a % pool.length];
      const call = (a >>> 20) % 6;
      if (call === 0) assert.equal(bitmap.tryAdd(v), !model.has(v) && (model.add(v), true), `tryAdd(${v}) at ${i}`);
      else if (call === 1) assert.equal(bitmap.delete(v), model.delete(v), `delete(${v}) at ${i}`);
      else if (call === 2) (bitmap.add(v), model.add(v));
      else if (call === 3) (bitmap.remove(v), model.delete(v));
      else assert.equal(bitmap.has(v), model.has(v), `has(${v}) at ${i}`);
      if (i % 50000 === 0) assert.equal(bitmap.size, model.size, `size at ${i}`);
    }
    assert.equal(compactValues(bitmap), model.size, 'still in the form');
    assert.deepEqual(bitmap.toUint32Array(), Uint32Array.from(model).sort());
  });

  it('a long run of adds stays in the form, with or without lookups between them', () => {
    for (const lookups of [false, true]) {
      const values = spread(300000, 9);
      const bitmap = new RoaringBitmap32();
      for (let i = 0; i < values.length; i++) {
        bitmap.add(values[i]);
        if (lookups && i % 3 === 0) assert.equal(bitmap.has(values[i >> 1]), true);
      }
      assert.equal(compactValues(bitmap), new Set(values).size);
      assert.deepEqual(bitmap.toUint32Array(), Uint32Array.from(new Set(values)).sort());
    }
  });

  // name, initial values, calls that make the merged set stop qualifying
  const leaving = [
    ['an average past 32 per container', keyRange(4, 32), (b) => b.add(1)],
    ['a container past 4096 values', [...keyRange(1, 4000), ...keyRange(300, 1, 5)], (b) => {
      for (let v = 1; v < 195; v += 2) b.add(v);
    }],
    ['dense adds into an empty bitmap', [], (b) => { for (let v = 0; v < 10000; v++) b.tryAdd(v); }],
    ['a removal that empties the keys of the thin containers', [...keyRange(1, 600), ...keyRange(20, 1, 5)], (b) => {
      for (let k = 5; k < 25; k++) b.delete(k * 65536);
      b.add(3);
    }],
  ];
  for (const [name, initial, calls] of leaving) {
    it(`leaves the form when the merged set no longer qualifies: ${name}`, () => {
      const bitmap = new RoaringBitmap32(initial);
      assert.equal(compactValues(bitmap) > 0, initial.length > 0);
      const reference = inContainers(initial);
      calls(bitmap);
      calls(reference);
      assert.equal(compactValues(bitmap), 0);
      assert.deepEqual(bitmap.serialize(true), reference.serialize(true));
      bitmap.add(7);
      reference.add(7);
      assert.deepEqual(bitmap.toArray(), reference.toArray(), 'changes after it left');
    });
  }

  it('a large set read after every single change moves to containers instead of merging each time; a small one stays', () => {
    // Each merge passes over the whole array: a reader after every change would make that the cost of a change.
    const values = spread(300000, 10);
    const bitmap = new RoaringBitmap32(values);
    const model = new Set(values);
    const fresh = spread(20, 11);
    for (const v of fresh) {
      bitmap.add(v);
      model.add(v);
      assert.equal(bitmap.size, model.size);
    }
    assert.equal(compactValues(bitmap), 0);
    assert.deepEqual(bitmap.toUint32Array(), Uint32Array.from(model).sort());

    // A small set costs little to change in place, and stays in the form however often it is read.
    const small = new RoaringBitmap32(values.subarray(0, 3000));
    const smallModel = new Set(values.subarray(0, 3000));
    for (const [i, v] of spread(200, 12).entries()) {
      if (i % 3 === 2) {
        small.delete(values[i]);
        smallModel.delete(values[i]);
      } else {
        small.add(v);
        smallModel.add(v);
      }
      assert.equal(small.size, smallModel.size);
    }
    assert.equal(compactValues(small), smallModel.size);
    assert.deepEqual(small.toUint32Array(), Uint32Array.from(smallModel).sort());
  });

  it('an empty bitmap read many times takes values into the form, then into containers that lookups see', () => {
    // Lookups of an empty bitmap index its (empty) containers: the containers the form builds later are new ones.
    for (const [name, leave] of [['a merge that does not qualify', (b) => b.size], ['a member that needs containers', (b) => b.rank(5)]]) {
      const bitmap = new RoaringBitmap32();
      for (let v = 0; v < 200; v++) assert.equal(bitmap.has(v), false);
      const values = name.startsWith('a merge') ? Array.from({ length: 5000 }, (_, i) => i * 3) : [4097, 70000, 3e9];
      for (const v of values) bitmap.add(v);
      leave(bitmap);
      assert.equal(compactValues(bitmap), 0, name);
      for (const v of values) assert.equal(bitmap.has(v), true, `${name}: has(${v})`);
      assert.equal(bitmap.delete(values[0]), true, name);
      assert.equal(bitmap.tryAdd(values[0]), true, name);
      assert.equal(bitmap.has(values[0] + 1), false, name);
    }
  });

  // name, call, value: present (in the set) or absent
  const calls = [
    ['add of a new value', (b, v) => b.add(v), 'absent'],
    ['add of a member', (b, v) => b.add(v), 'present'],
    ['tryAdd of a new value', (b, v) => b.tryAdd(v), 'absent'],
    ['tryAdd of a member', (b, v) => b.tryAdd(v), 'present'],
    ['remove of a member', (b, v) => b.remove(v), 'present'],
    ['remove of a new value', (b, v) => b.remove(v), 'absent'],
    ['delete of a member', (b, v) => b.delete(v), 'present'],
    ['delete of a new value', (b, v) => b.delete(v), 'absent'],
    ['has', (b, v) => b.has(v), 'present'],
  ];
  it('move the version a walk checks exactly as on containers, with values pending', () => {
    const initial = spread(3000, 12);
    for (const [name, call, which] of calls) {
      const outcomes = [];
      for (const make of [(v) => new RoaringBitmap32(v), inContainers]) {
        const bitmap = make(initial);
        bitmap.add(5);
        bitmap.remove(initial[7]);  // pending before the walk opens
        const walk = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(2));
        call(bitmap, which === 'present' ? initial[100] : 6);
        let threw = false;
        try {
          walk.fill();
        } catch {
          threw = true;
        }
        outcomes.push(threw);
      }
      assert.equal(outcomes[0], outcomes[1], name);
    }
  });

  it('asynchronous jobs see the pending values, and not the changes made while they run', async () => {
    const make = () => {
      const x = new RoaringBitmap32(early);
      for (const v of spread(300, 13)) x.add(v);
      for (const v of early.subarray(0, 100)) x.remove(v);
      return x;
    };
    const reference = inContainers(make().toUint32Array());
    for (const op of ['and', 'or', 'xor', 'andNot']) {
      const x = make();
      const job = RoaringBitmap32[`${op}Async`](x, other);
      x.add(77);
      x.delete(early[500]);
      const result = await job;
      assert.deepEqual(result.toArray(), RoaringBitmap32[op](reference, other).toArray(), op);
      assert.equal(x.has(77) && !x.has(early[500]), true);
    }
    const decoded = await RoaringBitmap32.deserializeAsync(make().serialize(true), true);
    assert.deepEqual(decoded.toArray(), reference.toArray());

    // An empty bitmap read by a job takes single values meanwhile, and the job still reads the empty set.
    const empty = new RoaringBitmap32();
    const job = RoaringBitmap32.orAsync(empty, other);
    empty.add(5);
    empty.add(3000000000);
    assert.deepEqual((await job).toArray(), other.toArray());
    assert.deepEqual(empty.toArray(), [5, 3000000000]);
  });

  it('content replaced while values are pending: clear, copyFrom, deserialize, swap', () => {
    const make = () => {
      const bitmap = new RoaringBitmap32(early);
      bitmap.add(9);
      bitmap.remove(early[3]);
      return bitmap;
    };
    const expected = make().toArray();
    const cleared = make();
    assert.equal(cleared.clear(), true);
    assert.equal(cleared.size, 0);
    cleared.add(4);
    assert.deepEqual(cleared.toArray(), [4]);

    const copied = make();
    copied.copyFrom(make());
    assert.deepEqual(copied.toArray(), expected);
    const replaced = make();
    replaced.copyFrom([1, 2]);
    assert.deepEqual(replaced.toArray(), [1, 2]);

    const decoded = make();
    decoded.deserialize(new RoaringBitmap32([8, 70000]).serialize(true), true);
    assert.deepEqual(decoded.toArray(), [8, 70000]);

    const a = make();
    const b = new RoaringBitmap32([1]);
    b.add(2);
    RoaringBitmap32.swap(a, b);
    assert.deepEqual(a.toArray(), [1, 2]);
    assert.deepEqual(b.toArray(), expected);
  });
});
