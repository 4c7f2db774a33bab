'use strict';
// The asynchronous set algebra of both classes: results equal, byte for byte, to the synchronous calls whether the
// job runs as one slice or is cut into several; inputs changed, cleared or swapped while jobs run; callbacks,
// Promises, errors and the async context; pool sizes, many concurrent jobs, Workers and exits during jobs.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { AsyncLocalStorage } = require('node:async_hooks');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');

const packageRoot = path.join(__dirname, '..');
const natives32 = RoaringBitmap32[Symbol.for('bitmap32.algebraAsync')];
const natives64 = RoaringBitmap64[Symbol.for('bitmap32.algebraAsync')];

/**
 * Three inputs whose intersection's containers depend on the order they are folded in: two combs of run containers
 * that meet in more runs than a run container holds (a bitset), and one long run. Folded from the long run up, key
 * 0 ends as a run container; from the combs up, as an array. Over the whole inputs the long run is the largest (it
 * fills key 1 too) while in key 0 alone it is the smallest, so a slice that ordered its own part would differ.
 * addRange(bitmap, from, to) adds [from, to).
 */
function foldOrderInputs(make, addRange) {
  const [combs, wide, corner] = [make(), make(), make()];
  for (let at = 0; at + 60 <= 65536; at += 65) addRange(combs, at, at + 60);
  for (let at = 3; at + 29 <= 65536; at += 33) addRange(wide, at, at + 29);
  addRange(corner, 0, 3000);
  addRange(corner, 65536, 131072);
  addRange(combs, 65546, 65556);
  addRange(wide, 65546, 65556);
  for (const bitmap of [combs, wide, corner]) bitmap.runOptimize();
  // Given first, as the largest input: a job that folded in the order given would differ too.
  return [corner, combs, wide];
}

/** Bitmaps of every container kind over several keys, so that forced slices cut between and through them. */
function fixtures32() {
  const sparse = new RoaringBitmap32();
  for (let i = 0; i < 3000; i++) sparse.add((i * 2654435761) >>> 0);
  const dense = new RoaringBitmap32();
  for (let k = 0; k < 6; k++) for (let i = 0; i < 9000; i += 1 + (i % 3)) dense.add(k * 0x30000 + i);
  const runs = new RoaringBitmap32();
  for (let k = 0; k < 8; k++) runs.addRange(k * 0x20000 + 100, k * 0x20000 + 40000);
  runs.runOptimize();
  const mixed = RoaringBitmap32.orMany([sparse, dense, runs]);
  for (let i = 0; i < 20000; i += 7) mixed.remove(i);
  const small = new RoaringBitmap32([1, 2, 3, 0x30000 + 5, 0xffffffff]);
  return { sparse, dense, runs, mixed, small, empty: new RoaringBitmap32() };
}

function same32(actual, expected, label) {
  assert.ok(actual instanceof RoaringBitmap32, label);
  assert.deepEqual(actual.serialize(false), expected.serialize(false), label);
  assert.deepEqual(actual.serialize(true), expected.serialize(true), label);
  assert.equal(actual.size, expected.size, label);
}

/** [member, inputs => synchronous answer] for every member; pairs take the first two inputs. */
const reference32 = [
  ['andAsync', ([a, b]) => RoaringBitmap32.and(a, b)],
  ['orAsync', ([a, b]) => RoaringBitmap32.or(a, b)],
  ['xorAsync', ([a, b]) => RoaringBitmap32.xor(a, b)],
  ['andNotAsync', ([a, b]) => RoaringBitmap32.andNot(a, b)],
  ['andCardinalityAsync', ([a, b]) => a.andCardinality(b)],
  ['orCardinalityAsync', ([a, b]) => a.orCardinality(b)],
  ['orManyAsync', (inputs) => RoaringBitmap32.orMany(inputs)],
  ['xorManyAsync', (inputs) => RoaringBitmap32.xorMany(inputs)],
  ['andManyAsync', (inputs) => RoaringBitmap32.andMany(inputs)],
  ['orManyCardinalityAsync', (inputs) => RoaringBitmap32.orMany(inputs).size],
  ['andManyCardinalityAsync', (inputs) => RoaringBitmap32.andMany(inputs).size],
];

