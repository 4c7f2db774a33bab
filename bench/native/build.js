'use strict';
// Builds the C++ floor program (bench/native/floor.cpp) with g++ -O2 against the system's CRoaring, into
// build/bench/. When the addon's V8-free code is present (the codec with the portable-image validation, and the
// engine's bulk, extraction and lookup routines), it is compiled in too, so that the floor decodes, builds, looks up
// and extracts exactly as the addon does.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const outDir = path.join(root, 'build', 'bench');
const source = path.join(__dirname, 'floor.cpp');

/** The addon's V8-free codec sources (both byte forms, with the portable-image validation), when present. */
function codecSources() {
  const dir = path.join(root, 'src', 'cpp');
  const files = ['bitmap_codec.cpp', 'portable_validation.cpp', 'core/engine/bulk_values.cpp', 'core/engine/extract.cpp']
    .map((f) => path.join(dir, f));
  return files.every((f) => fs.existsSync(f)) ? files : undefined;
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
  const sources = [source, ...(codec || [])];
  const stamp = path.join(outDir, 'floor.sources');
  const stampText = sources.join('\n');
  if (newer(binary, sources) && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === stampText) {
    return { binary, codec: Boolean(codec) };
  }
  const args = ['-O2', '-std=c++17', '-o', binary, source];
  if (codec) args.push('-DBITMAP32_BENCH_CODEC', `-I${path.join(root, 'src', 'cpp')}`, ...codec);
  args.push('-lroaring');
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the C++ floor program failed (g++ ${args.join(' ')})`);
  fs.writeFileSync(stamp, stampText);
  return { binary, codec: Boolean(codec) };
}

module.exports = { buildFloor };

if (require.main === module) console.log(buildFloor());
