'use strict';
// The collector's pause when a large bitmap dies: a full collection with nothing of ours dying, then the one that
// finds the bitmap dead. Storage that is slow to free goes to a thread of its own, so the two should be close.
//
//   node --expose-gc bench/collection-pause.js

const { performance } = require('node:perf_hooks');
const { RoaringBitmap32, RoaringBitmap64 } = require('..');

if (typeof gc !== 'function') {
  console.error('run with --expose-gc');
  process.exit(1);
}

function timedCollection() {
  const start = performance.now();
  gc();
  return performance.now() - start;
}

const shapes = [
  ['RoaringBitmap32, 10M values over 2^32 (65,536 array containers)', () => {
    const values = new Uint32Array(10e6);
    for (let i = 0; i < values.length; i++) values[i] = (Math.random() * 2 ** 32) >>> 0;
    return new RoaringBitmap32(values);
  }],
  ['RoaringBitmap32, 2^32 of bitsets (65,536 bitset containers, 512 MiB)', () => {
    const bitmap = new RoaringBitmap32();
    for (let key = 0; key < 65536; key++) bitmap.addRange(key * 65536, key * 65536 + 40000);
    bitmap.removeRunCompression();
    return bitmap;
  }],
  ['RoaringBitmap64, 4M values over 2^64 (4M buckets)', () => {
    const values = new BigUint64Array(4e6);
    for (let i = 0; i < values.length; i++) values[i] = BigInt(Math.floor(Math.random() * 2 ** 53)) * 2049n;
    return new RoaringBitmap64(values);
  }],
];

for (const [label, make] of shapes) {
  let bitmap = make();
  timedCollection();
  const nothingDying = Math.min(timedCollection(), timedCollection());
  bitmap = null;
  const bitmapDying = timedCollection();
  console.log(`${label}: ${nothingDying.toFixed(2)} ms with nothing dying, ${bitmapDying.toFixed(2)} ms as it dies`);
}
