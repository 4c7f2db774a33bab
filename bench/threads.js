'use strict';
// What it costs to hand a bitmap to another thread, per value, for the two ways that work (a bitmap itself cannot
// be posted): serialize(true) on the sending thread, the bytes transferred (not copied) with postMessage, and on the
// receiving side either deserialize (on that thread) or deserializeAsync (decoded on the thread pool). Prints a
// markdown table of ns per value, median of several rounds.
//
//   node bench/threads.js [values]     (default 1,000,000)

const path = require('node:path');
const { Worker, isMainThread, parentPort } = require('node:worker_threads');
const { performance } = require('node:perf_hooks');
const { RoaringBitmap32 } = require(path.join(__dirname, '..'));

const now = () => performance.timeOrigin + performance.now();

if (!isMainThread) {
  parentPort.on('message', async ({ bytes, sentAt, copy }) => {
    const arrivedAt = now();
    const view = new Uint8Array(bytes);
    const syncStart = now();
    const decoded = RoaringBitmap32.deserialize(view, true);
    const syncEnd = now();
    const promise = RoaringBitmap32.deserializeAsync(view, true);
    const asyncCalled = now();
    const decodedAsync = await promise;
    const asyncEnd = now();
    parentPort.postMessage({
      size: decoded.size === decodedAsync.size ? decoded.size : -1,
      post: arrivedAt - sentAt,
      deserialize: syncEnd - syncStart,
      asyncBlocking: asyncCalled - syncEnd,
      asyncTotal: asyncEnd - syncEnd,
      copy,
    });
  });
  return;
}

const count = Number(process.argv[2]) || 1_000_000;
const rounds = 9;

function make(kind) {
  const values = new Uint32Array(count);
  let seed = 42;
  const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0);
  for (let i = 0; i < count; i++) {
    if (kind === 'sparse') values[i] = random();
    else if (kind === 'dense') values[i] = random() % (count * 2);
    else values[i] = Math.floor(i / 1000) * 100000 + (i % 1000);
  }
  const bitmap = new RoaringBitmap32(values);
  if (kind === 'clustered') bitmap.runOptimize();
  return bitmap;
}

const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];

async function measure(worker, bitmap, transfer) {
  const results = [];
  for (let round = 0; round < rounds; round++) {
    const start = now();
    const bytes = bitmap.serialize(true);
    const length = bytes.byteLength; // before the transfer empties it
    // A Buffer this large has an ArrayBuffer of its own; a small one may share Node's pool, so copy it to be sure.
    const own = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : new Uint8Array(bytes).buffer;
    const sentAt = now();
    const reply = new Promise((resolve) => worker.once('message', resolve));
    worker.postMessage({ bytes: own, sentAt, copy: !transfer }, transfer ? [own] : []);
    const answer = await reply;
    if (answer.size !== bitmap.size) throw new Error('decoded size differs');
    results.push({ serialize: sentAt - start, ...answer, bytes: length });
  }
  const pick = (key) => (median(results.map((r) => r[key])) * 1e6) / bitmap.size;
  return { serialize: pick('serialize'), post: pick('post'), deserialize: pick('deserialize'), asyncBlocking: pick('asyncBlocking'), asyncTotal: pick('asyncTotal'), bytes: results[0].bytes };
}

(async () => {
  const worker = new Worker(__filename);
  const fmt = (x) => (x >= 10 ? x.toFixed(1) : x.toFixed(3));
  console.log(`ns per value, ${count.toLocaleString('en-US')} values, median of ${rounds} rounds, Node.js ${process.version}\n`);
  console.log('| data | bytes/value | serialize(true) (sender) | postMessage, transferred | postMessage, copied | deserialize (receiver thread) | deserializeAsync: receiver thread busy | deserializeAsync: until resolved |');
  console.log('|---|--:|--:|--:|--:|--:|--:|--:|');
  for (const kind of ['sparse', 'dense', 'clustered']) {
    const bitmap = make(kind);
    const moved = await measure(worker, bitmap, true);
    const copied = await measure(worker, bitmap, false);
    console.log(`| ${kind} | ${(moved.bytes / bitmap.size).toFixed(3)} | ${fmt(moved.serialize)} | ${fmt(moved.post)} | ${fmt(copied.post)} | ${fmt(moved.deserialize)} | ${fmt(moved.asyncBlocking)} | ${fmt(moved.asyncTotal)} |`);
  }
  await worker.terminate();
})();
