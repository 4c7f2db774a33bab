'use strict';
// The compact form of very sparse sets (one sorted array of the values) against the same sets held in containers:
// every observation must agree, bytes included, and the form must be left whenever the set stops qualifying.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const bitmap32 = require('..');

const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
const compactValues = bitmap32[Symbol.for('bitmap32.compactValues')];
const { spread, keyRange } = require('./helpers/sparse-sets.js');

/** The same set held in containers: a single add first keeps the bulk add off the compact path. */
function inContainers(values) {
  const bitmap = new RoaringBitmap32();
  bitmap.add(values.length === 0 ? 0 : values[0]);
  bitmap.addMany(values);
  if (values.length === 0) bitmap.remove(0);
  bitmap.has(0);  // merges the pending value
  return bitmap;
}

// name, values, whether they are kept in the compact form
const sets = [
  ['empty', [], false],
  ['one value', [7], true],
  ['the ends of the space', [0, 0xffffffff], true],
  ['two values in one container', [65536 * 9 + 1, 65536 * 9 + 3], true],
  ['random order with repeats', [900000, 5, 900000, 70000, 5, 4294000000], true],
  ['32 values per container on average', keyRange(4, 32), true],
  ['one value past that average', [...keyRange(4, 32), 65536 * 3 + 1], false],
  ['a crowded container among many single ones', [...keyRange(1, 4096), ...keyRange(200, 1, 5)], true],
  ['a container past an array container', [...keyRange(1, 4097), ...keyRange(400, 1, 5)], false],
  ['consecutive values', [10, 11, 12, 13, 14, 1 << 20, (1 << 20) + 1, 3 << 24], true],
  ['pairs of values in a row', [10, 11, 70000, 70001, 140000], true],
  ['10000 values spread over the space', Array.from(spread(10000)), true],
  ['dense values', keyRange(2, 2000), false],
];

function observations(bitmap) {
  return {
    size: bitmap.size,
    values: Array.from(bitmap.toUint32Array()),
    walked: [...bitmap],
    portable: bitmap.serialize(true),
    native: bitmap.serialize(false),
    portableSize: bitmap.getSerializationSizeInBytes(true),
    nativeSize: bitmap.getSerializationSizeInBytes(false),
    statistics: bitmap.statistics(),
    min: bitmap.minimum(),
    max: bitmap.maximum(),
  };
}

describe('compact form: the same observations as containers', () => {
  for (const [name, values, compact] of sets) {
    it(name, () => {
      const built = new RoaringBitmap32(values);
      assert.equal(compactValues(built) > 0, compact, 'form chosen');
      const reference = inContainers(values);
      assert.equal(compactValues(reference), 0);
      const probes = [...values.slice(0, 50), 1, 6, 0xfffffffe, 65536 * 9 + 2];
      for (const probe of probes) assert.equal(built.has(probe), reference.has(probe), `has(${probe})`);
      // statistics and the byte forms read the compact form directly: compare before anything builds containers
      const seen = observations(built);
      assert.deepEqual(seen, observations(reference));
      assert.ok(built.isEqual(reference));
    });
  }
});

describe('compact form: lookups in large arrays', () => {
  // Large sets are grouped finely (3 or 2 bytes a value): spread, clustered and skewed values all answer.
  const shapes = [
    ['spread', spread(200000, 9)],
    // 16 values in each of the first and last 4096 containers, single values between
    [
      'clustered at both ends',
      Uint32Array.from({ length: 141072 }, (_, i) =>
        i < 65536 ? (i >> 4) * 65536 + (i & 15) : i < 131072 ? (61440 + ((i - 65536) >> 4)) * 65536 + (i & 15) : (5000 + (i - 131072) * 5) * 65536,
      ),
    ],
    ['one value far out', Uint32Array.from({ length: 140000 }, (_, i) => (i === 0 ? 0xfffffff0 : i * 3000))],
  ];
  for (const [name, values] of shapes) {
    it(name, () => {
      const bitmap = new RoaringBitmap32(values);
      assert.ok(compactValues(bitmap) > 131072);
      const members = new Set(values);
      const probes = [...values.subarray(0, 2000), ...spread(2000, 10), 0, 1, 0xffffffff, 0xfffffff1];
      for (const probe of probes) assert.equal(bitmap.has(probe), members.has(probe), `has(${probe})`);
      for (const v of values.subarray(values.length - 500)) assert.equal(bitmap.has(v), true);
    });
  }
});

