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
  for (let i = 0; i < 1000; i++) bitmaps.push(new RoaringBitmap32());
  parentPort.postMessage({
    keys: Object.keys(bitmap32),
    sizes: bitmaps.reduce((sum, b) => sum + b.size, 0),
    empty: bitmaps.every((b) => b.isEmpty),
  });
`;

describe('worker_threads', () => {
  it('loads in four Workers and the main thread at once', async () => {
    const workers = Array.from({ length: 4 }, () => runWorker(buildInWorker));
    const mainBitmaps = Array.from({ length: 1000 }, () => new RoaringBitmap32());
    const results = await Promise.all(workers.map(result));
    for (const value of results) {
      assert.deepEqual(value.keys, Object.keys(bitmap32));
      assert.equal(value.sizes, 0);
      assert.equal(value.empty, true);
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
        kept.push(new RoaringBitmap32());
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

  it('keeps classes of different environments apart', async () => {
    const worker = runWorker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      parentPort.postMessage(typeof RoaringBitmap32 === 'function' && RoaringBitmap32.from === RoaringBitmap32);
    `);
    assert.equal(await result(worker), true);
  });
});
