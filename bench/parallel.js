'use strict';
// Decoding on the thread pool, run in its own process by bench/index.js (so UV_THREADPOOL_SIZE can differ per run):
//   1. deserializeParallelAsync of 64 portable images of 1M values each, against the same images decoded one after
//      another with the synchronous deserialize: the speedup, with core count and thread pool size;
//   2. event-loop delay (perf_hooks.monitorEventLoopDelay) during one long deserializeAsync, against during the
//      synchronous decode of the same bytes.
// Prints one JSON object. --quick: 16 images of 100k values.

const os = require('node:os');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { RoaringBitmap32 } = require('../index.js');
const { rng } = require('./lib/data.js');
const { median } = require('./lib/harness.js');

const quick = process.argv.includes('--quick');
const imageCount = quick ? 16 : 64;
const valuesPerImage = quick ? 100000 : 1000000;
const longValues = quick ? 2000000 : 8000000;
const reps = quick ? 3 : 5;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function randomBitmap(count, seed) {
  const next = rng(seed);
  const values = new Uint32Array(count);
  for (let i = 0; i < count; i++) values[i] = next();
  return new RoaringBitmap32(values);
}

function digest(bitmaps) {
  let total = 0;
  for (const b of bitmaps) total += b.size;
  return total;
}

function histogramFigures(h) {
  return { maxMs: h.max / 1e6, p99Ms: h.percentile(99) / 1e6, meanMs: h.mean / 1e6 };
}

async function main() {
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  const pool = Number(process.env.UV_THREADPOOL_SIZE) || 4;
  const distinct = 4;
  const base = [];
  for (let i = 0; i < distinct; i++) base.push(randomBitmap(valuesPerImage, 1000 + i).serialize(true));
  const images = [];
  for (let i = 0; i < imageCount; i++) images.push(Buffer.from(base[i % distinct]));
  const expected = digest(base.map((b) => RoaringBitmap32.deserialize(b, true))) * (imageCount / distinct);

  const seqTimes = [];
  const parTimes = [];
  for (let r = 0; r < reps + 1; r++) {
    global.gc();
    let t0 = process.hrtime.bigint();
    const seq = images.map((image) => RoaringBitmap32.deserialize(image, true));
    let t1 = process.hrtime.bigint();
    if (digest(seq) !== expected) throw new Error('sequential decode gave a wrong result');
    if (r > 0) seqTimes.push(Number(t1 - t0) / 1e6);
    seq.length = 0;
    global.gc();
    t0 = process.hrtime.bigint();
    const par = await RoaringBitmap32.deserializeParallelAsync(images, true);
    t1 = process.hrtime.bigint();
    if (digest(par) !== expected) throw new Error('parallel decode gave a wrong result');
    if (r > 0) parTimes.push(Number(t1 - t0) / 1e6);
  }
  const seqMs = median(seqTimes);
  const parMs = median(parTimes);

  const long = randomBitmap(longValues, 77).serialize(true);
  const longSize = RoaringBitmap32.deserialize(long, true).size;
  global.gc();

  async function delayDuring(decode) {
    const h = monitorEventLoopDelay({ resolution: 1 });
    h.enable();
    await sleep(30);
    const t0 = process.hrtime.bigint();
    const bitmap = await decode();
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    await sleep(30);
    h.disable();
    if (bitmap.size !== longSize) throw new Error('long decode gave a wrong result');
    return { ...histogramFigures(h), decodeMs: ms };
  }
  const sync = await delayDuring(async () => RoaringBitmap32.deserialize(long, true));
  global.gc();
  const asyncFigures = await delayDuring(() => RoaringBitmap32.deserializeAsync(long, true));

  process.stdout.write(
    JSON.stringify({
      pool,
      poolFromEnv: process.env.UV_THREADPOOL_SIZE !== undefined,
      cores,
      images: imageCount,
      valuesPerImage,
      imageBytes: base[0].length,
      seqMs,
      parMs,
      speedup: seqMs / parMs,
      target: 0.6 * Math.min(cores, pool),
      long: { values: longSize, bytes: long.length, sync, async: asyncFigures },
    }),
  );
}

main().catch((error) => {
  process.stderr.write(`${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
});