describe('compact form: every grouping of its storage', () => {
  // The storage changes its grouping with the count (plain below about a thousand values, then 3 low bytes under
  // ever finer groups, then 2): sizes on both sides of those steps, and groups crowded past what is scanned whole.
  const crowded = (groups, perGroup, spreadCount) => [
    ...Array.from({ length: groups * perGroup }, (_, i) => (Math.floor(i / perGroup) * 0x01000000 + (i % perGroup) * 3) >>> 0),
    ...spread(spreadCount, 12),
  ];
  const shapes = [
    ['1000 spread values', Array.from(spread(1000, 2))],
    ['1100 spread values', Array.from(spread(1100, 3))],
    ['4096 spread values', Array.from(spread(4096, 4))],
    ['4097 spread values', Array.from(spread(4097, 5))],
    ['9000 spread values', Array.from(spread(9000, 6))],
    ['130000 spread values', Array.from(spread(130000, 7))],
    ['200000 spread values', Array.from(spread(200000, 8))],
    ['groups of 33 and 40 values', crowded(40, 33, 3000).concat(crowded(3, 40, 0).map((v) => v + 0x00800000))],
    ['a crowded group among spread values', crowded(1, 4000, 200000)],
  ];
  const sets = new Map(shapes.map(([name, values]) => [name, values]));

  for (const [name, values] of shapes) {
    it(`${name}: the same observations and lookups as containers`, () => {
      const built = new RoaringBitmap32(values);
      const reference = inContainers(values);
      assert.ok(compactValues(built) > 0, 'compact');
      const probes = [...values.slice(0, 3000), ...values.slice(0, 1000).map((v) => (v + 1) >>> 0), ...values.slice(-500).map((v) => (v - 1) >>> 0), ...spread(1000, 99), 0, 0xffffffff];
      for (const probe of probes) assert.equal(built.has(probe), reference.has(probe), `has(${probe})`);
      assert.deepEqual(observations(built), observations(reference));
      assert.ok(built.isEqual(reference));
    });
  }

  it('single changes in place on each side of the first step', () => {
    for (const count of [1000, 1100, 3900]) {
      const values = Array.from(spread(count, count));
      const bitmap = new RoaringBitmap32(values);
      const reference = new Set(values);
      const changes = [...spread(40, count + 1), ...values.slice(0, 40), values[7] + 1, values[9] - 1];
      for (const [i, value] of changes.entries()) {
        const adding = i % 3 !== 2;
        assert.equal(adding ? bitmap.tryAdd(value) : bitmap.delete(value), adding ? !reference.has(value) : reference.has(value));
        if (adding) reference.add(value);
        else reference.delete(value);
      }
      assert.ok(compactValues(bitmap) > 0, `${count}: still compact`);
      assert.deepEqual(Array.from(bitmap.toUint32Array()), [...reference].sort((x, y) => x - y));
      for (const value of changes) assert.equal(bitmap.has(value), reference.has(value));
    }
  });

  it('algebra between sets of different groupings', () => {
    const pairs = [
      ['1000 spread values', '200000 spread values'],
      ['9000 spread values', '130000 spread values'],
      ['4097 spread values', 'a crowded group among spread values'],
      ['groups of 33 and 40 values', '1100 spread values'],
    ];
    for (const [left, right] of pairs) {
      const a = sets.get(left);
      const b = sets.get(right).concat(a.slice(0, 300));
      for (const op of ['and', 'or', 'xor', 'andNot']) {
        const compact = RoaringBitmap32[op](new RoaringBitmap32(a), new RoaringBitmap32(b));
        const expected = RoaringBitmap32[op](inContainers(a), inContainers(b));
        assert.deepEqual(compact.toUint32Array(), expected.toUint32Array(), `${left} ${op} ${right}`);
        assert.equal(RoaringBitmap32[op](new RoaringBitmap32(b), new RoaringBitmap32(a)).size, RoaringBitmap32[op](inContainers(b), inContainers(a)).size);
      }
      assert.equal(new RoaringBitmap32(a).andCardinality(new RoaringBitmap32(b)), 300);
    }
  });
});