function inputTables32(f) {
  return [
    ['every kind', [f.mixed, f.dense, f.runs, f.sparse]],
    ['runs and arrays', [f.runs, f.sparse, f.small]],
    ['the same bitmap twice', [f.dense, f.dense]],
    ['containers that follow the fold order', foldOrderInputs(() => new RoaringBitmap32(), (b, from, to) => b.addRange(from, to))],
    ['an empty input', [f.mixed, f.empty, f.runs]],
    ['one input', [f.mixed]],
    ['no input', []],
  ];
}

describe('RoaringBitmap32 asynchronous set algebra', () => {
  it('answers as the synchronous calls, byte for byte, in one slice or cut into several', async () => {
    const f = fixtures32();
    for (const [label, inputs] of inputTables32(f)) {
      for (const [name, reference] of reference32) {
        const pair = !name.includes('Many');
        if (pair && inputs.length < 2) continue;
        const given = pair ? inputs.slice(0, 2) : inputs;
        const expected = reference(given);
        for (const slices of [0, 1, 2, 5, 64]) {
          const result = await natives32[name](given, undefined, slices);
          const at = `${name} over ${label}, ${slices} slices`;
          if (typeof expected === 'number') assert.equal(result, expected, at);
          else same32(result, expected, at);
        }
      }
    }
  });

  it('takes arrays and other iterables, and answers through a callback or a Promise', async () => {
    const f = fixtures32();
    const expected = RoaringBitmap32.orMany([f.sparse, f.runs]);
    function* generate() {
      yield f.sparse;
      yield f.runs;
    }
    for (const bitmaps of [[f.sparse, f.runs], new Set([f.sparse, f.runs]), generate()]) {
      same32(await RoaringBitmap32.orManyAsync(bitmaps), expected, 'Promise');
    }
    const [error, result] = await new Promise((resolve) => {
      assert.equal(RoaringBitmap32.orManyAsync([f.sparse, f.runs], (...args) => resolve(args)), undefined);
    });
    assert.equal(error, null);
    same32(result, expected, 'callback');
    const count = await new Promise((resolve) => RoaringBitmap32.andCardinalityAsync(f.mixed, f.dense, (e, n) => resolve(n)));
    assert.equal(count, f.mixed.andCardinality(f.dense));
  });

  it('refuses what is not a bitmap, and a callback that is not a function, before starting', () => {
    const f = fixtures32();
    const refusals = [
      [() => RoaringBitmap32.andAsync(f.small, [1, 2]), /RoaringBitmap32::andAsync accepts only RoaringBitmap32 instances/],
      [() => RoaringBitmap32.andNotAsync(f.small), /RoaringBitmap32::andNotAsync accepts only RoaringBitmap32 instances/],
      [() => RoaringBitmap32.orManyAsync([f.small, new RoaringBitmap64()]), /RoaringBitmap32::orManyAsync accepts only/],
      [() => RoaringBitmap32.orManyAsync(f.small), /RoaringBitmap32::orManyAsync accepts only RoaringBitmap32 instances/],
      [() => RoaringBitmap32.xorManyAsync(42), /RoaringBitmap32::xorManyAsync expects an array or an iterable/],
      [() => RoaringBitmap32.orAsync(f.small, f.small, 'callback'), /RoaringBitmap32::orAsync callback must be a function/],
    ];
    const before = f.small.serialize(true);
    for (const [call, message] of refusals) assert.throws(call, { name: 'TypeError', message });
    assert.deepEqual(f.small.serialize(true), before);
  });

  it('settles in the async context of the call', async () => {
    const storage = new AsyncLocalStorage();
    const f = fixtures32();
    const seen = await storage.run('job', () => new Promise((resolve) => {
      RoaringBitmap32.xorManyAsync([f.sparse, f.dense], () => resolve(storage.getStore()));
    }));
    assert.equal(seen, 'job');
    const after = await storage.run('promise', async () => {
      await RoaringBitmap32.andManyAsync([f.sparse, f.dense]);
      return storage.getStore();
    });
    assert.equal(after, 'promise');
  });

  it('works on the inputs as they were at the call while they are changed, cleared and swapped', async () => {
    const changes = [
      ['add and remove', (a) => { for (let i = 0; i < 5000; i++) a.add(i * 977); a.remove(0x30000 + 1); }],
      ['clear', (a) => a.clear()],
      ['swap', (a, other) => RoaringBitmap32.swap(a, other)],
      ['in-place union', (a, other) => a.orInPlace(other)],
      ['ranges and run removal', (a) => { a.addRange(0, 300000); a.removeRunCompression(); a.flipRange(5, 70000); }],
      ['copy', (a, other) => a.copyFrom(other)],
    ];
    for (const [label, change] of changes) {
      for (const slices of [1, 4]) {
        const f = fixtures32();
        const inputs = [f.mixed, f.dense, f.runs];
        const expectedUnion = RoaringBitmap32.orMany(inputs);
        const expectedAnd = RoaringBitmap32.and(f.mixed, f.runs);
        const other = new RoaringBitmap32([7, 8, 9, 0x50000]);
        const jobs = [natives32.orManyAsync(inputs, undefined, slices), natives32.andAsync([f.mixed, f.runs], undefined, slices)];
        const afterChange = f.mixed.clone();
        const otherCopy = other.clone();
        change(afterChange, otherCopy.clone());
        change(f.mixed, other);
        // The input behaves as its own history says, while the jobs still hold what it was.
        assert.deepEqual(f.mixed.serialize(true), afterChange.serialize(true), label);
        assert.deepEqual(f.mixed.clone().toArray(), afterChange.toArray(), label);
        const [union, and] = await Promise.all(jobs);
        same32(union, expectedUnion, `${label}, ${slices} slices`);
        same32(and, expectedAnd, `${label}, ${slices} slices`);
        assert.deepEqual(f.mixed.serialize(true), afterChange.serialize(true), label);
        for (const bitmap of [f.mixed, other]) {
          bitmap.add(123456789);
          assert.equal(bitmap.has(123456789), true);
          assert.deepEqual(RoaringBitmap32.orMany([bitmap]).toArray(), bitmap.toArray());
        }
      }
    }
  });

  it('gives each job the state its inputs had at its own call, across changes and swaps of pinned inputs', async () => {
    const f = fixtures32();
    const a = f.mixed;
    const b = f.dense;
    const jobs = [];
    const expected = [];
    const start = () => {
      for (const slices of [1, 3]) {
        jobs.push(natives32.xorManyAsync([a, b, a], undefined, slices), natives32.andNotAsync([b, a], undefined, slices));
        expected.push(RoaringBitmap32.xorMany([a, b, a]), RoaringBitmap32.andNot(b, a));
      }
    };
    start();
    a.add(77777777);
    start();
    RoaringBitmap32.swap(a, b);
    start();
    b.removeRange(0, 1 << 20);
    a.clear();
    start();
    b.addRange(5, 500000);
    const results = await Promise.all(jobs);
    results.forEach((result, i) => same32(result, expected[i], `job ${i}`));
    assert.equal(a.size, 0);
    assert.equal(b.has(77777777), true);
    assert.equal(b.rangeCardinality(5, 500000), 500000 - 5);
  });

  it('runs 10,000 concurrent jobs over shared inputs', async () => {
    const f = fixtures32();
    const expected = f.mixed.andCardinality(f.runs);
    const jobs = [];
    for (let i = 0; i < 10000; i++) {
      jobs.push(i % 2 === 0 ? RoaringBitmap32.andCardinalityAsync(f.mixed, f.runs) : RoaringBitmap32.orManyAsync([f.small, f.runs]));
    }
    f.runs.add(5);
    const results = await Promise.all(jobs);
    const union = RoaringBitmap32.orMany([f.small, f.runs]);
    union.remove(5);
    for (let i = 0; i < results.length; i++) {
      if (i % 2 === 0) assert.equal(results[i], expected);
      else if (i < 10) same32(results[i], union, 'union');
    }
  });
});

