'use strict';
// Navigation and byte-buffer figures: nextValue, a ranged walk of 1% of the set, a reverse walk, sliceByRank of 100
// values and serializedSizeOf over a buffer of 1,000 images, each beside the cheapest JavaScript way to get the same
// answer from a sorted Uint32Array (binary search plus a loop). Prints a markdown table; "JS ÷ bitmap32" above 1
// means bitmap32 is faster.
//
//   node --expose-gc bench/navigation.js [--quick] [--sizes=N] [--dists=sparse,dense,clustered]

const { makeDataSet, defaultDistributions } = require('./lib/data.js');
const { measure } = require('./lib/harness.js');
const { RoaringBitmap32 } = require('../index.js');

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const sizeArg = argv.find((a) => a.startsWith('--sizes='));
const distArg = argv.find((a) => a.startsWith('--dists='));
const n = sizeArg ? Number(sizeArg.slice(8)) : quick ? 100000 : 1000000;
const dists = distArg ? distArg.slice(8).split(',') : defaultDistributions;
const reps = quick ? 3 : 7;
const budgetMs = quick ? 1500 : 5000;

function lowerBound(sorted, x) {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (sorted[mid] < x) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** Deterministic picks in [0, limit). */
function picks(count, limit, seed) {
  const out = new Float64Array(count);
  let a = seed >>> 0;
  for (let i = 0; i < count; i++) {
    a = (Math.imul(a, 1103515245) + 12345) >>> 0;
    out[i] = Math.floor((a / 4294967296) * limit);
  }
  return out;
}

// Each case gives the bitmap32 way and the JavaScript way of the same answer, reduced to the same digest.
function cases(ds) {
  const sorted = ds.aSorted;
  const bitmap = new RoaringBitmap32(sorted);
  if (ds.dist === 'clustered') bitmap.runOptimize();
  const size = sorted.length;
  const probes = ds.probes.subarray(0, 100000);

  const rangeCount = 20;
  const span = Math.max(1, Math.floor(size / 100));
  const ranges = Array.from(picks(rangeCount, size - span, 11), (rank) => [sorted[rank], sorted[rank + span]]);
  const rangeValues = ranges.reduce((sum, [start, end]) => sum + lowerBound(sorted, end) - lowerBound(sorted, start), 0);

  const pageStarts = picks(10000, size - 100, 23);

  // 1,000 images of consecutive slices of the set: one buffer of portable images, and for JavaScript one buffer of
  // length-prefixed sorted arrays, the cheapest framing a JavaScript reader can skip through.
  const images = 1000;
  const per = Math.ceil(size / images);
  const parts = [];
  for (let i = 0; i < images; i++) parts.push(new RoaringBitmap32(sorted.subarray(i * per, Math.min(size, (i + 1) * per))));
  const file = Buffer.alloc(parts.reduce((total, b) => total + b.getSerializationSizeInBytes(true), 0));
  for (let at = 0, i = 0; i < images; i++) at += parts[i].serializeInto(file.subarray(at), true);
  const framed = Buffer.alloc(images * 4 + size * 4);
  for (let at = 0, i = 0; i < images; i++) {
    const slice = sorted.subarray(i * per, Math.min(size, (i + 1) * per));
    framed.writeUInt32LE(slice.length, at);
    Buffer.from(slice.buffer, slice.byteOffset, slice.byteLength).copy(framed, at + 4);
    at += 4 + slice.byteLength;
  }
  const framedView = new DataView(framed.buffer, framed.byteOffset, framed.byteLength);

  return [
    {
      title: 'nextValue: 100k probes, half hits',
      unit: 'ns/call',
      units: probes.length,
      module() {
        let sum = 0;
        for (let i = 0; i < probes.length; i++) sum += bitmap.nextValue(probes[i]) ?? 0;
        return sum;
      },
      js() {
        let sum = 0;
        for (let i = 0; i < probes.length; i++) {
          const at = lowerBound(sorted, probes[i]);
          sum += at < sorted.length ? sorted[at] : 0;
        }
        return sum;
      },
    },
    {
      title: `ranged walk of 1% (${rangeCount} ranges of ${span} values), for...of values({ start, end })`,
      unit: 'ns/value',
      units: rangeValues,
      module() {
        let sum = 0;
        for (const [start, end] of ranges) for (const v of bitmap.values({ start, end })) sum += v;
        return sum;
      },
      js() {
        let sum = 0;
        for (const [start, end] of ranges) {
          for (let i = lowerBound(sorted, start); i < sorted.length && sorted[i] < end; i++) sum += sorted[i];
        }
        return sum;
      },
    },
    {
      title: 'ranged walk of 1%, rangeUint32Array(start, end) and a loop',
      unit: 'ns/value',
      units: rangeValues,
      module() {
        let sum = 0;
        for (const [start, end] of ranges) {
          const values = bitmap.rangeUint32Array(start, end);
          for (let i = 0; i < values.length; i++) sum += values[i];
        }
        return sum;
      },
      js() {
        let sum = 0;
        for (const [start, end] of ranges) {
          for (let i = lowerBound(sorted, start); i < sorted.length && sorted[i] < end; i++) sum += sorted[i];
        }
        return sum;
      },
    },
    {
      title: 'reverse walk of the whole set, for...of values({ reverse: true })',
      unit: 'ns/value',
      units: size,
      module() {
        let sum = 0;
        for (const v of bitmap.values({ reverse: true })) sum += v;
        return sum;
      },
      js() {
        let sum = 0;
        for (let i = sorted.length - 1; i >= 0; i--) sum += sorted[i];
        return sum;
      },
    },
    {
      title: 'sliceByRank of 100 values (10k pages; JS: slice)',
      unit: 'ns/call',
      units: pageStarts.length,
      module() {
        let sum = 0;
        for (let i = 0; i < pageStarts.length; i++) {
          const page = bitmap.sliceByRank(pageStarts[i], pageStarts[i] + 100);
          sum += page[0] + page[99];
        }
        return sum;
      },
      js() {
        let sum = 0;
        for (let i = 0; i < pageStarts.length; i++) {
          const page = sorted.slice(pageStarts[i], pageStarts[i] + 100);
          sum += page[0] + page[99];
        }
        return sum;
      },
    },
    {
      title: 'serializedSizeOf over a buffer of 1,000 images (JS: length-prefixed arrays)',
      unit: 'ns/image',
      units: images,
      module() {
        let count = 0;
        for (let at = 0; at < file.length; count++) at += RoaringBitmap32.serializedSizeOf(file.subarray(at), true);
        return count;
      },
      js() {
        let count = 0;
        for (let at = 0; at < framed.length; count++) at += 4 + 4 * framedView.getUint32(at, true);
        return count;
      },
    },
  ];
}

function format(ns) {
  if (ns === undefined) return '—';
  return ns >= 100 ? ns.toFixed(0) : ns >= 10 ? ns.toFixed(1) : ns.toFixed(2);
}

function main() {
  const rows = new Map();
  for (const dist of dists) {
    process.stderr.write(`${dist}: building ${n} values\n`);
    const ds = makeDataSet(dist, n);
    for (const c of cases(ds)) {
      const options = { units: c.units, reps, budgetMs };
      const mod = measure({ run: c.module, ...options });
      const js = measure({ run: c.js, ...options });
      if (mod.error || js.error) throw new Error(`${c.title} (${dist}): ${mod.error || js.error}`);
      if (mod.digest !== js.digest) throw new Error(`${c.title} (${dist}): results disagree, ${mod.digest} and ${js.digest}`);
      if (!rows.has(c.title)) rows.set(c.title, { unit: c.unit, cells: {} });
      rows.get(c.title).cells[dist] = { module: mod.ns, js: js.ns };
      process.stderr.write(`  ${c.title}: ${format(mod.ns)} vs ${format(js.ns)} ${c.unit}\n`);
    }
  }
  const header = ['operation', 'unit', ...dists.flatMap((d) => [`${d}: bitmap32`, `${d}: sorted Uint32Array`, `${d}: JS ÷ bitmap32`])];
  const lines = [`| ${header.join(' | ')} |`, `|${header.map(() => '---').join('|')}|`];
  for (const [title, { unit, cells }] of rows) {
    const cols = dists.flatMap((d) => {
      const cell = cells[d];
      return cell ? [format(cell.module), format(cell.js), `${(cell.js / cell.module).toFixed(2)}×`] : ['—', '—', '—'];
    });
    lines.push(`| ${title} | ${unit} | ${cols.join(' | ')} |`);
  }
  process.stdout.write(`\n${n} values; median of ${reps} batches; Node.js ${process.version}\n\n${lines.join('\n')}\n`);
}

main();
