'use strict';
// The kernel levels: the report of the level in use, BITMAP32_KERNELS, and the container shapes whose vector loops
// and tails differ between levels. npm test runs this file once per level the CPU has (tools/test-levels.js), so the
// shape cases below run at each level.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const bitmap32 = require('..');

const { RoaringBitmap32 } = bitmap32;

const LEVELS = ['portable', 'popcnt', 'avx2', 'avx512'];
const rank = (level) => LEVELS.indexOf(level);
/** The best level at or below `level` among those a family has code for. */
const highestOf = (own, level) => own.filter((l) => rank(l) <= rank(level)).pop();

/** What each family runs at a level: extraction has no POPCNT routines, the bitset ranks no vector ones. */
function familiesAt(level) {
  return {
    bitset: level,
    extraction: highestOf(['portable', 'avx2', 'avx512'], level),
    validation: level,
    ranks: highestOf(['portable', 'popcnt'], level),
  };
}

/** The _kernels report and stderr of a fresh process with BITMAP32_KERNELS set to value. */
function reportWith(value) {
  const script = 'const b = require(process.argv[1]); process.stdout.write(JSON.stringify([b._kernels, b._bitsetKernels]))';
  const result = spawnSync(process.execPath, ['-e', script, path.join(__dirname, '..')], {
    env: { ...process.env, BITMAP32_KERNELS: value },
    encoding: 'utf8',
  });
  assert.equal(result.status, 0, result.stderr);
  const [kernels, library] = JSON.parse(result.stdout);
  return { kernels, library, stderr: result.stderr };
}

describe('kernel levels', () => {
  const report = bitmap32._kernels;

  it('reports the level in use, the best level and each family\'s level', () => {
    const descriptor = Object.getOwnPropertyDescriptor(bitmap32, '_kernels');
    assert.deepEqual({ enumerable: descriptor.enumerable, writable: descriptor.writable }, { enumerable: false, writable: false });
    assert.ok(Object.isFrozen(report) && Object.isFrozen(report.available));
    assert.deepEqual(report.available, LEVELS.slice(0, report.available.length), 'levels include the ones below them');
    assert.equal(report.best, report.available.at(-1));
    const asked = process.env.BITMAP32_KERNELS;
    assert.equal(report.level, report.available.includes(asked) ? asked : report.best);
    const { level, best, available, ...families } = report;
    assert.deepEqual(families, familiesAt(level));
    if (bitmap32._bitsetKernels !== null) assert.equal(bitmap32._bitsetKernels, level);
  });

  it('BITMAP32_KERNELS forces each level the CPU runs, and refuses anything else with one line', () => {
    for (const level of report.available) {
      const { kernels, library, stderr } = reportWith(level);
      assert.equal(stderr, '', level);
      assert.equal(kernels.level, level);
      assert.deepEqual({ ...kernels, level: undefined, best: undefined, available: undefined }, { ...familiesAt(level), level: undefined, best: undefined, available: undefined });
      if (library !== null) assert.equal(library, level);
    }
    const refused = ['fastest', 'AVX2', ...LEVELS.filter((level) => !report.available.includes(level))];
    for (const value of refused) {
      const { kernels, stderr } = reportWith(value);
      assert.equal(kernels.level, report.best, value);
      const lines = stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, stderr);
      assert.match(lines[0], new RegExp(`^bitmap32: BITMAP32_KERNELS=${value} .*; using ${report.best}$`));
    }
    assert.equal(reportWith('').kernels.level, report.best, 'an empty value is no choice');
  });
});

// Shapes at every length around the vector widths (8 and 16 values, 8 and 16 runs, 32 values per AVX-512 block),
// in a container of a high key, so that a tail that loses the key's bits or a vector check that refuses a valid
// container shows here.
const HIGH = 0xabcd << 16;

function arrayOf(count, stride = 3) {
  return Uint32Array.from({ length: count }, (_, i) => HIGH + i * stride);
}

function runsOf(count) {
  const values = [];
  for (let r = 0; r < count; r++) for (let v = 0; v < 10 + (r % 5); v++) values.push(HIGH + r * 40 + v);
  return Uint32Array.from(values);
}

/** Values out by every path: the whole array, the iterator's batches, and a walk of small batches. */
function assertReadsBack(bitmap, values, label) {
  assert.deepEqual(bitmap.toUint32Array(), values, `${label}: toUint32Array`);
  assert.deepEqual(Uint32Array.from(bitmap), values, `${label}: iterator`);
  assert.deepEqual(bitmap.toArray(), Array.from(values), `${label}: toArray`);
}

function assertDecodes(bitmap, values, label) {
  for (const portable of [true, false]) {
    const back = RoaringBitmap32.deserialize(bitmap.serialize(portable), portable);
    assert.deepEqual(back.toUint32Array(), values, `${label}: ${portable ? 'portable' : 'native'} form`);
  }
}

describe('container shapes at every vector tail', () => {
  it('array containers of 0 to 80 values', () => {
    for (let count = 0; count <= 80; count++) {
      const values = arrayOf(count);
      const bitmap = new RoaringBitmap32(values);
      assertReadsBack(bitmap, values, `${count} values`);
      assertDecodes(bitmap, values, `${count} values`);
    }
  });

  it('a portable image whose array holds a value that is not above the one before is refused at any length', () => {
    for (const count of [2, 8, 9, 16, 17, 31, 32, 33, 47, 64, 65]) {
      for (const at of [1, count >> 1, count - 1]) {
        const bytes = new RoaringBitmap32(arrayOf(count)).serialize(true);
        // One array container: cookie (4), count (4), key and cardinality - 1 (4), offsets (4), then the values.
        const first = 16;
        bytes.writeUInt16LE(bytes.readUInt16LE(first + 2 * (at - 1)), first + 2 * at);
        assert.throws(() => RoaringBitmap32.deserialize(bytes, true), /portable deserialization failed/, `${count} values, at ${at}`);
      }
    }
  });

  it('run containers of 1 to 40 runs', () => {
    for (let count = 1; count <= 40; count++) {
      const values = runsOf(count);
      const bitmap = new RoaringBitmap32(values);
      bitmap.runOptimize();
      assert.equal(bitmap.statistics().runContainers, 1, `${count} runs`);
      assertReadsBack(bitmap, values, `${count} runs`);
      assertDecodes(bitmap, values, `${count} runs`);
    }
  });

  it('bitset containers from 4097 values, with a word left partly filled at each end', () => {
    for (const [start, end] of [[0, 4097], [1, 65535], [63, 4160], [65, 65535]]) {
      const values = Uint32Array.from({ length: end - start }, (_, i) => HIGH + start + i).filter((v) => v % 7 !== 3 || v % 5 === 0);
      const bitmap = new RoaringBitmap32(values);
      assertReadsBack(bitmap, values, `bitset [${start}, ${end})`);
      assertDecodes(bitmap, values, `bitset [${start}, ${end})`);
      assert.equal(bitmap.rangeCardinality(HIGH + start + 1, HIGH + end - 1), values.filter((v) => v > HIGH + start && v < HIGH + end - 1).length);
      assert.equal(bitmap.select(values.length - 1), values.at(-1));
    }
  });
});
