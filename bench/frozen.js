'use strict';
// Frozen views beside reading and decoding: one file of 1,000 portable images of 1M values each, in three shapes
// (run, bitset and array containers), written by this module and in the page cache. For each shape it prints
//   - opening the file and making all 1,000 views (openFile + views) against reading the file and deserializing
//     every image (readFileSync + deserialize(..., true)), with the figures Java's ImmutableRoaringBitmap gave over a
//     memory-mapped file on this machine (from the issue), and the two floors of the open: openFile and close
//     without views (the map and the header walk) and 1,000 new RoaringBitmap32() (one object per view, the least
//     a view can cost);
//   - andCardinality and or of two views, the first call (which checks both views' containers) and later ones,
//     against the same on the decoded bitmaps;
//   - the memory the process holds after opening: anonymous (the module's own) and file-backed (page-cache pages
//     mapped) resident bytes, from /proc/self/smaps_rollup, against the file's size.
// Single thread. The file of array containers is about 2 GB; --quick writes 100 images per shape instead.
//
//   node --expose-gc bench/frozen.js [--quick] [--shapes=runs,bitsets,arrays]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { RoaringBitmap32 } = require('../index.js');

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const shapeArg = argv.find((a) => a.startsWith('--shapes='));
const images = quick ? 100 : 1000;
const values = 1000000;
const gc = typeof global.gc === 'function' ? global.gc : () => {};

// Java's open times from the issue (ImmutableRoaringBitmap over a memory-mapped file, 1,000 images).
const javaMs = { runs: '1.0–1.5', bitsets: '2.6–3.1', arrays: '9.8' };

const shapes = {
  // 1M consecutive values: 16 full run containers (and a partial one), shifted per image.
  runs: (i) => {
    const bitmap = RoaringBitmap32.fromRange(i * 4099, i * 4099 + values);
    bitmap.runOptimize();
    return bitmap;
  },
  // Every other value: 31 bitset containers of 32768 values.
  bitsets: (i) => RoaringBitmap32.fromRange(i * 2, i * 2 + 2 * values, 2),
  // Every 17th value: about 260 array containers of 3855 values.
  arrays: (i) => RoaringBitmap32.fromRange(i, i + 17 * values, 17),
};

function now() {
  return Number(process.hrtime.bigint()) / 1e6;
}

function median(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function resident() {
  const text = fs.readFileSync('/proc/self/smaps_rollup', 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)[1]) * 1024;
  return { rss: field('Rss'), anonymous: field('Anonymous') };
}

function writeFile(file, make) {
  const fd = fs.openSync(file, 'w');
  for (let i = 0; i < images; i++) fs.writeSync(fd, make(i).serialize(true));
  fs.closeSync(fd);
  return fs.statSync(file).size;
}

function openAll(file) {
  const mapped = RoaringBitmap32.openFile(file);
  return { mapped, views: [...mapped] };
}

function readAndDecode(file) {
  const t0 = now();
  const bytes = fs.readFileSync(file);
  const t1 = now();
  const decoded = [];
  for (let at = 0; at < bytes.length; ) {
    const size = RoaringBitmap32.serializedSizeOf(bytes.subarray(at), true);
    decoded.push(RoaringBitmap32.deserialize(bytes.subarray(at, at + size), true));
    at += size;
  }
  return { decoded, readMs: t1 - t0, decodeMs: now() - t1 };
}

