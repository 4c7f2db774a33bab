'use strict';
// The published tarball: it holds only what users need, and it installs into a fresh project offline, building the
// addon from source, and works there from CommonJS, from ES modules and from TypeScript.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';

let scratch;
let tarball;
let packedFiles;

function run(command, args, options) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, ...options });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

// npm settings of the test, kept away from the user's cache and configuration.
function npmEnv() {
  return {
    ...process.env,
    npm_config_cache: path.join(scratch, 'npm-cache'),
    npm_config_userconfig: path.join(scratch, 'npmrc'),
    npm_config_update_notifier: 'false',
    npm_config_fund: 'false',
    npm_config_audit: 'false',
  };
}

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-pack-'));
  const packs = JSON.parse(run(npm, ['pack', '--json', '--pack-destination', scratch], { cwd: root, env: npmEnv() }));
  tarball = path.join(scratch, packs[0].filename);
  packedFiles = packs[0].files.map((file) => file.path).sort();
});

after(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
});

function filesUnder(dir) {
  const found = [];
  (function walk(rel) {
    for (const entry of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
      const child = `${rel}/${entry.name}`;
      if (entry.isDirectory()) walk(child);
      else found.push(child);
    }
  })(dir);
  return found;
}

describe('npm pack', () => {
  it('holds the addon sources, the build script, the JavaScript layer, declarations, README, examples, chart and licence only', () => {
    const expected = [
      'LICENSE',
      'README.md',
      'algebra-async.js',
      'binding.gyp',
      'bitmap64.js',
      'index.d.mts',
      'index.d.ts',
      'index.js',
      'index.mjs',
      'native.js',
      'package.json',
      'set-methods.js',
      'walks.js',
      'frozen-files.js',
      'tools/build.js',
      'tools/croaring.js',
      'tools/list-sources.js',
      ...filesUnder('src/cpp'),
      // The README links to the examples and shows the benchmark chart, so they travel with it.
      ...filesUnder('examples'),
      'bench/results.svg',
    ].sort();
    assert.deepEqual(packedFiles, expected);
    assert.ok(packedFiles.some((file) => file.endsWith('.cpp')));
  });

  it('every file the JavaScript entries require is packed', () => {
    for (const entry of ['index.js', 'native.js', 'index.mjs']) {
      const source = fs.readFileSync(path.join(root, entry), 'utf8');
      for (const [, target] of source.matchAll(/require\('(\.\/[^']+)'\)|from '(\.\/[^']+)'/g)) {
        if (target) assert.ok(packedFiles.includes(path.posix.normalize(target)), `${entry} needs ${target}`);
      }
    }
  });
});

describe('installed from the tarball into a fresh project', { timeout: 15 * 60 * 1000 }, () => {
  let app;
  before(() => {
    app = path.join(scratch, 'app');
    fs.mkdirSync(app);
    fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', version: '1.0.0', private: true }));
    // Offline: nothing is fetched; the package's install script builds the addon with the node-gyp inside npm.
    run(npm, ['install', '--offline', '--no-audit', '--no-fund', tarball], { cwd: app, env: npmEnv() });
  });

  it('built the addon inside the installed package', () => {
    const installed = path.join(app, 'node_modules', 'bitmap32');
    assert.ok(fs.existsSync(path.join(installed, 'build', 'Release', 'bitmap32.node')));
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(app, 'package.json'), 'utf8')).dependencies.bitmap32.startsWith('file:'), true);
  });

  it('works from CommonJS', () => {
    const script = [
      "const bitmap32 = require('bitmap32');",
      'const { RoaringBitmap32 } = bitmap32;',
      'const bitmap = new RoaringBitmap32([3, 1, 2]).add(4294967295);',
      'const copy = RoaringBitmap32.deserialize(bitmap.serialize(true), true);',
      "if (!require.resolve('bitmap32').includes('node_modules')) throw new Error('not the installed copy');",
      'RoaringBitmap32.deserializeParallelAsync([bitmap.serialize()]).then(([decoded]) => {',
      '  console.log(JSON.stringify([[...bitmap], copy.isEqual(bitmap), decoded.size, Object.keys(bitmap32), bitmap32.default === bitmap32]));',
      '});',
    ].join('\n');
    const output = run(process.execPath, ['-e', script], { cwd: app });
    assert.deepEqual(JSON.parse(output), [
      [1, 2, 3, 4294967295],
      true,
      4,
      ['SSE42', 'AVX2', 'instructionSet', 'CRoaringVersion', 'RoaringBitmap32'],
      true,
    ]);
  });

  it('works from an ES module, with the same objects as require', () => {
    fs.writeFileSync(
      path.join(app, 'main.mjs'),
      [
        "import bitmap32, { RoaringBitmap32, CRoaringVersion } from 'bitmap32';",
        "import { createRequire } from 'node:module';",
        "const cjs = createRequire(import.meta.url)('bitmap32');",
        'const union = RoaringBitmap32.orMany(new RoaringBitmap32([1, 2]), new cjs.RoaringBitmap32([2, 3]));',
        'const decoded = await RoaringBitmap32.deserializeAsync(union.serialize(true), true);',
        'console.log(JSON.stringify([bitmap32 === cjs, RoaringBitmap32 === cjs.RoaringBitmap32, CRoaringVersion, decoded.toArray()]));',
      ].join('\n'),
    );
    const output = run(process.execPath, ['main.mjs'], { cwd: app });
    assert.deepEqual(JSON.parse(output), [true, true, require('..').CRoaringVersion, [1, 2, 3]]);
  });

  const tscMissing = !fs.existsSync(path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'));
  it('type-checks from TypeScript with the packed declarations', { skip: tscMissing && 'devDependencies not installed (npm test installs them)' }, () => {
    fs.writeFileSync(
      path.join(app, 'main.ts'),
      [
        "import { RoaringBitmap32 } from 'bitmap32';",
        'const bitmap: RoaringBitmap32 = new RoaringBitmap32([1, 2, 3]);',
        'const size: number = bitmap.size;',
        '// @ts-expect-error values are numbers',
        "bitmap.add('4');",
        'export { size };',
      ].join('\n'),
    );
    const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
    run(
      process.execPath,
      [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--typeRoots', path.join(root, 'node_modules', '@types'), '--types', 'node', 'main.ts'],
      { cwd: app },
    );
  });
});
