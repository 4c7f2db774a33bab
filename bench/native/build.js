'use strict';
// Builds the C++ floor program (bench/native/floor.cpp) with g++ -O3 (as the addon is built) into build/bench/, together with the addon's
// V8-free core (src/cpp/core: the codec, the validation and the engine over CRoaring), so that the floor holds and
// decodes bitmaps exactly as the addon does. CRoaring is the one tools/croaring.js finds, as for the addon.
// The addon's bitset kernels are part of the core, exported (-rdynamic) so that, with CRoaring 0.2.x, the library's
// bitset-container routines bind to the addon's definitions exactly as they do in the addon.
// buildKernelBench() builds bench/native/kernels.cpp, the kernels against the library's routines (node
// bench/native/build.js kernels builds and runs it); buildFrozenFormBench() builds bench/native/frozen-form.cpp (node
// bench/native/build.js frozen-form); buildOpsLoop() builds bench/native/ops-loop.cpp for bench/instructions.js.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const croaring = require('../../tools/croaring.js');
const { filesUnder } = require('../../tools/list-sources.js');

const root = path.join(__dirname, '..', '..');
const outDir = path.join(root, 'build', 'bench');
const core = path.join(root, 'src', 'cpp', 'core');

/** The core's sources, and every file the build depends on (headers included) for the up-to-date check. */
function coreFiles() {
  return filesUnder(core, /\.(cpp|h)$/);
}

/** The addon's bitset kernels of every level, the table of levels, and its definitions of the library's bitset routines. */
function kernelSources() {
  const kernels = path.join(core, 'engine', 'kernels');
  return [...filesUnder(kernels, /^(bitset|levels)\.cpp$/), path.join(core, 'engine', 'bitset_overrides.cpp')];
}

function newer(target, sources) {
  if (!fs.existsSync(target)) return false;
  const t = fs.statSync(target).mtimeMs;
  return sources.every((s) => fs.statSync(s).mtimeMs <= t);
}

/**
 * Builds bench/native/<name>.cpp with the addon's V8-free core into build/bench/<name>, at -O3 as the addon is built;
 * skipped while the binary is newer than every source and was built by the same command.
 */
function buildWithCore(name) {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, name);
  const main = path.join(__dirname, `${name}.cpp`);
  const found = croaring.locate();
  if (!found) throw new Error('bench: CRoaring was not found');
  const files = coreFiles();
  const sources = [main, ...files.filter((f) => f.endsWith('.cpp'))];
  const args = ['-O3', '-std=c++20', '-rdynamic', '-o', binary, ...croaring.compileFlags(found), `-I${core}`, ...sources,
    ...croaring.linkFlags(found)];
  const stamp = path.join(outDir, `${name}.command`);
  const stampText = args.join('\n');
  if (newer(binary, [main, ...files]) && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === stampText) {
    return binary;
  }
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building ${name} failed (g++ ${args.join(' ')})`);
  fs.writeFileSync(stamp, stampText);
  return binary;
}

function buildFloor() {
  return { binary: buildWithCore('floor'), codec: true };
}

/** The loop of library calls that bench/instructions.js counts under callgrind (bench/native/ops-loop.cpp). */
function buildOpsLoop() {
  return buildWithCore('ops-loop');
}

/** The kernel micro-benchmark, with the addon's definitions under prefixed names so the library keeps its own. */
function buildKernelBench() {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, 'kernels');
  const sources = kernelSources();
  const found = croaring.locate();
  if (!found) throw new Error('bench: CRoaring was not found');
  // -O3, as the addon is built.
  const args = ['-O3', '-std=c++20', '-o', binary, ...croaring.compileFlags(found), path.join(__dirname, 'kernels.cpp'),
    '-DBITMAP32_RENAME_OVERRIDES', ...sources, ...croaring.linkFlags(found)];
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the kernel benchmark failed (g++ ${args.join(' ')})`);
  return binary;
}

/** CRoaring's frozen form against the module's view of the portable form (bench/native/frozen-form.cpp). */
function buildFrozenFormBench() {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, 'frozen-form');
  const found = croaring.locate();
  if (!found) throw new Error('bench: CRoaring was not found');
  const sources = coreFiles().filter((f) => f.endsWith('.cpp'));
  const args = ['-O3', '-std=c++17', '-rdynamic', '-o', binary, ...croaring.compileFlags(found), `-I${core}`,
    path.join(__dirname, 'frozen-form.cpp'), ...sources, ...croaring.linkFlags(found)];
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the frozen-form benchmark failed (g++ ${args.join(' ')})`);
  return binary;
}

module.exports = { buildFloor, buildOpsLoop, buildKernelBench, buildFrozenFormBench };

if (require.main === module) {
  if (process.argv[2] === 'kernels') spawnSync(buildKernelBench(), [], { stdio: 'inherit' });
  else if (process.argv[2] === 'frozen-form') spawnSync(buildFrozenFormBench(), [], { stdio: 'inherit' });
  else console.log(buildFloor());
}