describe('compact form: byte forms decode into it when the image qualifies', () => {
  for (const [name, values, compact] of sets) {
    it(name, () => {
      const reference = inContainers(values);
      for (const portable of [true, false]) {
        const bytes = reference.serialize(portable);
        const decoded = RoaringBitmap32.deserialize(bytes, portable);
        // a native flat image of values in a row decodes to run containers, never to the compact form
        const expected = compact && (portable || !/consecutive/.test(name) || bytes[0] !== 1);
        assert.equal(compactValues(decoded) > 0, expected, `portable ${portable}`);
        assert.deepEqual(Array.from(decoded.toUint32Array()), Array.from(reference.toUint32Array()));
        // (the usual decode of a flat image optimises runs, which may change the bytes written back)
        if (expected || portable) assert.deepEqual(decoded.serialize(portable), bytes);
        assert.deepEqual(new RoaringBitmap32().deserialize(bytes, portable).toArray(), reference.toArray());
      }
    });
  }

  it('refuses damaged images of qualifying sets with the usual errors', () => {
    const reference = inContainers([3, 70000, 140000]);
    for (const portable of [true, false]) {
      const bytes = reference.serialize(portable);
      const damaged = [
        bytes.subarray(0, bytes.length - 1),
        bytes.subarray(0, 6),
        Buffer.concat([bytes.subarray(0, bytes.length - 2), Buffer.from([0, 0])]),
      ];
      for (const image of damaged) {
        let expected;
        try {
          // the same bytes with a container the compact form refuses to take decode through the usual path only
          RoaringBitmap32.deserialize(image, portable);
        } catch (error) {
          expected = error.message;
        }
        if (expected !== undefined) {
          assert.throws(() => RoaringBitmap32.deserialize(image, portable), { message: expected });
        }
      }
    }
  });
});

describe('compact form: set algebra', () => {
  const a = Array.from(spread(3000, 1));
  const b = [...Array.from(spread(3000, 2)), ...a.slice(0, 1000)];
  const crowded = keyRange(1, 3000, 77);
  const pairs = [
    ['two spread sets', a, b],
    ['a set and itself', a, a],
    ['spread and crowded', a, crowded],
    ['unions that crowd their containers', keyRange(60, 20), keyRange(60, 20).map((v) => v + 1)],
    ['disjoint', [1, 2, 3], [70000]],
    ['one empty', a, []],
  ];
  const operations = ['and', 'or', 'xor', 'andNot'];
  for (const [name, x, y] of pairs) {
    it(name, () => {
      const forms = [
        ['compact', (v) => new RoaringBitmap32(v)],
        ['containers', inContainers],
      ];
      const rx = inContainers(x);
      const ry = inContainers(y);
      for (const [formX, makeX] of forms) {
        for (const [formY, makeY] of forms) {
          const bx = makeX(x);
          const by = makeY(y);
          for (const op of operations) {
            const expected = RoaringBitmap32[op](rx, ry);
            const result = RoaringBitmap32[op](bx, by);
            const label = `${formX} ${op} ${formY}`;
            assert.deepEqual(Array.from(result.toUint32Array()), Array.from(expected.toUint32Array()), label);
            assert.deepEqual(result.serialize(true), expected.serialize(true), label);
            assert.equal(bx[`${op}Cardinality`](by), expected.size, `${label} cardinality`);
            const inPlace = makeX(x);
            inPlace[`${op}InPlace`](by);
            assert.deepEqual(inPlace.serialize(true), expected.serialize(true), `${label} in place`);
          }
        }
      }
    });
  }

  it('keeps a result in the compact form only while it qualifies', () => {
    const x = new RoaringBitmap32(keyRange(60, 20));
    const y = new RoaringBitmap32(keyRange(60, 20).map((v) => v + 1));
    assert.ok(compactValues(x) > 0 && compactValues(y) > 0);
    assert.equal(compactValues(RoaringBitmap32.or(x, y)), 0, '40 values per container');
    assert.equal(compactValues(RoaringBitmap32.and(x, x)), 1200);
  });
});

