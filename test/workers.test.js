'use strict';

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const bitmap32 = require('..');

const { RoaringBitmap32 } = bitmap32;
const packageRoot = path.join(__dirname, '..');

function runWorker(source, workerData) {
  return new Worker(source, { eval: true, workerData: { packageRoot, ...workerData } });
}

function result(worker) {
  return new Promise((resolve, reject) => {
    let message;
    worker.on('message', (value) => {
      message = value;
    });
    worker.on('error', reject);
    worker.on('exit', (code) => (code === 0 ? resolve(message) : reject(new Error(`worker exited with ${code}`))));
  });
}

const buildInWorker = `
  const { parentPort, workerData } = require('node:worker_threads');
  const bitmap32 = require(workerData.packageRoot);
  const { RoaringBitmap32 } = bitmap32;
  const bitmaps = [];
  for (let i = 0; i < 1000; i++) bitmaps.push(new RoaringBitmap32([i, i + 1, 100000 + i]));
  const union = new RoaringBitmap32();
  for (const b of bitmaps) union.addMany(b);
  parentPort.postMessage({
    keys: Object.keys(bitmap32),
    sizes: bitmaps.reduce((sum, b) => sum + b.size, 0),
    union: union.size,
    sum: [...union].reduce((a, b) => a + b, 0),
  });
`;

describe('worker_threads', () => {
  it('loads in four Workers and the main thread at once', async () => {
    const workers = Array.from({ length: 4 }, () => runWorker(buildInWorker));
    const mainBitmaps = Array.from({ length: 1000 }, () => new RoaringBitmap32());
    const results = await Promise.all(workers.map(result));
    for (const value of results) {
      assert.deepEqual(value.keys, Object.keys(bitmap32));
      assert.equal(value.sizes, 3000);
      assert.equal(value.union, 2001);
      assert.equal(value.sum, (1000 * 1001) / 2 + 1000 * 100000 + (999 * 1000) / 2);
    }
    assert.ok(mainBitmaps.every((b) => b.isEmpty));
  });

  it('survives Workers terminated while they make bitmaps', async () => {
    const busy = `
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      const kept = [];
      parentPort.postMessage('ready');
      for (;;) {
        kept.push(new RoaringBitmap32([kept.length, 70000 + kept.length]));
        if (kept.length > 10000) kept.length = 0;
      }
    `;
    for (let round = 0; round < 8; round++) {
      const worker = runWorker(busy);
      await new Promise((resolve) => worker.once('message', resolve));
      await new Promise((resolve) => setTimeout(resolve, 5));
      const code = await worker.terminate();
      assert.equal(code, 1);
    }
    assert.equal(new RoaringBitmap32().size, 0);
  });

  it('runs RoaringBitmap64 in Workers, including ones terminated mid-work', async () => {
    const build64 = `
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap64 } = require(workerData.packageRoot);
      const kept = [];
      for (let i = 0; i < 200; i++) kept.push(new RoaringBitmap64([BigInt(i) << 33n, 2n ** 64n - 1n - BigInt(i)]));
      const union = RoaringBitmap64.orMany(kept);
      RoaringBitmap64.deserializeAsync(union.serialize()).then((copy) => {
        parentPort.postMessage({ size: copy.size, equal: copy.isEqual(union), last: String(copy.maximum()) });
        if (workerData.spin) for (;;) kept.push(new RoaringBitmap64([BigInt(kept.length) << 32n]));
      });
    `;
    const values = await Promise.all([1, 2].map(() => result(runWorker(build64))));
    for (const value of values) assert.deepEqual(value, { size: 400, equal: true, last: String(2n ** 64n - 1n) });
    for (let round = 0; round < 4; round++) {
      const worker = runWorker(build64, { spin: true });
      await new Promise((resolve) => worker.once('message', resolve));
      assert.equal(await worker.terminate(), 1);
    }
  });

  it('keeps classes of different environments apart', async () => {
    const worker = runWorker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      parentPort.postMessage(typeof RoaringBitmap32 === 'function' && RoaringBitmap32.from === RoaringBitmap32);
    `);
    assert.equal(await result(worker), true);
  });
});

describe('a replaced prototype (in a Worker of its own)', () => {
  it('instances made by new and results alike keep the prototype the class was made with', async () => {
    const worker = runWorker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      const original = RoaringBitmap32.prototype;
      RoaringBitmap32.prototype = Object.create(original);
      const empty = new RoaringBitmap32();
      const filled = new RoaringBitmap32([1, 2]);
      const made = [empty, filled, RoaringBitmap32.and(filled, filled), filled.clone(), RoaringBitmap32.orMany([filled, empty]), filled.union(empty)];
      parentPort.postMessage(made.map((bitmap) => Object.getPrototypeOf(bitmap) === original && bitmap.size === (bitmap === empty ? 0 : 2)));
    `);
    assert.deepEqual(await result(worker), [true, true, true, true, true, true]);
  });
});

