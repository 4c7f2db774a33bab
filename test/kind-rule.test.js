'use strict';
// Every image the module writes reads back: no container it keeps breaks the format's kind rule (a bitset holds more
// than 4096 values, an array at most 4096), whatever mutation left it there. Each mutating method is walked over
// containers at the 4096-value and 2048-run boundaries, and each result round-trips through both byte forms.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { ModelSet } = require('./helpers/differential/model.js');

const range = (start, end, step = 1) => {
  const out = [];
  for (let v = start; v < end; v += step) out.push(v);
  return out;
};

// Containers at the boundaries, in chunk 1 (values 65536...) with a neighbour in chunk 0 so that several containers
// are touched. Each is built as the library would hold it (arrays, bitsets, runs).
const base = 65536;
const shapes = {
  'an array of 4096 values': () => range(base, base + 8192, 2),
  'a bitset of 4097 values': () => range(base, base + 8194, 2),
  'a bitset of 4101 values': () => range(base, base + 8202, 2),
  'runs, 2047 of them': () => range(base, base + 4094, 2).concat(range(base + 10000, base + 12000)),
  'runs, 2048 of them': () => range(base, base + 4096, 2).concat(range(base + 10000, base + 12000)),
  'runs, 2049 of them': () => range(base, base + 4098, 2).concat(range(base + 10000, base + 12000)),
  'a full container': () => range(base, base + 65536),
  'a full container but 4096 values': () => range(base, base + 65536).filter((v) => (v - base) % 16 !== 0),
};

// Mutations that land on those boundaries: argument lists for each method, with what the model does.
const at = (offset) => base + offset;
const mutations = [
  ...[0, 1, 2, 3, 8190, 8191, 8192, 8193, 65535].flatMap((offset) => [
    ['add', [at(offset)], (m, [v]) => m.union(ModelSet.of([v]))],
    ['remove', [at(offset)], (m, [v]) => m.difference(ModelSet.of([v]))],
    ['delete', [at(offset)], (m, [v]) => m.difference(ModelSet.of([v]))],
    ['tryAdd', [at(offset)], (m, [v]) => m.union(ModelSet.of([v]))],
  ]),
  ...[[0, 10], [0, 1], [1, 2], [0, 2], [8190, 8200], [0, 8192], [4096, 65536], [1, 65535], [-65536, 10], [6143, 65506], [9999, 10001]].flatMap(
    ([s, e]) => [
      ['addRange', [at(s), at(e)], (m, [a, b]) => m.union(ModelSet.range(a, b))],
      ['removeRange', [at(s), at(e)], (m, [a, b]) => m.difference(ModelSet.range(a, b))],
      ['flipRange', [at(s), at(e)], (m, [a, b]) => m.symmetricDifference(ModelSet.range(a, b))],
    ],
  ),
  ...[[at(1)], [at(0), at(2), at(4)], range(at(8191), at(8201)), range(at(1), at(8200), 2), range(at(0), at(20))].flatMap((list) => [
    ['addMany', [list], (m, [l]) => m.union(ModelSet.of(l))],
    ['removeMany', [list], (m, [l]) => m.difference(ModelSet.of(l))],
    ['andInPlace', [list], (m, [l]) => m.intersection(ModelSet.of(l))],
    ['xorInPlace', [list], (m, [l]) => m.symmetricDifference(ModelSet.of(l))],
    ['copyFrom', [list], (m, [l]) => ModelSet.of(l)],
  ]),
  ['runOptimize', [], (m) => m],
  ['removeRunCompression', [], (m) => m],
  ['shrinkToFit', [], (m) => m],
];

// Steps that build the shape's storage differently before the mutation.
const preparations = {
  'as built': () => {},
  'run-optimized': (bitmap) => bitmap.runOptimize(),
  'without runs': (bitmap) => bitmap.removeRunCompression(),
};

