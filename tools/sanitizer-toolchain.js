'use strict';
// Finds (and, running as root on Debian, installs) what the sanitizer builds need: clang with its libFuzzer and
// sanitizer runtimes for the fuzz target, gcc's AddressSanitizer runtime for the sanitized addon, and libroaring.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const croaring = require('./croaring.js');

function fail(line) {
  process.stderr.write(`bitmap32: ${line}\n`);
  process.exit(1);
}

function onPath(command) {
  return (process.env.PATH || '').split(path.delimiter).some((dir) => {
    try {
      fs.accessSync(path.join(dir, command), fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
}

/** Output of a compiler query such as `clang++ -print-resource-dir`, or '' when it cannot be run. */
function ask(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.trim() : '';
}

function hasRoaring() {
  // An unusable CRoaring (a bad prefix, an unknown version) is reported by the build itself, in one line.
  try {
    return Boolean(croaring.locate());
  } catch {
    return true;
  }
}

function clangRuntimeDir() {
  if (!onPath('clang++')) return '';
  const resourceDir = ask('clang++', ['-print-resource-dir']);
  return resourceDir ? path.join(resourceDir, 'lib', 'linux') : '';
}

function hasClangRuntimes() {
  const dir = clangRuntimeDir();
  return Boolean(dir) && fs.existsSync(path.join(dir, 'libclang_rt.fuzzer-x86_64.a')) &&
    fs.existsSync(path.join(dir, 'libclang_rt.asan-x86_64.a'));
}

/** gcc's shared AddressSanitizer runtime, which a node process must preload to host a sanitized addon. */
function gccAsanRuntime() {
  if (!onPath('g++')) return '';
  const file = ask('g++', ['-print-file-name=libasan.so']);
  // gcc answers with the bare name when it does not have the file.
  return file && path.isAbsolute(file) && fs.existsSync(file) ? fs.realpathSync(file) : '';
}

const requirements = {
  clang: [
    ['clang', () => onPath('clang++')],
    ['libclang-rt-dev', hasClangRuntimes],
  ],
  gcc: [
    ['g++', () => onPath('g++')],
    ['make', () => onPath('make')],
    ['python3', () => onPath('python3')],
  ],
  roaring: [['libroaring-dev', hasRoaring]],
};

/** Makes sure the named groups of requirements ('clang', 'gcc', 'roaring') are met. */
function ensure(groups) {
  const checks = groups.flatMap((group) => requirements[group]);
  const missing = () => [...new Set(checks.filter(([, present]) => !present()).map(([pkg]) => pkg))];
  const needed = missing();
  if (needed.length === 0) return;
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  if (!isRoot || !onPath('apt-get')) {
    fail(`missing system packages; install them first: sudo apt-get install ${needed.join(' ')}`);
  }
  process.stderr.write(`bitmap32: installing ${needed.join(' ')} with apt-get\n`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  const run = (args) => spawnSync('apt-get', args, { stdio: 'inherit', env }).status === 0;
  if (!run(['update', '-qq'])) fail('apt-get update failed');
  if (!run(['install', '-y', '-qq', '--no-install-recommends', ...needed])) fail(`apt-get could not install ${needed.join(' ')}`);
  const still = missing();
  if (still.length > 0) fail(`still missing after apt-get: ${still.join(' ')}`);
}

module.exports = { ensure, fail, gccAsanRuntime };