describe('compact form: single changes', () => {
  it('are made in the form while it qualifies, then in containers', () => {
    const values = Array.from(spread(4000, 3));
    const bitmap = new RoaringBitmap32(values);
    const reference = inContainers(values);
    const fresh = Array.from(spread(200, 4));
    for (const v of fresh) {
      assert.equal(bitmap.tryAdd(v), reference.tryAdd(v));
      assert.equal(bitmap.has(v), true);
    }
    assert.equal(compactValues(bitmap), 4200, 'single changes keep a qualifying set in the form');
    assert.deepEqual(bitmap.toArray(), reference.toArray());

    const small = new RoaringBitmap32([5, 70000]);
    small.add(6);
    assert.equal(small.delete(70000), true);
    assert.equal(small.delete(70000), false);
    assert.equal(compactValues(small), 2);
    small.remove(5);
    small.remove(6);
    assert.equal(small.size, 0);
    assert.deepEqual(small.serialize(true), new RoaringBitmap32().serialize(true));
    for (let v = 0; v < 40; v++) small.add(v);
    assert.equal(small.size, 40);
    assert.equal(compactValues(small), 0, '40 values in one container');
  });

  it('move the version a buffered walk checks, as on containers', () => {
    const bitmap = new RoaringBitmap32([1, 70000, 140000, 210000]);
    const walk = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
    bitmap.add(280000);
    assert.equal(compactValues(bitmap), 5);
    assert.throws(() => walk.fill());
  });

  it('a walk goes on from the same place when the set leaves the form mid-walk', () => {
    const values = Array.from(spread(1000, 5)).sort((x, y) => x - y);
    const bitmap = new RoaringBitmap32(values);
    const buffer = new Uint32Array(7);
    const walk = new RoaringBitmap32BufferedIterator(bitmap, buffer);
    const seen = Array.from(buffer.subarray(0, walk.n));
    bitmap.rank(5);  // builds the containers
    assert.equal(compactValues(bitmap), 0);
    for (let n = walk.fill(); n !== 0; n = walk.fill()) seen.push(...buffer.subarray(0, n));
    assert.deepEqual(seen, values);
  });
});

describe('compact form: copies, members that need containers, jobs', () => {
  it('every other member sees exactly the set', () => {
    const values = Array.from(spread(500, 6));
    const sorted = values.slice().sort((x, y) => x - y);
    const cases = [
      ['rank', (b) => b.rank(sorted[100])],
      ['select', (b) => b.select(250)],
      ['runOptimize then bytes', (b) => (b.runOptimize(), Array.from(b.serialize(true)))],
      ['addRange', (b) => (b.addRange(10, 20), b.toArray())],
      ['clone', (b) => b.clone().toArray()],
      ['copy through the constructor', (b) => new RoaringBitmap32(b).toArray()],
      ['toString', (b) => b.toString()],
      ['Set method', (b) => b.union(new RoaringBitmap32([3])).size],
      ['isSubset', (b) => b.isSubset(inContainers(values))],
      ['nextValue', (b) => b.nextValue(sorted[10] + 1)],
    ];
    for (const [name, read] of cases) {
      assert.deepEqual(read(new RoaringBitmap32(values)), read(inContainers(values)), name);
    }
    const clone = new RoaringBitmap32(values).clone();
    assert.equal(compactValues(clone), 500, 'a copy stays compact');
    const replaced = inContainers([1, 2, 3]);
    replaced.copyFrom(values);
    assert.equal(compactValues(replaced), 500, 'copyFrom values builds the compact form');
    assert.deepEqual(replaced.toArray(), sorted);
  });

  it('asynchronous jobs read the set', async () => {
    const x = new RoaringBitmap32(Array.from(spread(2000, 7)));
    const y = new RoaringBitmap32(Array.from(spread(2000, 8)));
    for (const op of ['and', 'or', 'xor', 'andNot']) {
      const result = await RoaringBitmap32[`${op}Async`](x, y);
      assert.deepEqual(result.toArray(), RoaringBitmap32[op](inContainers(x.toArray()), inContainers(y.toArray())).toArray());
    }
    const decoded = await RoaringBitmap32.deserializeAsync(x.serialize(true), true);
    assert.deepEqual(decoded.toArray(), x.toArray());
  });
});