function roundTrips(bitmap, model, what) {
  assert.equal(bitmap.size, model.size, what);
  const values = Array.from(bitmap.toUint32Array());
  assert.deepEqual(values, model.values(), what);
  for (const portable of [true, false]) {
    const bytes = bitmap.serialize(portable);
    let back;
    try {
      back = RoaringBitmap32.deserialize(bytes, portable);
    } catch (error) {
      assert.fail(`${what}: its ${portable ? 'portable' : 'native'} image does not read back: ${error.message}`);
    }
    assert.ok(back.isEqual(bitmap), what);
  }
}

describe('the kind rule after every mutating method', () => {
  it('holds for the three paths of the report', () => {
    const a = new RoaringBitmap32(range(0, 8202, 2));
    a.removeRange(0, 10);
    roundTrips(a, ModelSet.of(range(10, 8202, 2)), 'a bitset left with 4096 values');

    const b = new RoaringBitmap32();
    b.addRange(0, 9);
    const bValues = range(0, 9);
    for (let k = 1, o = 10; k < 2049; k++, o += 2) {
      b.addRange(o, o + 1);
      bValues.push(o);
    }
    roundTrips(b, ModelSet.of(bValues), 'runs turned into a bitset of 2057 values');

    const c = new RoaringBitmap32();
    c.addRange(19711, 262069);
    for (let i = 0; i < 65536; i += 2) c.add(i);
    c.removeRange(6143, 65506);
    const cModel = ModelSet.range(19711, 262069).union(ModelSet.of(range(0, 65536, 2))).difference(ModelSet.range(6143, 65506));
    roundTrips(c, cModel, 'runs with many runs turned into a bitset of 3102 values');
  });

  for (const [shape, make] of Object.entries(shapes)) {
    it(`holds for ${shape}`, () => {
      const start = ModelSet.of(make()).union(ModelSet.of([1, 2, 3, 65535]));
      for (const [preparation, prepare] of Object.entries(preparations)) {
        for (const [name, args, change] of mutations) {
          const bitmap = new RoaringBitmap32(start.values());
          prepare(bitmap);
          bitmap[name](...args);
          roundTrips(bitmap, change(start, args), `${shape}, ${preparation}, ${name}(${args.length === 1 && Array.isArray(args[0]) ? `${args[0].length} values` : args.join(', ')})`);
        }
      }
    });
  }

  it('holds for results of the static operations and the set methods over those shapes', () => {
    const built = Object.values(shapes).map((make) => ModelSet.of(make()));
    for (const a of built) {
      for (const b of built) {
        const x = new RoaringBitmap32(a.values());
        const y = new RoaringBitmap32(b.values());
        roundTrips(RoaringBitmap32.and(x, y), a.intersection(b), 'and');
        roundTrips(RoaringBitmap32.or(x, y), a.union(b), 'or');
        roundTrips(RoaringBitmap32.xor(x, y), a.symmetricDifference(b), 'xor');
        roundTrips(RoaringBitmap32.andNot(x, y), a.difference(b), 'andNot');
        roundTrips(RoaringBitmap32.orMany(x, y, x), a.union(b), 'orMany');
        roundTrips(RoaringBitmap32.xorMany(x, y, y), a, 'xorMany');
      }
    }
  });

  it('holds for the images read back on the thread pool', async () => {
    const bitmaps = Object.values(shapes).map((make) => {
      const bitmap = new RoaringBitmap32(make());
      bitmap.removeRange(base, base + 10);
      return bitmap;
    });
    for (const portable of [true, false]) {
      const decoded = await RoaringBitmap32.deserializeParallelAsync(bitmaps.map((bitmap) => bitmap.serialize(portable)), portable);
      decoded.forEach((bitmap, i) => assert.ok(bitmap.isEqual(bitmaps[i])));
      const one = await RoaringBitmap32.deserializeAsync(bitmaps[2].serialize(portable), portable);
      assert.ok(one.isEqual(bitmaps[2]));
    }
  });
});