const fmt = (ms) => (ms >= 100 ? ms.toFixed(0) : ms >= 10 ? ms.toFixed(1) : ms >= 0.01 ? ms.toFixed(3) : ms.toFixed(5));
const ratio = (a, b) => (a / b).toFixed(2);

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-frozen-bench-'));
const openRows = [];
const algebraRows = [];
const memoryRows = [];
try {
  for (const shape of shapeArg ? shapeArg.slice(9).split(',') : Object.keys(shapes)) {
    const file = path.join(dir, `${shape}.roaring`);
    const fileBytes = writeFile(file, shapes[shape]);
    fs.readFileSync(file); // in the page cache, as the figures from Java were taken

    // Opening: several rounds, each on fresh views.
    const openTimes = [];
    for (let round = 0; round < 7; round++) {
      gc();
      const t0 = now();
      const { mapped, views } = openAll(file);
      openTimes.push(now() - t0);
      if (views.length !== images) throw new Error('wrong image count');
      mapped.close();
    }
    const openMs = median(openTimes);
    // The floors: the file without its views, and one new object per view.
    const walkTimes = [];
    const objectTimes = [];
    for (let round = 0; round < 7; round++) {
      gc();
      let t0 = now();
      RoaringBitmap32.openFile(file).close();
      walkTimes.push(now() - t0);
      gc();
      t0 = now();
      const objects = [];
      for (let i = 0; i < images; i++) objects.push(new RoaringBitmap32());
      objectTimes.push(now() - t0);
    }

    const reads = [];
    const decodes = [];
    let decoded;
    for (let round = 0; round < (shape === 'arrays' ? 2 : 3); round++) {
      decoded = null;
      gc();
      const result = readAndDecode(file);
      reads.push(result.readMs);
      decodes.push(result.decodeMs);
      decoded = result.decoded;
    }
    const readMs = median(reads);
    const decodeMs = median(decodes);
    openRows.push(`| ${shape} | ${(fileBytes / 1048576).toFixed(0)} MiB | ${fmt(openMs)} | ${fmt(median(walkTimes))} + ${fmt(median(objectTimes))} | ${fmt(readMs)} + ${fmt(decodeMs)} | ${((readMs + decodeMs) / openMs).toFixed(0)}× | ${javaMs[shape]} |`);

    // Memory after opening, on a fresh mapping.
    gc();
    const before = resident();
    const { mapped, views } = openAll(file);
    const after = resident();
    const anonymous = after.anonymous - before.anonymous;
    const fileBacked = after.rss - after.anonymous - (before.rss - before.anonymous);
    memoryRows.push(`| ${shape} | ${(anonymous / 1024).toFixed(0)} KiB (${((100 * anonymous) / fileBytes).toFixed(2)}%) | ${(fileBacked / 1024).toFixed(0)} KiB (${((100 * fileBacked) / fileBytes).toFixed(2)}%) |`);

    // Algebra over pairs of images (2k, 2k + 1): the first call over two views checks both views' containers, later
    // calls read them as they are; the decoded bitmaps are read in the same order, so every contender meets the same
    // cache state. Figures are the mean per call over all pairs.
    const pairs = images >> 1;
    const perPair = (list, fn) => {
      const t0 = now();
      let check = 0;
      for (let k = 0; k < pairs; k++) check += fn(list[2 * k], list[2 * k + 1]);
      return { ms: (now() - t0) / pairs, check };
    };
    const cardinality = (x, y) => x.andCardinality(y);
    const union = (x, y) => RoaringBitmap32.or(x, y).size;
    perPair(decoded, cardinality); // compiles perPair and both callbacks
    perPair(decoded, union);
    // Five rounds, each over views fresh from the file (unchecked); the median of each figure.
    const rounds = { decodedAnd: [], firstAnd: [], laterAnd: [], decodedOr: [], firstOr: [], laterOr: [] };
    for (let round = 0; round < 5; round++) {
      gc();
      const fresh = RoaringBitmap32.openFile(file);
      const andViews = [...fresh];
      const orViews = [...fresh];
      const results = {
        decodedAnd: perPair(decoded, cardinality),
        firstAnd: perPair(andViews, cardinality),
        laterAnd: perPair(andViews, cardinality),
        decodedOr: perPair(decoded, union),
        firstOr: perPair(orViews, union),
        laterOr: perPair(orViews, union),
      };
      if (results.firstAnd.check !== results.decodedAnd.check || results.firstOr.check !== results.decodedOr.check) {
        throw new Error('views disagree');
      }
      for (const key of Object.keys(rounds)) rounds[key].push(results[key].ms);
      fresh.close();
    }
    const [decodedAnd, firstAnd, laterAnd, decodedOr, firstOr, laterOr] = Object.values(rounds).map((list) => ({ ms: median(list) }));
    algebraRows.push(`| ${shape} | andCardinality | ${fmt(decodedAnd.ms)} | ${fmt(firstAnd.ms)} (${ratio(firstAnd.ms, decodedAnd.ms)}×) | ${fmt(laterAnd.ms)} (${ratio(laterAnd.ms, decodedAnd.ms)}×) |`);
    algebraRows.push(`| ${shape} | or | ${fmt(decodedOr.ms)} | ${fmt(firstOr.ms)} (${ratio(firstOr.ms, decodedOr.ms)}×) | ${fmt(laterOr.ms)} (${ratio(laterOr.ms, decodedOr.ms)}×) |`);
    mapped.close();
    decoded = null;
    fs.rmSync(file);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

console.log(`${images} images of ${values} values, CRoaring ${require('../index.js').CRoaringVersion}, node ${process.version}\n`);
console.log('| shape | file | openFile + all views, ms | floors: openFile and close without views + 1,000 new RoaringBitmap32(), ms | readFileSync + deserialize each, ms | faster | Java ImmutableRoaringBitmap, ms |');
console.log('|---|---|---|---|---|---|---|');
for (const row of openRows) console.log(row);
console.log('\n| shape | operation (mean per pair of images) | decoded, ms | first over two views, ms | later over the same views, ms |');
console.log('|---|---|---|---|---|');
for (const row of algebraRows) console.log(row);
console.log('\n| shape | anonymous memory after opening (of the file) | file pages mapped after opening (of the file) |');
console.log('|---|---|---|');
for (const row of memoryRows) console.log(row);
