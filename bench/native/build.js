'use strict';
// Builds the C++ floor program (bench/native/floor.cpp) with g++ -O2 into build/bench/, together with the addon's
// V8-free core (src/cpp/core: the codec, the validation and the engine over CRoaring), so that the floor holds and
// decodes bitmaps exactly as the addon does. CRoaring is the one tools/croaring.js finds, as for the addon.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const croaring = require('../../tools/croaring.js');

const root = path.join(__dirname, '..', '..');
const outDir = path.join(root, 'build', 'bench');
const source = path.join(__dirname, 'floor.cpp');
const core = path.join(root, 'src', 'cpp', 'core');

/** The core's sources, and every file the build depends on (headers included) for the up-to-date check. */
function coreFiles() {
  const files = [];
  for (const dir of [core, path.join(core, 'engine')]) {
    for (const name of fs.readdirSync(dir)) files.push(path.join(dir, name));
  }
  return files.filter((f) => /\.(cpp|h)$/.test(f)).sort();
}

function newer(target, sources) {
  if (!fs.existsSync(target)) return false;
  const t = fs.statSync(target).mtimeMs;
  return sources.every((s) => fs.statSync(s).mtimeMs <= t);
}

function buildFloor() {
  fs.mkdirSync(outDir, { recursive: true });
  const binary = path.join(outDir, 'floor');
  const found = croaring.locate();
  if (!found) throw new Error('bench: CRoaring was not found');
  const files = coreFiles();
  const sources = [source, ...files.filter((f) => f.endsWith('.cpp'))];
  const args = ['-O2', '-std=c++17', '-o', binary, ...croaring.compileFlags(found), `-I${core}`, ...sources,
    ...croaring.linkFlags(found)];
  const stamp = path.join(outDir, 'floor.command');
  const stampText = args.join('\n');
  if (newer(binary, [source, ...files]) && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === stampText) {
    return { binary, codec: true };
  }
  const result = spawnSync('g++', args, { stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`bench: building the C++ floor program failed (g++ ${args.join(' ')})`);
  fs.writeFileSync(stamp, stampText);
  return { binary, codec: true };
}

module.exports = { buildFloor };

if (require.main === module) console.log(buildFloor());