describe('RoaringBitmap64 asynchronous set algebra', () => {
  function fixtures64() {
    const spread = new RoaringBitmap64();
    for (let i = 0n; i < 3000n; i++) spread.add((i * 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn);
    const full = new RoaringBitmap64();
    for (let h = 0n; h < 5n; h++) full.addRange(h << 32n, (h << 32n) + 70000n);
    const mixed = RoaringBitmap64.orMany(spread, full);
    for (let i = 0n; i < 3000n; i += 3n) mixed.add((i << 32n) | 7n);
    // Buckets of arrays and of bitsets (no runs), overlapping spread's highs.
    const arrays = new RoaringBitmap64();
    for (let i = 0n; i < 3000n; i++) arrays.add(((i % 40n) << 32n) | ((i * 7919n) & 0xffffn));
    for (let i = 0n; i < 300n; i += 2n) arrays.add((i * 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn);
    const bitsets = new RoaringBitmap64();
    for (let i = 0n; i < 60000n; i++) bitsets.add(((i % 3n) << 32n) | ((i / 3n) * 3n));
    return { spread, full, mixed, arrays, bitsets, empty: new RoaringBitmap64() };
  }
  const reference64 = [
    ['andAsync', ([a, b]) => RoaringBitmap64.and(a, b)],
    ['orAsync', ([a, b]) => RoaringBitmap64.or(a, b)],
    ['xorAsync', ([a, b]) => RoaringBitmap64.xor(a, b)],
    ['andNotAsync', ([a, b]) => RoaringBitmap64.andNot(a, b)],
    ['andCardinalityAsync', ([a, b]) => a.andCardinality(b)],
    ['orCardinalityAsync', ([a, b]) => a.orCardinality(b)],
    ['orManyAsync', (inputs) => RoaringBitmap64.orMany(inputs)],
    ['xorManyAsync', (inputs) => RoaringBitmap64.xorMany(inputs)],
    ['andManyAsync', (inputs) => RoaringBitmap64.andMany(inputs)],
    ['orManyCardinalityAsync', (inputs) => RoaringBitmap64.orMany(inputs).size],
    ['andManyCardinalityAsync', (inputs) => RoaringBitmap64.andMany(inputs).size],
  ];

  it('answers as the synchronous calls, byte for byte, in one slice or cut into several', async () => {
    const f = fixtures64();
    const tables = [
      ['every kind', [f.mixed, f.full, f.spread]],
      ['many without runs', [f.spread, f.arrays, f.spread, f.bitsets, f.arrays, f.spread, f.bitsets]],
      ['the same bitmap twice', [f.mixed, f.mixed]],
      ['containers that follow the fold order',
        foldOrderInputs(() => new RoaringBitmap64(), (b, from, to) => b.addRange(BigInt(from), BigInt(to)))],
      ['an empty input', [f.full, f.empty]],
      ['one input', [f.mixed]],
      ['no input', []],
    ];
    for (const [label, inputs] of tables) {
      for (const [name, reference] of reference64) {
        const pair = !name.includes('Many');
        if (pair && inputs.length < 2) continue;
        const given = pair ? inputs.slice(0, 2) : inputs;
        const expected = reference(given);
        for (const slices of [0, 1, 3, 50]) {
          const result = await natives64[name](given, undefined, slices);
          const at = `${name} over ${label}, ${slices} slices`;
          if (typeof expected === 'number') assert.equal(result, expected, at);
          else {
            assert.ok(result instanceof RoaringBitmap64, at);
            assert.deepEqual(result.serialize(), expected.serialize(), at);
          }
        }
      }
    }
  });

  it('works on the inputs as they were at the call while they are changed and cleared', async () => {
    const f = fixtures64();
    const expected = RoaringBitmap64.orMany(f.mixed, f.full);
    const job = natives64.orManyAsync([f.mixed, f.full], undefined, 3);
    const copy = f.full.clone();
    f.full.addRange(0n, 200000n);
    f.full.removeRange(3n << 32n, (3n << 32n) + 5n);
    f.mixed.clear();
    copy.addRange(0n, 200000n);
    copy.removeRange(3n << 32n, (3n << 32n) + 5n);
    assert.deepEqual((await job).serialize(), expected.serialize());
    assert.deepEqual(f.full.serialize(), copy.serialize());
    assert.deepEqual(f.full.clone().serialize(), copy.serialize());
    assert.equal(f.mixed.size, 0);
  });

  it('holds a bitmap given more than once as it was at the call while it is changed, cleared and combined in place', async () => {
    const changes = [
      ['add and remove', (a) => { a.add(9n); a.add((7n << 32n) | 3n); a.remove((1n << 32n) + 5n); }],
      ['clear', (a) => a.clear()],
      ['ranges', (a) => { a.addRange(0n, 300000n); a.removeRange(1n << 32n, (1n << 32n) + 60000n); a.flipRange(5n, 9n); }],
      ['in-place algebra', (a, other) => a.xorInPlace(other).orInPlace(other)],
    ];
    // Each member over the bitmap given twice, and thrice among others (pinned once, read by every slice).
    const calls = [
      ['andAsync', (a) => [a, a]],
      ['andNotAsync', (a) => [a, a]],
      ['xorAsync', (a) => [a, a]],
      ['orCardinalityAsync', (a) => [a, a]],
      ['andManyAsync', (a, b) => [a, b, a, a]],
      ['orManyAsync', (a, b) => [a, b, a, a]],
      ['xorManyAsync', (a, b) => [a, b, a, a]],
      ['andManyCardinalityAsync', (a, b) => [a, a, b, a]],
    ];
    const reference = {
      andAsync: ([a, b]) => RoaringBitmap64.and(a, b),
      andNotAsync: ([a, b]) => RoaringBitmap64.andNot(a, b),
      xorAsync: ([a, b]) => RoaringBitmap64.xor(a, b),
      orCardinalityAsync: ([a, b]) => a.orCardinality(b),
      andManyAsync: (inputs) => RoaringBitmap64.andMany(inputs),
      orManyAsync: (inputs) => RoaringBitmap64.orMany(inputs),
      xorManyAsync: (inputs) => RoaringBitmap64.xorMany(inputs),
      andManyCardinalityAsync: (inputs) => RoaringBitmap64.andMany(inputs).size,
    };
    for (const [label, change] of changes) {
      for (const slices of [1, 3]) {
        const a = new RoaringBitmap64();
        for (let h = 0n; h < 6n; h++) a.addRange(h << 32n, (h << 32n) + (h % 2n ? 3n : 70000n));
        // A full bucket of two values in a run (a range makes it; run optimization would make it inline): the
        // library's intersection of it with another copy recodes it (CRoaring 5), a set combined with itself keeps it.
        a.addRange((8n << 32n) + 10n, (8n << 32n) + 12n);
        const b = a.clone();
        b.add((2n << 32n) | 99999n);
        const other = new RoaringBitmap64([1n, (1n << 32n) | 6n, 9n << 32n]);
        const expected = calls.map(([name, given]) => reference[name](given(a, b)));
        const jobs = calls.map(([name, given]) => natives64[name](given(a, b), undefined, slices));
        const afterChange = a.clone();
        change(afterChange, other.clone());
        change(a, other);
        assert.deepEqual(a.serialize(), afterChange.serialize(), label);
        const results = await Promise.all(jobs);
        results.forEach((result, i) => {
          const at = `${calls[i][0]} after ${label}, ${slices} slices`;
          if (typeof expected[i] === 'number') assert.equal(result, expected[i], at);
          else assert.deepEqual(result.serialize(), expected[i].serialize(), at);
        });
        // The input goes on as its own history says once every job has let go of it.
        assert.deepEqual(a.serialize(), afterChange.serialize(), label);
        a.add(123n << 40n);
        assert.equal(a.has(123n << 40n), true);
        assert.deepEqual(RoaringBitmap64.orMany([a]).serialize(), a.serialize(), label);
      }
    }
  });

  it('keeps the call-time inputs while single values are added and removed (both classes)', async () => {
    const changes = [
      (b, v) => b.add(v),
      (b, v) => b.tryAdd(v),
      (b, v) => b.delete(v),
      (b, v) => b.remove(v),
    ];
    for (const [Class, natives, make] of [
      [RoaringBitmap32, natives32, (i) => i * 40503],
      [RoaringBitmap64, natives64, (i) => BigInt(i) * 0x100000001n],
    ]) {
      for (const change of changes) {
        const a = new Class();
        const b = new Class();
        for (let i = 0; i < 20000; i++) (i % 2 ? a : b).add(make(i));
        const expected = Class.orMany([a, b]);
        const job = natives.orManyAsync([a, b], undefined, 3);
        for (let i = 0; i < 2000; i++) change(a, make(i * 7));
        const copy = a.clone();
        assert.deepEqual((await job).serialize(), expected.serialize(), `${Class.name}: ${change}`);
        assert.deepEqual(a.serialize(), copy.serialize(), `${Class.name}: ${change}`);
      }
    }
  });

  it('refuses what is not a RoaringBitmap64 before starting', () => {
    assert.throws(() => RoaringBitmap64.andAsync(new RoaringBitmap64(), new RoaringBitmap32()), {
      name: 'TypeError',
      message: /RoaringBitmap64::andAsync - arguments must be RoaringBitmap64 instances/,
    });
    assert.throws(() => RoaringBitmap64.orManyAsync(null), { name: 'TypeError', message: /expects an array or an iterable/ });
    // The native side stays hidden: index.js takes it off the exports.
    assert.equal(Object.getOwnPropertyNames(require('..')).includes('_algebraRoaringBitmap64'), false);
  });
});

describe('asynchronous set algebra under load and teardown', () => {
  const script = `
    const { RoaringBitmap32, RoaringBitmap64 } = require(${JSON.stringify(packageRoot)});
    const inputs = [];
    for (let k = 0; k < 8; k++) {
      const b = new RoaringBitmap32();
      for (let i = 0; i < 20000; i++) b.add(((i * 2654435761) ^ (k * 40503)) >>> 0);
      inputs.push(b);
    }
    const big64 = new RoaringBitmap64();
    for (let i = 0n; i < 20000n; i++) big64.add(i * 0x100000001n);
  `;

  it('gives the same answers at pool sizes 1 and 64', () => {
    for (const size of ['1', '64']) {
      const run = spawnSync(process.execPath, ['-e', `${script}
        (async () => {
          const union = await RoaringBitmap32.orManyAsync(inputs);
          if (!union.isEqual(RoaringBitmap32.orMany(inputs))) throw new Error('union differs');
          if (await RoaringBitmap32.andManyCardinalityAsync(inputs) !== inputs.reduce((a, b) => RoaringBitmap32.and(a, b)).size) throw new Error('count differs');
          if ((await RoaringBitmap64.orManyAsync([big64, big64])).size !== big64.size) throw new Error('64 differs');
          console.log('ok');
        })();`], { env: { ...process.env, UV_THREADPOOL_SIZE: size }, encoding: 'utf8' });
      assert.equal(run.status, 0, run.stderr);
      assert.equal(run.stdout.trim(), 'ok');
    }
  });

  it('survives process.exit, Worker termination and garbage collection during jobs', () => {
    const cases = [
      `for (let i = 0; i < 200; i++) RoaringBitmap32.orManyAsync(inputs); RoaringBitmap64.orManyAsync([big64, big64]); setImmediate(() => process.exit(0));`,
      `const { Worker } = require('node:worker_threads');
       const worker = new Worker(${JSON.stringify(script)} + 'for (let i = 0; i < 100; i++) { RoaringBitmap32.orManyAsync(inputs); RoaringBitmap64.andManyAsync([big64, big64]); } require("node:worker_threads").parentPort.postMessage(1);', { eval: true });
       worker.once('message', () => worker.terminate().then(() => console.log('terminated')));`,
      `(async () => { for (let round = 0; round < 5; round++) { const jobs = []; for (let i = 0; i < 20; i++) jobs.push(RoaringBitmap32.orManyAsync(inputs.map((b) => b.clone()))); globalThis.gc(); await Promise.all(jobs); } console.log('done'); })();`,
    ];
    for (const body of cases) {
      const run = spawnSync(process.execPath, ['--expose-gc', '-e', `${script}
        process.on('unhandledRejection', (e) => { console.error('unhandled', e); process.exit(3); });
        ${body}`], { encoding: 'utf8', timeout: 60000 });
      assert.equal(run.status, 0, `${body}\n${run.stderr}`);
      assert.equal(run.signal, null);
    }
  });
});
