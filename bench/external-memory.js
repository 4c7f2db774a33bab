#!/usr/bin/env node
'use strict';
// Builds and drops many large bitmaps without ever calling gc(), and prints the peak resident set size. Each bitmap
// tells the engine how much native memory it holds, so the garbage collector runs often enough to free dropped
// bitmaps; were that not reported, the engine would see only a few small wrapper objects and let the native memory
// pile up. The script also measures what one bitmap holds, to show what the same run would keep without collection.
//
//   node bench/external-memory.js [--bitmaps=1000] [--values=1000000] [--range-bits=24] [--stop-above-mib=4096]

const { RoaringBitmap32 } = require('..');

function option(name, fallback) {
  const prefix = `--${name}=`;
  const found = process.argv.find((arg) => arg.startsWith(prefix));
  return found ? Number(found.slice(prefix.length)) : fallback;
}

const bitmapCount = option('bitmaps', 1000);
const valueCount = option('values', 1000000);
const rangeBits = option('range-bits', 24);
const stopAboveMiB = option('stop-above-mib', 4096); // keeps the machine usable if memory does pile up
const mib = 1024 * 1024;

// The set of valueCount uniform draws over the range, handed to the constructor in ascending order: drawing into a
// table of marks and reading it back is much faster than having the library insert unsorted values, and gives the
// very same set. xorshift32 keeps it reproducible and cheap.
let state = 0x9e3779b9;
const range = 2 ** rangeBits;
const marks = new Uint8Array(range);
const input = new Uint32Array(valueCount);
function fillInput() {
  marks.fill(0);
  let x = state;
  for (let i = 0; i < valueCount; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    marks[(x >>> 0) % range] = 1;
  }
  state = x;
  let n = 0;
  for (let v = 0; v < range; v++) {
    if (marks[v] !== 0) input[n++] = v;
  }
  return input.subarray(0, n);
}

const rss = () => process.memoryUsage.rss();

// What one bitmap holds natively: the resident growth while a few are kept alive, and what V8 was told.
const sampleCount = 8;
const kept = [];
fillInput(); // touches the scratch tables first, so that only bitmaps make the resident size grow
const rssBeforeSample = rss();
for (let i = 0; i < sampleCount; i++) {
  kept.push(new RoaringBitmap32(fillInput()));
}
const residentPerBitmap = (rss() - rssBeforeSample) / sampleCount;
const valuesPerBitmap = kept[0].size;
kept.length = 0;

// Counts the dropped bitmaps the collector has reclaimed; its callbacks run once the loop has finished.
let collectedCount = 0;
const collected = new FinalizationRegistry(() => {
  collectedCount++;
});

let peak = rss();
let built = 0;
let stoppedEarly = false;
const started = process.hrtime.bigint();
for (let i = 0; i < bitmapCount; i++) {
  let bitmap = new RoaringBitmap32(fillInput());
  collected.register(bitmap, undefined);
  built++;
  bitmap = null; // dropped; only the collector can free it
  const now = rss();
  if (now > peak) peak = now;
  if (now > stopAboveMiB * mib) {
    stoppedEarly = true;
    break;
  }
}
const seconds = Number(process.hrtime.bigint() - started) / 1e9;

setTimeout(() => {
  const rows = [
    ['bitmaps built and dropped', `${built}${stoppedEarly ? ` (stopped: RSS above ${stopAboveMiB} MiB)` : ''}`],
    ['values per bitmap (distinct)', `${valueCount} drawn over 2^${rangeBits} (${valuesPerBitmap} distinct)`],
    ['native memory per bitmap, resident', `${(residentPerBitmap / mib).toFixed(2)} MiB`],
    ['held by all of them without collection', `${((residentPerBitmap * built) / mib).toFixed(0)} MiB`],
    ['of those reclaimed without gc()', String(collectedCount)],
    ['peak RSS', `${(peak / mib).toFixed(0)} MiB`],
    ['RSS at the end', `${(rss() / mib).toFixed(0)} MiB`],
    ['time', `${seconds.toFixed(1)} s`],
  ];
  const width = Math.max(...rows.map(([name]) => name.length));
  for (const [name, value] of rows) process.stdout.write(`${name.padEnd(width)}  ${value}\n`);
  const limitMiB = 600;
  process.stdout.write(peak < limitMiB * mib ? `peak RSS stays under ${limitMiB} MiB\n` : `peak RSS is NOT under ${limitMiB} MiB\n`);
}, 100);