describe('crossing threads', () => {
  const isDataCloneError = (error) => error instanceof DOMException && error.name === 'DataCloneError';

  it('structuredClone and postMessage refuse a bitmap with the engine DataCloneError', async () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    assert.throws(() => structuredClone(bitmap), isDataCloneError);
    assert.throws(() => structuredClone({ ids: [bitmap] }), isDataCloneError);
    const { MessageChannel } = require('node:worker_threads');
    const { port1, port2 } = new MessageChannel();
    try {
      assert.throws(() => port1.postMessage(bitmap), isDataCloneError);
      assert.throws(() => port1.postMessage({ bitmap }), isDataCloneError);
      // The port still works, and the bitmap is untouched.
      const received = new Promise((resolve) => port2.once('message', resolve));
      port1.postMessage('after');
      assert.equal(await received, 'after');
    } finally {
      port1.close();
    }
    const worker = runWorker(`require('node:worker_threads').parentPort.on('message', () => {});`);
    try {
      assert.throws(() => worker.postMessage(bitmap), isDataCloneError);
    } finally {
      await worker.terminate();
    }
    assert.deepEqual([...bitmap], [1, 2, 3]);
  });

  it('structuredClone refuses a bitmap however it was made, and a copy made from a result keeps its values', async () => {
    const a = new RoaringBitmap32([1, 2, 3, 70000]);
    const b = new RoaringBitmap32([2, 3, 4]);
    class Subclass extends RoaringBitmap32 {}
    const made = [
      ['new', () => new RoaringBitmap32()],
      ['new with values', () => new RoaringBitmap32([5])],
      ['a subclass', () => new Subclass([5])],
      ['from', () => RoaringBitmap32.from([5])],
      ['and', () => RoaringBitmap32.and(a, b)],
      ['or', () => RoaringBitmap32.or(a, b)],
      ['xor', () => RoaringBitmap32.xor(a, b)],
      ['andNot', () => RoaringBitmap32.andNot(a, b)],
      ['orMany', () => RoaringBitmap32.orMany([a, b, a])],
      ['andMany', () => RoaringBitmap32.andMany(a, b)],
      ['clone', () => a.clone()],
      ['union', () => a.union(b)],
      ['intersection', () => a.intersection(b)],
      ['difference', () => a.difference(b)],
      ['symmetricDifference', () => a.symmetricDifference(b)],
      ['union with a Set', () => a.union(new Set([9]))],
      ['fromRange', () => RoaringBitmap32.fromRange(0, 10)],
      ['deserialize', () => RoaringBitmap32.deserialize(a.serialize(true), true)],
      ['view', () => RoaringBitmap32.view(a.serialize(true))],
      ['andAsync', () => RoaringBitmap32.andAsync(a, b)],
      ['fromArrayAsync', () => RoaringBitmap32.fromArrayAsync([1, 2])],
    ];
    for (const [how, make] of made) {
      const bitmap = await make();
      assert.ok(bitmap instanceof RoaringBitmap32, how);
      assert.throws(() => structuredClone(bitmap), isDataCloneError, how);
      assert.throws(() => structuredClone({ nested: [bitmap] }), isDataCloneError, how);
    }
    // The copies share one model, never its state: each holds its own values.
    const results = [RoaringBitmap32.and(a, b), RoaringBitmap32.or(a, b), a.clone()];
    results[0].add(100);
    assert.deepEqual(results.map((r) => [...r]), [[2, 3, 100], [1, 2, 3, 4, 70000], [1, 2, 3, 70000]]);
    assert.deepEqual([...a], [1, 2, 3, 70000]);
  });

  it('the portable bytes, transferred, arrive whole; deserialize and deserializeAsync read them there', async () => {
    const bitmap = RoaringBitmap32.fromRange(0, 200000, 3);
    bitmap.add(4294967295);
    const bytes = bitmap.serialize(true);
    const worker = runWorker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      parentPort.once('message', async (buffer) => {
        const view = new Uint8Array(buffer);
        const now = RoaringBitmap32.deserialize(view, true);
        const later = await RoaringBitmap32.deserializeAsync(view, true);
        parentPort.postMessage({ equal: now.isEqual(later), size: later.size, last: later.maximum(), bytes: view.byteLength });
      });
    `);
    const answer = result(worker);
    const own = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : new Uint8Array(bytes).buffer;
    const length = own.byteLength;
    worker.postMessage(own, [own]);
    assert.equal(own.byteLength, 0, 'transferred, not copied');
    assert.deepEqual(await answer, { equal: true, size: bitmap.size, last: 4294967295, bytes: length });
  });
});
