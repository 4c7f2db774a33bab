'use strict';
// The package as users meet it: the CommonJS and ES module entries, the package.json fields that route them, and how
// bitmaps print in util.inspect.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const packageJson = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const bitmap32 = require('bitmap32');
const { RoaringBitmap32 } = bitmap32;

const namedExports = ['SSE42', 'AVX2', 'instructionSet', 'CRoaringVersion', 'RoaringBitmap32', 'RoaringBitmap32BufferedIterator', 'RoaringBitmap64', 'RoaringBitmap32File', 'RoaringBitmap64File'];

describe('entries', () => {
  it('require by package name and by path give the same exports object', () => {
    assert.equal(bitmap32, require('..'));
    assert.equal(bitmap32, require(path.join(root, 'index.js')));
    assert.equal(bitmap32.default, bitmap32);
  });

  it('the ES module entry gives the same objects as require, as default and named exports', async () => {
    const esm = await import('bitmap32');
    assert.equal(esm.default, bitmap32);
    assert.deepEqual(Object.keys(esm).sort(), ['default', ...namedExports].sort());
    for (const name of namedExports) assert.equal(esm[name], bitmap32[name], name);
    assert.equal(esm.RoaringBitmap32, RoaringBitmap32);
  });

  it('a bitmap made through one entry is an instance of the class of the other', async () => {
    const esm = await import('bitmap32');
    const bitmap = new esm.RoaringBitmap32();
    assert.ok(bitmap instanceof RoaringBitmap32);
    assert.ok(new RoaringBitmap32() instanceof esm.default.RoaringBitmap32);
  });

  it('ES modules outside the package import both ways', () => {
    const script = [
      "import bitmap32, { RoaringBitmap32, CRoaringVersion } from 'bitmap32';",
      "import { createRequire } from 'node:module';",
      'const require = createRequire(import.meta.url);',
      "const cjs = require('bitmap32');",
      'if (bitmap32 !== cjs || RoaringBitmap32 !== cjs.RoaringBitmap32) throw new Error("different objects");',
      'console.log(new RoaringBitmap32().size, CRoaringVersion === cjs.CRoaringVersion);',
    ].join('\n');
    const result = spawnSync(process.execPath, ['--input-type=module', '-e', script], { cwd: root, encoding: 'utf8' });
    assert.equal(result.stderr, '');
    assert.equal(result.stdout, '0 true\n');
  });
});

