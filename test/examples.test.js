'use strict';
// The example programs run and print what they promise; `npm start` runs the tour.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const examplesDir = path.join(root, 'examples');

function runExample(name) {
  const result = spawnSync(process.execPath, [path.join(examplesDir, name)], { cwd: root, encoding: 'utf8', timeout: 120000 });
  assert.equal(result.stderr, '', `${name} wrote to stderr`);
  assert.equal(result.status, 0, `${name} exited with ${result.status}`);
  return result.stdout;
}

const examples = [
  {
    name: 'filter-rows.js',
    expect: [/^matching all three filters: \d+ rows$/m, /^first ids: \[\d+(,\d+)*\.\.\.\]$/m, /^a full scan of the rows gives the same ids$/m],
  },
  {
    name: 'save-and-load.js',
    expect: [
      /^saved 3 bitmaps to bitmaps\.roaring: \d+ bytes$/m,
      /^loaded evens: 500000 values, equal to the saved bitmap$/m,
      /^loaded sparse: 8 values, equal to the saved bitmap$/m,
      /^a truncated image is refused: RoaringBitmap32::deserialize - portable deserialization failed$/m,
    ],
  },
  {
    name: 'parallel-decode.js',
    expect: [
      /^decoded 32 bitmaps in parallel in [\d.]+ ms$/m,
      /^values common to all 32: 196900, from 31000 to 1999990$/m,
      /^the synchronous decode gives the same bitmaps$/m,
      /^one malformed element fails the job: RoaringBitmap32::deserialize - portable deserialization failed$/m,
    ],
  },
  {
    name: 'many-images.js',
    expect: [
      /^wrote 1000 bitmaps into days\.roaring: \d+ bytes$/m,
      /^read back 1000 bitmaps, each equal to the one written$/m,
      /^users active on day 0 and day 150: \d+$/m,
      /^users active on each of the first 30 days: 17100, from 2900 to 19999$/m,
      /^a copy cut by one byte: 999 whole images, then none at byte \d+ of \d+$/m,
    ],
  },
  {
    name: 'frozen-views-64.js',
    expect: [
      /^wrote 48 bitmaps into hours\.roaring64: \d+ bytes$/m,
      /^opened 48 images as views: isFrozen true, 160001 events in hour 0$/m,
      /^events in both hour 0 and hour 1: 152000$/m,
      /^the union of every hour is an ordinary bitmap: isFrozen false, \d+ events$/m,
      /^every view equals the bitmap written: true$/m,
      /^a view refuses to change: RoaringBitmap64::add - cannot change a frozen bitmap/m,
      /^a view over bytes in memory: 160001 events, the buffer's length is now 0$/m,
      /^after close: RoaringBitmap64 view - the file of this view was closed$/m,
    ],
  },
  {
    name: 'frozen-views.js',
    expect: [
      /^wrote 1000 bitmaps into days\.roaring: \d+ bytes$/m,
      /^opened 1000 images as views in [\d.]+ ms$/m,
      /^day 0 is a frozen bitmap of 30500 users: isFrozen true$/m,
      /^an intersection of two views is an ordinary bitmap: isFrozen false, \d+ users$/m,
      /^every view equals the bitmap written: true$/m,
      /^a view refuses to change: RoaringBitmap32::add - cannot change a frozen bitmap/m,
      /^its clone can change: true$/m,
      /^a view of a pooled Buffer copied it: its length is still 2215$/m,
      /^a view of \d+ users took over a buffer of its own: its length is now 0$/m,
      /^after close: RoaringBitmap32 view - the file of this view was closed$/m,
    ],
  },
  {
    name: 'tour.js',
    expect: [
      /^bitmap32: Roaring bitmaps of unsigned 32-bit integers, on CRoaring \d+\.\d+\.\d+ \((PLAIN|SSE42|AVX2|AVX512) build\)$/m,
      /^ {2}primes\.select\(99\) {2}\/\/ the 100th prime\n {4}-> 541$/m,
      /^ {4}-> RoaringBitmap32\(4\) \{ 0, 100, 400, 900 \}$/m,
      /^ {4}-> 4294967296$/m,
      /^That was the tour\./m,
    ],
  },
];

describe('examples', () => {
  for (const { name, expect } of examples) {
    it(`${name} runs and prints its results`, () => {
      const output = runExample(name);
      for (const pattern of expect) assert.match(output, pattern);
    });
  }

  it('every example is tested and loads the package by its name, as a user copying it would', () => {
    const files = fs.readdirSync(examplesDir).filter((file) => file.endsWith('.js'));
    assert.deepEqual(files.sort(), examples.map((example) => example.name).sort());
    for (const file of files) {
      const source = fs.readFileSync(path.join(examplesDir, file), 'utf8');
      assert.match(source, /require\('bitmap32'\)/, file);
      assert.doesNotMatch(source, /require\('\.\.?\//, file);
    }
  });

  it('npm start builds and runs the tour', () => {
    const { scripts } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
    assert.match(scripts.start, /node examples\/tour\.js$/);
  });
});

describe('README quick start', () => {
  it('runs and prints what its comments say', () => {
    const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
    const section = readme.slice(readme.indexOf('\n## Quick start'));
    const code = section.match(/```js\n([\s\S]*?)```/)[1];
    const expected = [...code.matchAll(/console\.log\(.*\/\/ (.+)$/gm)].map((match) => match[1].trim());
    assert.ok(expected.length >= 5);
    const result = spawnSync(process.execPath, ['-e', code], { cwd: root, encoding: 'utf8' });
    assert.equal(result.stderr, '');
    assert.deepEqual(result.stdout.trim().split('\n'), expected);
  });
});
