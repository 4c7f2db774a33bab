'use strict';
// RoaringBitmap64 against a Set of bigints and a sorted BigUint64Array (binary search, merge loops): one row per
// operation on 1M values (--quick: 100k) in three distributions, and the bytes each holds per value. A contender
// without a row's operation (a Set has no order, so no ranks) shows n/a.
//   node --expose-gc bench/bitmap64.js [--quick] [--dists=sparse,dense,clustered]     (npm run bench:64)
// Each figure is the median of several timed batches after a warm-up (bench/lib/harness.js); every contender's
// result is reduced to a digest that must agree with the others'.

const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

if (typeof global.gc !== 'function') {
  const result = spawnSync(process.execPath, ['--expose-gc', __filename, ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(result.status === null ? 1 : result.status);
}

const { measure, gc } = require('./lib/harness.js');
const { RoaringBitmap32, RoaringBitmap64 } = require('..');

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const distArg = argv.find((a) => a.startsWith('--dists='));
const N = quick ? 100000 : 1000000;
const reps = quick ? 3 : 5;
const budgetMs = quick ? 1500 : 6000;

function randomWords(n) {
  const out = new BigUint64Array(n);
  for (let at = 0; at < n; at += 8192) crypto.getRandomValues(out.subarray(at, Math.min(n, at + 8192)));
  return out;
}
const randomInt = (n) => crypto.randomInt(n);

// Each distribution gives a and b of N values each; b shares every other value of a, so the algebra has work to do.
const distributions = {
  'sparse over 2^64': (n) => randomWords(n),
  'dense in one 2^32 bucket': (n) => {
    const high = 0x12345n << 32n;
    const out = new BigUint64Array(n);
    const offset = randomInt(4);
    for (let i = 0; i < n; i++) out[i] = high | BigInt(i * 4 + ((i * 7 + offset) % 4));
    return out;
  },
  'clustered runs across buckets': (n) => {
    const out = new BigUint64Array(n);
    for (let at = 0; at < n; at += 1000) {
      const start = (BigInt(randomInt(64)) << 32n) | BigInt(randomInt(2 ** 32 - 1000));
      for (let k = 0; k < 1000 && at + k < n; k++) out[at + k] = start + BigInt(k);
    }
    return out;
  },
};

function shuffle(array) {
  for (let i = array.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    const t = array[i];
    array[i] = array[j];
    array[j] = t;
  }
  return array;
}

function makeData(generate) {
  const a = shuffle(generate(N));
  const other = generate(N);
  const b = new BigUint64Array(N);
  for (let i = 0; i < N; i++) b[i] = i % 2 === 0 ? a[i] : other[i];
  const probes = new BigUint64Array(100000);
  for (let i = 0; i < probes.length; i++) probes[i] = i % 2 === 0 ? a[randomInt(N)] : other[randomInt(N)] ^ 1n;
  return { a, b: shuffle(b), probes };
}

// Sorted BigUint64Array: binary search and merge loops.
function sortedOf(values) {
  const sorted = values.slice().sort();
  let n = 0;
  for (let i = 0; i < sorted.length; i++) if (n === 0 || sorted[i] !== sorted[n - 1]) sorted[n++] = sorted[i];
  return n === sorted.length ? sorted : sorted.slice(0, n);
}
function binaryHas(array, value) {
  const at = lowerBound(array, value);
  return at < array.length && array[at] === value;
}
function merge(x, y, keepX, keepBoth, keepY) {
  const out = new BigUint64Array(x.length + y.length);
  let i = 0;
  let j = 0;
  let n = 0;
  while (i < x.length && j < y.length) {
    const u = x[i];
    const v = y[j];
    if (u < v) {
      if (keepX) out[n++] = u;
      i++;
    } else if (v < u) {
      if (keepY) out[n++] = v;
      j++;
    } else {
      if (keepBoth) out[n++] = u;
      i++;
      j++;
    }
  }
  if (keepX) while (i < x.length) out[n++] = x[i++];
  if (keepY) while (j < y.length) out[n++] = y[j++];
  return out.subarray(0, n);
}

/** The non-zero values, counted through forEach, which the three contenders all have. */
function countByForEach(set) {
  let count = 0;
  set.forEach((v) => {
    if (v !== 0n) count++;
  });
  return count;
}

const contenders = {
  RoaringBitmap64: {
    build: (values) => new RoaringBitmap64(values),
    has: (set, probes) => {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (set.has(probes[i])) hits++;
      return hits;
    },
    iterate: (set) => {
      let count = 0;
      for (const v of set) if (v !== 0n) count++;
      return count;
    },
    toArray: (set) => set.toBigUint64Array().length,
    and: (x, y) => RoaringBitmap64.and(x, y).size,
    or: (x, y) => RoaringBitmap64.or(x, y).size,
    xor: (x, y) => RoaringBitmap64.xor(x, y).size,
    andNot: (x, y) => RoaringBitmap64.andNot(x, y).size,
    andCardinality: (x, y) => x.andCardinality(y),
    roundTrip: (set) => RoaringBitmap64.deserialize(set.serialize()).size,
    forEach: countByForEach,
    rangeWalk: (set, start, end) => {
      let count = 0;
      for (const v of set.values({ start, end })) if (v !== 0n) count++;
      return count;
    },
    rangeArray: (set, start, end) => set.rangeBigUint64Array(start, end).length,
    slice: (set, from, to) => set.sliceByRank(from, to).length,
    nextAbsent: (set, probes) => {
      let sum = 0n;
      for (let i = 0; i < probes.length; i++) sum += set.nextAbsentValue(probes[i]) ?? 0n;
      return String(sum);
    },
    union: (x, y) => x.union(y).size,
    isSubsetOf: (x, y) => x.isSubsetOf(y),
    toJSON: (set) => JSON.stringify(set).length,
    andMany: (sets) => RoaringBitmap64.andMany(sets).size,
    andChained: (sets) => sets.slice(1).reduce((acc, set) => RoaringBitmap64.and(acc, set), sets[0]).size,
  },
  'Set of bigints': {
    build: (values) => new Set(values),
    has: (set, probes) => {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (set.has(probes[i])) hits++;
      return hits;
    },
    iterate: (set) => {
      let count = 0;
      for (const v of set) if (v !== 0n) count++;
      return count;
    },
    toArray: (set) => new BigUint64Array(set).length,
    and: (x, y) => {
      const out = new Set();
      for (const v of x) if (y.has(v)) out.add(v);
      return out.size;
    },
    or: (x, y) => {
      const out = new Set(x);
      for (const v of y) out.add(v);
      return out.size;
    },
    xor: (x, y) => {
      const out = new Set();
      for (const v of x) if (!y.has(v)) out.add(v);
      for (const v of y) if (!x.has(v)) out.add(v);
      return out.size;
    },
    andNot: (x, y) => {
      const out = new Set();
      for (const v of x) if (!y.has(v)) out.add(v);
      return out.size;
    },
    andCardinality: (x, y) => {
      let n = 0;
      for (const v of x) if (y.has(v)) n++;
      return n;
    },
    forEach: countByForEach,
    // A Set keeps no order: a range is every value tested.
    rangeWalk: (set, start, end) => {
      let count = 0;
      for (const v of set) if (v >= start && v < end && v !== 0n) count++;
      return count;
    },
    rangeArray: (set, start, end) => {
      const out = [];
      for (const v of set) if (v >= start && v < end) out.push(v);
      return BigUint64Array.from(out.sort((p, q) => (p < q ? -1 : 1))).length;
    },
    nextAbsent: (set, probes) => {
      let sum = 0n;
      for (let i = 0; i < probes.length; i++) {
        let v = probes[i];
        while (set.has(v)) v++;
        sum += v;
      }
      return String(sum);
    },
    union: (x, y) => (typeof x.union === 'function' ? x.union(y).size : new Set([...x, ...y]).size),
    isSubsetOf: (x, y) => {
      for (const v of x) if (!y.has(v)) return false;
      return true;
    },
    toJSON: (set) => JSON.stringify(Array.from(set, String)).length,
    andMany: (sets) => {
      let acc = sets[0];
      for (const set of sets.slice(1)) {
        const out = new Set();
        for (const v of acc) if (set.has(v)) out.add(v);
        acc = out;
      }
      return acc.size;
    },
  },
  'sorted BigUint64Array': {
    build: (values) => sortedOf(values),
    has: (array, probes) => {
      let hits = 0;
      for (let i = 0; i < probes.length; i++) if (binaryHas(array, probes[i])) hits++;
      return hits;
    },
    iterate: (array) => {
      let count = 0;
      for (let i = 0; i < array.length; i++) if (array[i] !== 0n) count++;
      return count;
    },
    toArray: (array) => array.slice().length,
    and: (x, y) => merge(x, y, false, true, false).length,
    or: (x, y) => merge(x, y, true, true, true).length,
    xor: (x, y) => merge(x, y, true, false, true).length,
    andNot: (x, y) => merge(x, y, true, false, false).length,
    andCardinality: (x, y) => merge(x, y, false, true, false).length,
    forEach: countByForEach,
    rangeWalk: (array, start, end) => {
      let count = 0;
      for (let i = lowerBound(array, start); i < array.length && array[i] < end; i++) if (array[i] !== 0n) count++;
      return count;
    },
    rangeArray: (array, start, end) => array.slice(lowerBound(array, start), lowerBound(array, end)).length,
    slice: (array, from, to) => array.slice(from, to).length,
    nextAbsent: (array, probes) => {
      let sum = 0n;
      for (let i = 0; i < probes.length; i++) {
        let v = probes[i];
        for (let at = lowerBound(array, v); at < array.length && array[at] === v; at++) v++;
        sum += v;
      }
      return String(sum);
    },
    union: (x, y) => merge(x, y, true, true, true).length,
    isSubsetOf: (x, y) => merge(x, y, true, false, false).length === 0,
    toJSON: (array) => JSON.stringify(Array.from(array, String)).length,
    andMany: (arrays) => arrays.slice(1).reduce((acc, array) => merge(acc, array, false, true, false), arrays[0]).length,
  },
};

function lowerBound(array, value) {
  let lo = 0;
  let hi = array.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (array[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const rows = [
  ['build', 'new from BigUint64Array (random order)', 'ns/value', (c, d) => ({ run: () => c.build(d.a), digest: (r) => String(r.size ?? r.length), units: N })],
  ['has', 'has: 100k probes, half hits', 'ns/call', (c, d, s) => ({ run: () => c.has(s.a, d.probes), units: d.probes.length })],
  ['iterate', 'for...of over every value', 'ns/value', (c, d, s) => ({ run: () => c.iterate(s.a), units: N })],
  ['toArray', 'to a BigUint64Array', 'ns/value', (c, d, s) => ({ run: () => c.toArray(s.a), units: N })],
  ['and', 'and into a new set', 'ms/op', (c, d, s) => ({ run: () => c.and(s.a, s.b), units: 1 })],
  ['or', 'or into a new set', 'ms/op', (c, d, s) => ({ run: () => c.or(s.a, s.b), units: 1 })],
  ['xor', 'xor into a new set', 'ms/op', (c, d, s) => ({ run: () => c.xor(s.a, s.b), units: 1 })],
  ['andNot', 'andNot into a new set', 'ms/op', (c, d, s) => ({ run: () => c.andNot(s.a, s.b), units: 1 })],
  ['andCardinality', 'size of the intersection', 'ms/op', (c, d, s) => ({ run: () => c.andCardinality(s.a, s.b), units: 1 })],
  ['roundTrip', 'serialize + deserialize', 'ms/op', (c, d, s) => (c.roundTrip ? { run: () => c.roundTrip(s.a), units: 1 } : null)],
  ['forEach', 'forEach over every value', 'ns/value', (c, d, s) => ({ run: () => c.forEach(s.a), units: N })],
  ['rangeWalk', 'values({ start, end }) over 1% of the values', 'ns/value', (c, d, s) => ({ run: () => c.rangeWalk(s.a, d.start, d.end), units: d.inRange })],
  ['rangeArray', 'rangeBigUint64Array over 1% of the values', 'ns/value', (c, d, s) => ({ run: () => c.rangeArray(s.a, d.start, d.end), units: d.inRange })],
  ['slice', 'sliceByRank of 1% of the values', 'ns/value', (c, d, s) => (c.slice ? { run: () => c.slice(s.a, d.fromRank, d.toRank), units: d.toRank - d.fromRank } : null)],
  ['nextAbsent', 'nextAbsentValue: 10k probes', 'ns/call', (c, d, s) => ({ run: () => c.nextAbsent(s.a, d.absentProbes), units: d.absentProbes.length })],
  ['union', 'union (Set method) into a new set', 'ms/op', (c, d, s) => ({ run: () => c.union(s.a, s.b), units: 1 })],
  ['isSubsetOf', 'isSubsetOf (Set method) of a set that is one', 'ms/op', (c, d, s) => ({ run: () => c.isSubsetOf(s.ten[0], s.a), units: 1 })],
  ['toJSON', 'JSON.stringify (decimal strings)', 'ns/value', (c, d, s) => ({ run: () => c.toJSON(s.a), units: N })],
  ['andMany', 'andMany of 10 sets (others: nine chained intersections)', 'ms/op', (c, d, s) => ({ run: () => c.andMany(s.ten), units: 1 })],
  ['andChained', 'and chained nine times over the same 10 sets', 'ms/op', (c, d, s) => (c.andChained ? { run: () => c.andChained(s.ten), units: 1 } : null)],
];

/**
 * Bytes per value, read in a fresh process (so that freed memory cannot be reused unseen) when one set is built
 * from the values and kept, after collection: the rise of the resident set (everything: heap, array buffers, native
 * memory) and of the JavaScript heap plus array buffers alone.
 */
function bytesPerValue(name, values) {
  const file = path.join(os.tmpdir(), `bitmap64-bench-${process.pid}.bin`);
  fs.writeFileSync(file, new Uint8Array(values.buffer, values.byteOffset, values.byteLength));
  try {
    const result = spawnSync(process.execPath, ['--expose-gc', __filename, '--memory', name, file], { encoding: 'utf8' });
    return result.status === 0 ? JSON.parse(result.stdout) : { error: result.stderr.split('\n')[0] };
  } finally {
    fs.rmSync(file, { force: true });
  }
}

function memoryChild(name, file) {
  const bytes = fs.readFileSync(file);
  const values = new BigUint64Array(bytes.buffer, bytes.byteOffset, bytes.length / 8);
  const settle = () => {
    for (let i = 0; i < 4; i++) gc();
  };
  contenders[name].build(values.slice(0, 1000)); // code and lazily made structures, not counted
  settle();
  const before = process.memoryUsage();
  const kept = contenders[name].build(values);
  settle();
  const after = process.memoryUsage();
  const size = kept.size ?? kept.length;
  const serialized = typeof kept.getSerializationSizeInBytes === 'function' ? kept.getSerializationSizeInBytes() / size : undefined;
  const js = after.heapUsed + after.arrayBuffers - before.heapUsed - before.arrayBuffers;
  process.stdout.write(JSON.stringify({ rss: (after.rss - before.rss) / size, js: js / size, serialized }));
}

function format(ns, unit) {
  if (ns === undefined) return 'n/a';
  return unit === 'ms/op' ? (ns / 1e6).toFixed(3) : ns.toFixed(1);
}

if (argv[0] === '--memory') {
  memoryChild(argv[1], argv[2]);
  process.exit(0);
}

const chosen = distArg ? distArg.slice(8).split(',') : null;
console.log(`RoaringBitmap64 benchmark: ${N} values per set, node ${process.version}\n`);
{
  // The 32-bit walk beside the 64-bit one: the same number of values, for...of and forEach.
  const values = new Uint32Array(N);
  for (let i = 0; i < N; i++) values[i] = i * 3;
  const bitmap = new RoaringBitmap32(values);
  const walks = {
    'for...of': () => {
      let count = 0;
      for (const v of bitmap) if (v !== 0) count++;
      return count;
    },
    forEach: () => {
      let count = 0;
      bitmap.forEach((v) => {
        if (v !== 0) count++;
      });
      return count;
    },
  };
  for (const [name, run] of Object.entries(walks)) {
    const result = measure({ run, units: N, reps, budgetMs });
    console.log(`RoaringBitmap32 ${name} over ${N} values: ${format(result.ns, 'ns/value')} ns/value`);
  }
  console.log('');
}
for (const [distName, generate] of Object.entries(distributions)) {
  if (chosen && !chosen.some((d) => distName.startsWith(d))) continue;
  const data = makeData(generate);
  // A range and a run of ranks holding 1% of the values, probes for absent values, and ten sets that each drop a
  // different tenth of a's values (so their intersection keeps most of the work to the end).
  const ordered = sortedOf(data.a);
  data.start = ordered[Math.floor(ordered.length * 0.4)];
  data.end = ordered[Math.floor(ordered.length * 0.41)];
  data.inRange = Math.floor(ordered.length * 0.41) - Math.floor(ordered.length * 0.4);
  data.fromRank = Math.floor(ordered.length * 0.4);
  data.toRank = Math.floor(ordered.length * 0.41);
  data.absentProbes = data.probes.subarray(0, 10000);
  const tenValues = Array.from({ length: 10 }, (_, k) => data.a.filter((_, i) => i % 97 !== k));
  const built = {};
  for (const [name, c] of Object.entries(contenders)) built[name] = { a: c.build(data.a), b: c.build(data.b), ten: tenValues.map((v) => c.build(v)) };
  console.log(`## ${distName}`);
  const names = Object.keys(contenders);
  console.log(['operation', 'unit', ...names, 'Set / bitmap', 'sorted / bitmap'].join(' | '));
  for (const [id, title, unit, make] of rows) {
    const figures = {};
    const digests = new Set();
    for (const name of names) {
      const spec = make(contenders[name], data, built[name]);
      if (!spec) continue;
      const result = measure({ digest: (r) => String(r.size ?? r.length ?? r), reps, budgetMs, ...spec });
      if (result.error) {
        figures[name] = undefined;
        console.error(`${id} ${name}: ${result.error}`);
        continue;
      }
      figures[name] = result.ns;
      digests.add(result.digest);
    }
    if (digests.size > 1) console.error(`${id}: contenders disagree (${[...digests].join(' / ')})`);
    const base = figures.RoaringBitmap64;
    const ratio = (other) => (base && other ? `${(other / base).toFixed(1)}x` : 'n/a');
    console.log([title, unit, ...names.map((n) => format(figures[n], unit)), ratio(figures['Set of bigints']), ratio(figures['sorted BigUint64Array'])].join(' | '));
  }
  for (const name of names) built[name] = null;
  const memory = names.map((name) => {
    const reading = bytesPerValue(name, data.a);
    if (reading.error) return `${name}: ${reading.error}`;
    const serialized = reading.serialized === undefined ? '' : `, serialized ${reading.serialized.toFixed(2)}`;
    return `${name}: RSS ${reading.rss.toFixed(1)}, heap + buffers ${reading.js.toFixed(1)}${serialized}`;
  });
  console.log(['bytes per value', '', ...memory].join(' | ') + '\n');
}
