'use strict';
// The benchmark suite: `npm run bench` (full) or `npm run bench -- --quick` (100k values, fewer batches).
//   --write-readme   also write the result tables into README.md (between the bench:results markers) and the chart
//                    bench/results.svg
//   --json FILE      also write every figure as JSON
//   --sizes=N,...  --dists=sparse,dense,clustered  --contenders=bitmap32,Set,...   run a part only
//   --no-extras      no memory readings and no thread-pool figures
//   --ops=has,add,...  these operations only
// bench/floor-ratios.js repeats the module-and-floor part in fresh processes for ratios robust to a noisy machine.
// Every contender runs on identical data in this one process; the C++ floor program reads the same values from
// files written here. Each figure is the median of several timed batches after a warm-up batch, and every result is
// reduced to a digest that must agree between contenders.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

if (typeof global.gc !== 'function') {
  // Re-run with the collector exposed: memory readings and clean batches need gc().
  const result = spawnSync(process.execPath, ['--expose-gc', __filename, ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(result.status === null ? 1 : result.status);
}

const { makeDataSet, writeDataSet, writeU32, defaultDistributions } = require('./lib/data.js');
const { measure, gc, digestArrayLike } = require('./lib/harness.js');
const { loadContenders } = require('./lib/contenders.js');
const { buildFloor } = require('./native/build.js');
const report = require('./lib/report.js');

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const writeReadme = argv.includes('--write-readme');
const jsonIndex = argv.indexOf('--json');
const jsonFile = jsonIndex >= 0 ? argv[jsonIndex + 1] : undefined;
const sizeArg = argv.find((a) => a.startsWith('--sizes='));
const distArg = argv.find((a) => a.startsWith('--dists='));
const contenderArg = argv.find((a) => a.startsWith('--contenders='));
const noExtras = argv.includes('--no-extras');
const opsArg = argv.find((a) => a.startsWith('--ops='));

const sizes = sizeArg ? sizeArg.slice(8).split(',').map(Number) : quick ? [100000] : [100000, 1000000];
const dists = distArg ? distArg.slice(8).split(',') : defaultDistributions;
const reps = quick ? 3 : 7;
const budgetMs = quick ? 1500 : 5000;
const memoryTargetMiB = quick ? 48 : 192;

// The library counts a bitmap's values container by container, so size costs up to ~100 µs on sparse data.
const SIZE_CALLS = 1000;

const OPS = [
  { id: 'build.random', title: 'new from Uint32Array, random order', unit: 'ns/value', bulk: true },
  { id: 'build.sorted', title: 'new from Uint32Array, sorted', unit: 'ns/value', bulk: true },
  { id: 'addMany', title: 'addMany(Uint32Array) into an empty set', unit: 'ns/value', bulk: true },
  { id: 'has', title: 'has: 1M probes, half hits', unit: 'ns/call' },
  { id: 'has.call', title: 'has: an empty native method call (the floor)', unit: 'ns/call' },
  { id: 'has.fastcall', title: 'has: an empty native method call with a fast function (the floor of optimized code)', unit: 'ns/call' },
  { id: 'has.lookup', title: 'has: the lookup (has minus the empty call with a fast function)', unit: 'ns/call' },
  { id: 'add', title: 'add: 100k single values', unit: 'ns/call' },
  { id: 'tryAdd', title: 'tryAdd: 100k single values', unit: 'ns/call' },
  { id: 'remove', title: 'remove: 100k present values, one by one', unit: 'ns/call' },
  { id: 'delete', title: 'delete: 100k present values, one by one', unit: 'ns/call' },
  { id: 'size', title: 'size', unit: 'ns/call' },
  { id: 'and', title: 'and into a new set', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'or', title: 'or into a new set', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'xor', title: 'xor into a new set', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'andNot', title: 'andNot into a new set', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'intersection', title: 'intersection (Set method) with a set of the same kind', unit: 'µs/op', bulk: true, algebra: true, floor: 'and' },
  { id: 'union', title: 'union (Set method) with a set of the same kind', unit: 'µs/op', bulk: true, algebra: true, floor: 'or' },
  { id: 'symmetricDifference', title: 'symmetricDifference (Set method) with a set of the same kind', unit: 'µs/op', bulk: true, algebra: true, floor: 'xor' },
  { id: 'difference', title: 'difference (Set method) with a set of the same kind', unit: 'µs/op', bulk: true, algebra: true, floor: 'andNot' },
  { id: 'andInPlace', title: 'and in place', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'orInPlace', title: 'or in place', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'xorInPlace', title: 'xor in place', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'andNotInPlace', title: 'andNot in place', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'andCardinality', title: 'andCardinality', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'orCardinality', title: 'orCardinality', unit: 'µs/op', bulk: true, algebra: true },
  { id: 'clone', title: 'clone', unit: 'µs/op', bulk: true },
  { id: 'forOf', title: 'for...of sum', unit: 'ns/value', floor: 'walk' },
  { id: 'walk', title: 'batched walk sum', unit: 'ns/value' },
  { id: 'toUint32Array', title: 'toUint32Array', unit: 'ns/value', bulk: true },
  { id: 'serialize.portable', title: 'serialize, portable form', unit: 'ns/value', bulk: true },
  { id: 'serialize.native', title: 'serialize, native form', unit: 'ns/value', bulk: true },
  { id: 'deserialize.portable', title: 'deserialize, portable form (validated)', unit: 'ns/value', bulk: true },
  { id: 'deserialize.native', title: 'deserialize, native form', unit: 'ns/value', bulk: true },
  { id: 'orMany', title: 'orMany of 100 sets (a split in 100)', unit: 'µs/op', bulk: true, algebra: true },
];

function log(line) {
  process.stderr.write(`${line}\n`);
}

function runFloor(binary, prefix) {
  const result = spawnSync(binary, [prefix, String(reps)], { encoding: 'utf8', maxBuffer: 1 << 24 });
  if (result.status !== 0) throw new Error(`bench: the C++ floor program failed: ${result.stderr}`);
  const figures = {};
  for (const line of result.stdout.trim().split('\n')) {
    const [op, value, digest] = line.split('\t');
    figures[op] = { ns: Number(value), digest, raw: value };
  }
  return figures;
}

/** Runs one operation for one contender; undefined when the contender has no such operation. */
function runOp(op, c, ds, state) {
  const { A, B, parts } = state;
  const n = ds.a.length;
  const common = { reps, budgetMs };
  const digestSet = (r) => c.digest(r);
  switch (op.id) {
    case 'build.random':
      return c.from && measure({ ...common, run: () => c.from(ds.a), digest: digestSet, units: n });
    case 'build.sorted':
      return c.from && measure({ ...common, run: () => c.from(ds.aSorted), digest: digestSet, units: n });
    case 'addMany':
      return c.addMany && measure({ ...common, setup: () => c.empty(), run: (s) => c.addMany(s, ds.a), digest: digestSet, units: n });
    case 'has':
      return c.hasLoop && measure({ ...common, run: () => c.hasLoop(A, ds.probes), units: ds.probes.length });
    case 'has.call':
      return c.emptyCallLoop && measure({ ...common, run: () => c.emptyCallLoop(ds.probes), units: ds.probes.length });
    case 'has.fastcall':
      return c.emptyFastCallLoop && measure({ ...common, run: () => c.emptyFastCallLoop(ds.probes), units: ds.probes.length });
    case 'add':
      return c.addLoop && measure({ ...common, setup: () => c.empty(), run: (s) => c.addLoop(s, ds.adds), digest: digestSet, units: ds.adds.length });
    case 'tryAdd':
      return c.tryAddLoop && measure({ ...common, setup: () => c.empty(), run: (s) => c.tryAddLoop(s, ds.adds), units: ds.adds.length });
    case 'remove':
    case 'delete': {
      const loop = op.id === 'remove' ? c.removeLoop : c.deleteLoop;
      return loop && c.clone && measure({ ...common, setup: () => c.clone(A), run: (s) => loop(s, ds.adds), digest: (r, s) => c.digest(s), units: ds.adds.length });
    }
    case 'size':
      return c.sizeLoop && measure({ ...common, run: () => c.sizeLoop(A, SIZE_CALLS), units: SIZE_CALLS });
    case 'and':
    case 'or':
    case 'xor':
    case 'andNot':
    case 'intersection':
    case 'union':
    case 'symmetricDifference':
    case 'difference':
      return c[op.id] && measure({ ...common, run: () => c[op.id](A, B), digest: digestSet });
    case 'andInPlace':
    case 'orInPlace':
    case 'xorInPlace':
    case 'andNotInPlace':
      return c[op.id] && c.clone && measure({ ...common, setup: () => c.clone(A), run: (x) => c[op.id](x, B), digest: (r, x) => c.digest(x) });
    case 'andCardinality':
    case 'orCardinality':
      return c[op.id] && measure({ ...common, run: () => c[op.id](A, B) });
    case 'clone':
      return c.clone && measure({ ...common, run: () => c.clone(A), digest: digestSet });
    case 'forOf':
      return c.forOfSum && measure({ ...common, run: () => c.forOfSum(A), units: n });
    case 'walk':
      return c.walkSum && measure({ ...common, run: () => c.walkSum(A), units: n });
    case 'toUint32Array':
      return c.toUint32Array && measure({ ...common, run: () => c.toUint32Array(A), digest: (r) => digestArrayLike(r), units: n });
    case 'serialize.portable':
    case 'serialize.native': {
      if (!c.serialize) return undefined;
      const portable = op.id === 'serialize.portable';
      return measure({ ...common, run: () => c.serialize(A, portable), digest: (bytes) => c.digest(c.deserialize(bytes, portable)), units: n });
    }
    case 'deserialize.portable':
    case 'deserialize.native': {
      if (!c.deserialize) return undefined;
      const portable = op.id === 'deserialize.portable';
      let bytes;
      try {
        bytes = c.serialize(A, portable);
      } catch (error) {
        return { error: String(error.message) };
      }
      const r = measure({ ...common, run: () => c.deserialize(bytes, portable), digest: digestSet, units: n });
      r.bytes = bytes.length;
      return r;
    }
    case 'orMany':
      return c.orMany && parts && measure({ ...common, run: () => c.orMany(parts), digest: digestSet });
    default:
      return undefined;
  }
}

/**
 * has as the empty native call plus the lookup: the lookup is what is left of has once the call is taken away (the
 * call with a fast function, as has makes it, where it was measured), and its C++ floor is the library's lookup
 * called directly.
 */
function splitHas(entry) {
  const has = entry.figures.has || {};
  const call = entry.figures['has.fastcall'] || entry.figures['has.call'] || {};
  entry.figures['has.lookup'] = {};
  for (const [name, r] of Object.entries(call)) {
    const total = has[name];
    if (!total || typeof total.ns !== 'number' || typeof r.ns !== 'number') continue;
    entry.figures['has.lookup'][name] = { ns: Math.max(0, total.ns - r.ns), digest: total.digest };
  }
  if (entry.floor.has) entry.floor['has.lookup'] = entry.floor.has;
}

function buildState(c, ds) {
  try {
    const A = c.from(ds.aSorted);
    const B = c.from(ds.bSorted);
    const parts = ds.parts.map((p) => c.from(p));
    return { A, B, parts };
  } catch (error) {
    return { error: String(error.message) };
  }
}

function memoryReading(name, file) {
  const result = spawnSync(process.execPath, ['--expose-gc', path.join(__dirname, 'memory.js'), name, file, String(memoryTargetMiB)], {
    encoding: 'utf8',
  });
  if (result.status !== 0) return { error: (result.stderr || '').trim().split('\n').pop() };
  return JSON.parse(result.stdout);
}

function machine() {
  const cpus = os.cpus();
  return {
    cpu: cpus.length ? cpus[0].model.replace(/\s+/g, ' ').trim() : 'unknown',
    cores: typeof os.availableParallelism === 'function' ? os.availableParallelism() : cpus.length,
    memory: `${Math.round(os.totalmem() / 2 ** 30)} GiB`,
    os: `${os.type()} ${os.release()} ${os.arch()}`,
    node: process.version,
    v8: process.versions.v8,
  };
}

function main() {
  const started = Date.now();
  const { binary, codec } = buildFloor();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-bench-'));
  const results = { machine: machine(), quick, reps, sizes, dists, codec, data: {}, memory: {}, floorInfo: {} };
  const only = contenderArg ? contenderArg.slice(13).split(',') : undefined;
  const contenders = loadContenders().filter((c) => !only || only.includes(c.name));
  results.contenders = contenders.map((c) => c.name);
  try {
    for (const n of sizes) {
      for (const dist of dists) {
        log(`bench: ${dist} ${n}: data`);
        const ds = makeDataSet(dist, n);
        const prefix = writeDataSet(tmp, ds);
        log(`bench: ${dist} ${n}: C++ floor`);
        const floor = runFloor(binary, prefix);
        results.floorInfo.version = floor.version && floor.version.raw;
        const key = `${dist}-${n}`;
        const entry = { dist, n, title: ds.title, floor, figures: {}, notes: [] };
        results.data[key] = entry;
        for (const c of contenders) {
          if (!c.holds(dist)) continue;
          log(`bench: ${dist} ${n}: ${c.name}`);
          const state = buildState(c, ds);
          for (const op of OPS) {
            if (opsArg && !opsArg.slice(6).split(',').includes(op.id)) continue;
            entry.figures[op.id] = entry.figures[op.id] || {};
            if (state.error) {
              entry.figures[op.id][c.name] = { error: state.error };
              continue;
            }
            const r = runOp(op, c, ds, state);
            if (r) entry.figures[op.id][c.name] = r;
          }
          state.A = state.B = state.parts = undefined;
          gc();
        }
        splitHas(entry);
        if (noExtras) {
          report.crossCheck(entry, OPS);
          continue;
        }
        // Memory: each contender in its own process on the sorted values.
        const file = path.join(tmp, `${key}.memory`);
        writeU32(file, ds.aSorted);
        results.memory[key] = { floor: floor.memory ? floor.memory.ns : undefined };
        for (const c of contenders) {
          if (!c.holds(dist)) continue;
          log(`bench: ${dist} ${n}: memory of ${c.name}`);
          results.memory[key][c.name] = memoryReading(c.name, file);
        }
        report.crossCheck(entry, OPS);
      }
    }
    if (!noExtras) {
      log('bench: parallel and asynchronous decoding');
      results.parallel = runParallel();
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  results.seconds = Math.round((Date.now() - started) / 1000);
  const markdown = report.render(results, OPS);
  process.stdout.write(markdown);
  if (jsonFile) fs.writeFileSync(jsonFile, JSON.stringify(results, null, 1));
  if (writeReadme) {
    report.writeReadme(path.join(__dirname, '..', 'README.md'), report.renderReadme(results, OPS));
    fs.writeFileSync(path.join(__dirname, 'results.svg'), report.renderSvg(results, OPS));
    log('bench: README.md block and bench/results.svg written');
  }
}

function runParallel() {
  const script = path.join(__dirname, 'parallel.js');
  const cores = machine().cores;
  const poolSizes = quick ? [undefined] : [undefined, Math.min(cores, 128)];
  const out = [];
  for (const pool of poolSizes) {
    const env = { ...process.env };
    if (pool === undefined) delete env.UV_THREADPOOL_SIZE;
    else env.UV_THREADPOOL_SIZE = String(pool);
    const args = ['--expose-gc', script, ...(quick ? ['--quick'] : [])];
    const result = spawnSync(process.execPath, args, { encoding: 'utf8', env });
    if (result.status !== 0) {
      const lines = (result.stderr || '').trim().split('\n');
      const message = lines.find((l) => /Error/.test(l)) || lines[0] || `exit ${result.status}`;
      out.push({ pool: pool === undefined ? 'default' : pool, error: message.trim() });
    } else {
      out.push(JSON.parse(result.stdout));
    }
  }
  return out;
}

main();
