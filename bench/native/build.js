'use strict';
// Builds the C++ floor program (bench/native/floor.cpp) with g++ -O2 against the system's CRoaring, into
// build/bench/. When the addon's V8-free codec is present (src/cpp/bitmap_codec.cpp with portable_validation.cpp), it
// is compiled in too, so that the floor decodes exactly as the addon does: validation, then the library's decoder.
// The addon's bitset kernels are compiled in the same way, exported (-rdynamic) so that, with CRoaring 0.2.x, the
// library's bitset-container routines bind to the addon's definitions exactly as they do in the addon.
// buildKernelBench() builds bench/native/kernels.cpp, the kernels against the library's routines (node
// bench/native/build.js kernels builds and runs it).

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const outDir = path.join(root, 'build', 'bench');
const source = path.join(__dirname, 'floor.cpp');

/** The addon's V8-free codec sources (both byte forms, with the portable-image validation), when present. */
function codecSources() {
  const dir = path.join(root, 'src', 'cpp');
  const files = ['bitmap_codec.cpp', 'portable_validation.cpp'].map((f) => path.join(dir, f));
  return files.every((f) => fs.existsSync(f)) ? files : undefined;
}

/** The addon's bitset kernels and its definitions of the library's bitset routines, when present. */
function kernelSources() {
  const dir = path.join(root, 'src', 'cpp', 'core', 'engine');
  const files = ['bitset_kernels.cpp', 'bitset_kernels_avx.cpp', 'bitset_overrides.cpp'].map((f) => path.join(dir, f));
  return files.every((f) => fs.existsSync(f)) ? files : [];
}

function newer(target, sources) {
  if (!fs.existsSync(target)) return false;
  const t = fs.statSync(target).mtimeMs;
  return sources.every((s) => fs.statSync(s).mtimeMs <= t);
}

function buildFloor() {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, 'floor');
  const codec = codecSources();
  const kernels = kernelSources();
  const sources = [source, ...(codec || []), ...kernels];
  const stamp = path.join(outDir, 'floor.sources');
  const stampText = sources.join('\n');
  if (newer(binary, sources) && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === stampText) {
    return { binary, codec: Boolean(codec) };
  }
  const args = ['-O2', '-std=c++17', '-o', binary, source];
  if (codec) args.push('-DBITMAP32_BENCH_CODEC', `-I${path.join(root, 'src', 'cpp')}`, ...codec);
  if (kernels.length > 0) args.push('-rdynamic', ...kernels);
  args.push('-lroaring');
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the C++ floor program failed (g++ ${args.join(' ')})`);
  fs.writeFileSync(stamp, stampText);
  return { binary, codec: Boolean(codec) };
}

/** The kernel micro-benchmark, with the addon's definitions under prefixed names so the library keeps its own. */
function buildKernelBench() {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, 'kernels');
  const [kernels, kernelsAvx, overrides] = kernelSources();
  const args = ['-O2', '-std=c++17', '-o', binary, path.join(__dirname, 'kernels.cpp'), kernels, kernelsAvx,
    '-DBITMAP32_RENAME_OVERRIDES', overrides, '-lroaring'];
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the kernel benchmark failed (g++ ${args.join(' ')})`);
  return binary;
}

module.exports = { buildFloor, buildKernelBench };

if (require.main === module) {
  if (process.argv[2] === 'kernels') spawnSync(buildKernelBench(), [], { stdio: 'inherit' });
  else console.log(buildFloor());
}