describe('package.json', () => {
  it('routes import, require and types through exports', () => {
    assert.equal(packageJson.main, 'index.js');
    assert.equal(packageJson.types, 'index.d.ts');
    const entry = packageJson.exports['.'];
    // Each way in gets its own declarations: "types" first inside "import" and "require", so that TypeScript under
    // nodenext or bundler resolution finds the ES module declarations for import; the outer "types" serves the rest.
    assert.deepEqual(Object.keys(entry), ['import', 'require', 'types', 'default']);
    assert.deepEqual(entry.import, { types: './index.d.mts', default: './index.mjs' });
    assert.deepEqual(entry.require, { types: './index.d.ts', default: './index.js' });
    assert.equal(entry.types, './index.d.ts');
    assert.equal(entry.default, './index.js');
    const files = [entry.import.types, entry.import.default, entry.require.types, entry.require.default, entry.types, entry.default];
    for (const file of files) assert.ok(fs.existsSync(path.join(root, file)), file);
  });

  it('pins every devDependency to an exact version', () => {
    assert.ok(packageJson.devDependencies.typescript);
    for (const [name, version] of Object.entries(packageJson.devDependencies)) {
      assert.match(version, /^\d+\.\d+\.\d+$/, name);
    }
  });

  it('declares the licence that LICENSE holds', () => {
    assert.equal(packageJson.license, 'Apache-2.0');
    assert.match(fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'), /Apache License\s+Version 2\.0, January 2004/);
  });
});

describe('README', () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

  it('starts with exactly the two set-up commands', () => {
    assert.match(readme, /^# bitmap32\n\n```sh\nnpm start\nnpm test\n```\n/);
    assert.match(readme, /^# bitmap32\n\n```sh\nnpm start\nnpm test\n```\n\nThese two are for a clone of this repository/);
  });

  it('keeps one benchmark block, inside its Performance section', () => {
    const start = '<!-- bench:results:start -->';
    const end = '<!-- bench:results:end -->';
    assert.equal(readme.split(start).length, 2);
    assert.equal(readme.split(end).length, 2);
    const performance = readme.indexOf('\n## Performance\n');
    const next = readme.indexOf('\n## ', performance + 1);
    assert.ok(performance !== -1 && performance < readme.indexOf(start));
    assert.ok(readme.indexOf(start) < readme.indexOf(end) && readme.indexOf(end) < next);
  });

  it('links only to files that exist', () => {
    for (const [, target] of readme.matchAll(/\]\((?!https?:|#)([^)]+)\)/g)) {
      assert.ok(fs.existsSync(path.join(root, target)), target);
    }
  });
});

describe('util.inspect', () => {
  const cases = [
    ['an empty bitmap', () => new RoaringBitmap32(), 'RoaringBitmap32(0) {}'],
    ['a few values', () => new RoaringBitmap32([3, 1, 2]), 'RoaringBitmap32(3) { 1, 2, 3 }'],
    ['the extremes', () => new RoaringBitmap32([0, 4294967295]), 'RoaringBitmap32(2) { 0, 4294967295 }'],
    [
      'a large bitmap, cut after the first values',
      () => RoaringBitmap32.fromRange(0, 1000000),
      'RoaringBitmap32(1000000) { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, ... 999980 more }',
    ],
    [
      'large values, cut by length',
      () => RoaringBitmap32.fromRange(4000000000, 4000000100),
      'RoaringBitmap32(100) { 4000000000, 4000000001, 4000000002, 4000000003, 4000000004, 4000000005, ... 94 more }',
    ],
  ];
  for (const [title, make, expected] of cases) {
    it(`shows class, size and first values: ${title}`, () => {
      assert.equal(util.inspect(make()), expected);
    });
  }

  it('names a subclass and honours maxArrayLength and depth', () => {
    class Tagged extends RoaringBitmap32 {}
    assert.equal(util.inspect(new Tagged([5, 6])), 'Tagged(2) { 5, 6 }');
    assert.equal(util.inspect(new RoaringBitmap32([1, 2, 3]), { maxArrayLength: 1 }), 'RoaringBitmap32(3) { 1, ... 2 more }');
    assert.equal(util.inspect(new RoaringBitmap32([1, 2, 3]), { maxArrayLength: 0 }), 'RoaringBitmap32(3) { ... 3 more }');
    assert.equal(util.inspect({ bitmap: new RoaringBitmap32([1]) }, { depth: 0 }), '{ bitmap: [RoaringBitmap32(1)] }');
    assert.equal(util.inspect(new RoaringBitmap32([7]), { colors: true }), 'RoaringBitmap32(1) { \x1b[33m7\x1b[39m }');
    assert.equal(util.inspect({ bitmap: new RoaringBitmap32([1]) }), '{ bitmap: RoaringBitmap32(1) { 1 } }');
  });

  it('is a hidden method of the prototype and leaves the bitmap and its walks alone', () => {
    const key = Symbol.for('nodejs.util.inspect.custom');
    const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, key);
    assert.equal(typeof descriptor.value, 'function');
    assert.equal(descriptor.enumerable, false);
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    assert.deepEqual(Object.keys(bitmap).sort(), ['isEmpty', 'size']);
    const iterator = new bitmap32.RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
    util.inspect(bitmap);
    assert.equal(iterator.fill(), 1); // inspecting did not count as a change
    assert.equal(util.inspect(Object.create(RoaringBitmap32.prototype)), 'RoaringBitmap32 {}');
  });

  it('never throws for receivers that only look like a bitmap', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const revocable = Proxy.revocable(bitmap, {});
    revocable.revoke();
    const cases = [
      ['a Proxy of a bitmap', new Proxy(bitmap, {}), 'RoaringBitmap32(3) {}'],
      ['an object inheriting from a bitmap', Object.create(bitmap), 'RoaringBitmap32(3) {}'],
      ['a Proxy whose traps throw', new Proxy(bitmap, { get() { throw new Error('trap'); } }), 'RoaringBitmap32 {}'],
      ['a revoked Proxy', revocable.proxy, '<Revoked Proxy>'],
      ['an object whose size getter throws', Object.create(bitmap, { size: { get() { throw new Error('size'); } } }), 'RoaringBitmap32 {}'],
    ];
    for (const [name, value, expected] of cases) {
      assert.equal(util.inspect(value), expected, name);
      assert.doesNotThrow(() => util.inspect({ value }, { depth: 0 }), name);
    }
    assert.equal(util.inspect(bitmap), 'RoaringBitmap32(3) { 1, 2, 3 }');
  });
});
