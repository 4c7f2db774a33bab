'use strict';
// The asynchronous factories inside worker_threads Workers: the whole of test/async.test.js in several Workers at
// once, and Workers torn down while their jobs are queued or running on the thread pool.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');
const { Worker } = require('node:worker_threads');

const { RoaringBitmap32 } = require('..');

const packageRoot = path.join(__dirname, '..');

function runWorker(filename, options = {}) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(filename, { stdout: true, stderr: true, ...options });
    let output = '';
    worker.stdout.on('data', (chunk) => (output += chunk));
    worker.stderr.on('data', (chunk) => (output += chunk));
    worker.on('error', reject);
    worker.on('exit', (code) => resolve({ code, output }));
  });
}

/** Portable images of count random sorted values each: many small containers, so decoding takes a while. */
function largeImages(images, count) {
  const result = [];
  for (let i = 0; i < images; i++) {
    const values = new Uint32Array(count);
    for (let j = 0; j < count; j++) values[j] = (Math.random() * 4294967296) >>> 0;
    values.sort();
    result.push(new RoaringBitmap32(values).serialize(true));
  }
  return result;
}

// Keeps four parallel jobs and two single jobs going until the environment goes away.
const busyWorkerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { RoaringBitmap32 } = require(workerData.packageRoot);
  const { images, exitAfter } = workerData;
  const again = () => RoaringBitmap32.deserializeParallelAsync(images, true).then(again);
  for (let i = 0; i < 4; i++) again();
  RoaringBitmap32.deserializeAsync(images[0], true, () => {});
  RoaringBitmap32.fromArrayAsync(new Uint32Array(1000000).map((_, i) => i * 3), () => {});
  parentPort.postMessage('running');
  if (exitAfter >= 0) setTimeout(() => process.exit(3), exitAfter);
`;

describe('inside worker_threads Workers', () => {
  it('passes the asynchronous factory tests in several Workers at once', async () => {
    // Without the runner's child marker the Workers report for themselves: in TAP up to Node 22, in the default
    // reporter's ℹ lines from Node 24 on; both totals are read here.
    const env = { ...process.env };
    delete env.NODE_TEST_CONTEXT;
    const file = path.join(__dirname, 'async.test.js');
    const runs = await Promise.all([1, 2, 3].map(() => runWorker(file, { env })));
    for (const { code, output } of runs) {
      assert.equal(code, 0, output);
      assert.match(output, /^(#|ℹ) pass [1-9]/m);
      assert.match(output, /^(#|ℹ) fail 0$/m);
    }
  });

  it('survives Workers terminated or exiting in the middle of large parallel jobs, without growing', async () => {
    v8.setFlagsFromString('--expose-gc');
    const gc = vm.runInNewContext('gc');
    const images = largeImages(32, 200000);
    const rounds = 30;
    let baseline = 0;
    for (let round = 0; round < rounds; round++) {
      const exiting = round % 3 === 2;
      const delay = Math.floor(Math.random() * 10);
      const worker = new Worker(busyWorkerSource, {
        eval: true,
        workerData: { packageRoot, images, exitAfter: exiting ? delay : -1 },
      });
      const exited = new Promise((resolve) => worker.once('exit', resolve));
      await new Promise((resolve) => worker.once('message', resolve));
      if (exiting) {
        assert.equal(await exited, 3);
      } else {
        await new Promise((resolve) => setTimeout(resolve, delay));
        await worker.terminate();
        await exited;
      }
      if (round === 4) {
        gc();
        baseline = process.memoryUsage().rss;
      }
    }
    gc();
    const growth = process.memoryUsage().rss - baseline;
    // Every round decodes hundreds of megabytes' worth of bitmaps; keeping what abandoned jobs held would show here.
    assert.ok(growth < 256 * 1024 * 1024, `resident memory grew by ${Math.round(growth / 1048576)} MB`);

    // The main thread's own jobs still work afterwards.
    const decoded = await RoaringBitmap32.deserializeParallelAsync(images.slice(0, 4), true);
    assert.equal(decoded.length, 4);
    decoded.forEach((bitmap, i) => assert.equal(bitmap.size, RoaringBitmap32.deserialize(images[i], true).size));
  });

  it('reports an exception thrown by a callback in a Worker as that Worker\'s uncaught exception', async () => {
    const images = largeImages(8, 50000);
    const source = `
      const { parentPort, workerData } = require('node:worker_threads');
      const { RoaringBitmap32 } = require(workerData.packageRoot);
      if (workerData.handle) {
        process.on('uncaughtException', (error) => {
          RoaringBitmap32.fromArrayAsync([1, 2], (e, bitmap) => parentPort.postMessage(error.message + ' ' + bitmap.size));
        });
      }
      const again = () => RoaringBitmap32.deserializeParallelAsync(workerData.images, true).then(again);
      for (let i = 0; i < 3; i++) again();
      RoaringBitmap32.fromArrayAsync([1], () => { throw new Error('thrown in the Worker'); });
    `;
    const unhandled = new Worker(source, { eval: true, workerData: { packageRoot, images, handle: false } });
    const [error, code] = await new Promise((resolve) => {
      let seen;
      unhandled.on('error', (e) => (seen = e));
      unhandled.on('exit', (exitCode) => resolve([seen, exitCode]));
    });
    assert.equal(code, 1);
    assert.equal(error.message, 'thrown in the Worker');

    const handled = new Worker(source, { eval: true, workerData: { packageRoot, images, handle: true } });
    const message = await new Promise((resolve) => handled.once('message', resolve));
    assert.equal(message, 'thrown in the Worker 2');
    await handled.terminate();
  });

  it('survives Workers terminated before their jobs have started', async () => {
    for (let round = 0; round < 10; round++) {
      const worker = new Worker(
        `
        const { workerData } = require('node:worker_threads');
        const { RoaringBitmap32 } = require(workerData.packageRoot);
        for (let i = 0; i < 50; i++) RoaringBitmap32.fromArrayAsync([i], () => {});
        `,
        { eval: true, workerData: { packageRoot } },
      );
      worker.terminate();
      await new Promise((resolve) => worker.once('exit', resolve));
    }
    const bitmap = await RoaringBitmap32.fromArrayAsync([1, 2]);
    assert.equal(bitmap.size, 2);
  });
});
