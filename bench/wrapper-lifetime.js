'use strict';
// Makes and drops a million bitmaps, each holding one value, and prints RSS as it goes: wrappers that free their
// native records on collection keep it flat.
//
//   node --expose-gc bench/wrapper-lifetime.js

const { RoaringBitmap32 } = require('..');

if (typeof gc !== 'function') {
  console.error('run with --expose-gc');
  process.exit(1);
}

const total = 1_000_000;
const step = 100_000;
const mib = (bytes) => (bytes / 1048576).toFixed(1);
const readings = [];

for (let made = 0; made < total; made += step) {
  for (let i = 0; i < step; i++) {
    new RoaringBitmap32().add(i);
  }
  gc();
  readings.push(process.memoryUsage().rss);
  console.log(`${String(made + step).padStart(8)} bitmaps made and dropped: rss ${mib(readings.at(-1))} MiB`);
}

const first = readings[1];
const last = readings.at(-1);
console.log(`rss growth from 200k to 1M bitmaps: ${mib(last - first)} MiB`);
