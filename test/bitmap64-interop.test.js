'use strict';
// The 64-bit byte form against CRoaring's own C++ Roaring64Map: a small program built here with g++ against the
// roaring64map.hh of the CRoaring the addon is built with (tools/croaring.js; BITMAP32_CROARING_PREFIX picks another
// version) writes images that RoaringBitmap64.deserialize must read to the same values, and reads
// the images serialize() writes; where both sides write the same bitmap the bytes must be identical.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { RoaringBitmap64 } = require('..');
const croaring = require('../tools/croaring.js');

const source = path.join(__dirname, 'interop', 'roaring64map_io.cpp');
let found;
try {
  found = croaring.locate();
} catch {
  found = undefined;
}
const header = found && path.join(found.includeDir, 'roaring', 'roaring64map.hh');
const compiler = spawnSync('g++', ['--version']);
const skip =
  compiler.error || compiler.status !== 0
    ? 'g++ is not installed: the Roaring64Map interop program cannot be built (apt-get install g++)'
    : !header || !fs.existsSync(header)
      ? `${header || 'CRoaring'} is missing: install libroaring-dev`
      : false;
// 0.2.x keeps a bucket that remove() emptied and writes it; later releases drop it.
const keepsEmptyBuckets = found !== undefined && found.version.major === 0;

let dir;
let program;

function run(mode, input) {
  const result = spawnSync(program, [mode], { input, maxBuffer: 1 << 30 });
  assert.equal(result.status, 0, String(result.stderr));
  assert.equal(String(result.stderr), '');
  return result.stdout;
}

/** The image Roaring64Map writes after the given operations ("+v", "-v", "r"). */
const cppWrite = (lines) => run('write', `${lines.join('\n')}\n`);
/** The values Roaring64Map reads from the image. */
const cppRead = (bytes) => String(run('read', bytes)).split('\n').filter(Boolean).map(BigInt);

const TOP = 2n ** 64n;
function sampleSets() {
  let seed = 42n;
  const random = () => {
    seed = (seed * 6364136223846793005n + 1442695040888963407n) % TOP;
    return seed;
  };
  return [
    ['empty', []],
    ['edge values', [0n, 2n ** 32n - 1n, 2n ** 32n, 2n ** 53n - 1n, 2n ** 53n, TOP - 1n]],
    ['a dense bucket (bitset containers)', Array.from({ length: 20000 }, (_, i) => 7n * 2n ** 32n + BigInt(i * 2))],
    ['runs across buckets', Array.from({ length: 30000 }, (_, i) => 2n ** 32n - 15000n + BigInt(i))],
    ['sparse over 2^64', Array.from({ length: 2000 }, random)],
  ];
}

describe(`RoaringBitmap64 and CRoaring ${found ? found.version.text : ''} Roaring64Map exchange the portable 64-bit form`, { skip }, () => {
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap64-interop-'));
    program = path.join(dir, 'roaring64map_io');
    const built = spawnSync('g++', ['-std=c++20', '-O1', ...croaring.compileFlags(found), '-o', program, source, ...croaring.linkFlags(found)], { encoding: 'utf8' });
    assert.equal(built.status, 0, built.stderr);
  });
  after(() => dir && fs.rmSync(dir, { recursive: true, force: true }));

  for (const [label, values] of sampleSets()) {
    const expected = [...new Set(values)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    for (const optimized of [false, true]) {
      it(`${label}${optimized ? ', run-optimized' : ''}`, () => {
        const lines = values.map((v) => `+${v}`);
        if (optimized) lines.push('r');
        const written = cppWrite(lines);
        const decoded = RoaringBitmap64.deserialize(written);
        assert.deepEqual(decoded.toArray(), expected);

        const ours = new RoaringBitmap64(values);
        if (optimized) ours.runOptimize();
        const bytes = ours.serialize();
        assert.equal(bytes.length, ours.getSerializationSizeInBytes());
        assert.deepEqual(cppRead(bytes), expected);
        assert.equal(Buffer.compare(bytes, written), 0, 'byte-identical to what Roaring64Map writes');
        assert.equal(Buffer.compare(decoded.serialize(), written), 0, 'rewritten unchanged');
      });
    }
  }

  it(`reads a map whose buckets remove() emptied (${keepsEmptyBuckets ? 'kept and written' : 'dropped'} by this version)`, () => {
    const written = cppWrite(['+5', `+${2n ** 40n}`, `-${2n ** 40n}`, `+${TOP - 1n}`, `-${TOP - 1n}`]);
    const decoded = RoaringBitmap64.deserialize(written);
    assert.deepEqual(decoded.toArray(), [5n]);
    const ours = new RoaringBitmap64([5n]).serialize();
    if (keepsEmptyBuckets) {
      // A bucket count of 3, the two emptied buckets each a key and an 8-byte empty image.
      assert.equal(written.readBigUInt64LE(0), 3n);
      assert.equal(written.length, ours.length + 2 * (4 + 8));
    } else {
      assert.equal(Buffer.compare(written, ours), 0);
    }
    assert.deepEqual(cppRead(ours), [5n]);
  });
});
