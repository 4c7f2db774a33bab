'use strict';
// Finds the CRoaring the addon is built against, in this order: the prefix named by BITMAP32_CROARING_PREFIX (its
// include/ and lib/), then `pkg-config roaring`, then the system folders. Everything that compiles against the
// library (binding.gyp, the fuzz target, the benchmark's C++ floor) takes its flags from here, so that all of them
// build against the same headers and load the same library: a library outside the system folders is linked with a
// run-time path to its folder.
//
//   node tools/croaring.js --cflags | --libs | --describe

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const systemIncludeDirs = ['/usr/include', '/usr/local/include'];
const systemLibDirs = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib', '/usr/local/lib', '/usr/lib64'];

// The versions the engine (src/cpp/core/engine/version.h) is written for.
const SUPPORTED_TEXT = '0.2.66, 1.0.0 to 5.1.0';
const versionNumber = ({ major, minor, revision }) => major * 1000000 + minor * 1000 + revision;
function isSupported(version) {
  const n = versionNumber(version);
  return n === versionNumber({ major: 0, minor: 2, revision: 66 }) ||
    (n >= versionNumber({ major: 1, minor: 0, revision: 0 }) && n <= versionNumber({ major: 5, minor: 1, revision: 0 }));
}

class CRoaringError extends Error {}

function firstExisting(candidates) {
  return candidates.find((file) => fs.existsSync(file));
}

/** The version constants of roaring_version.h under includeDir. */
function readVersion(includeDir) {
  const file = path.join(includeDir, 'roaring', 'roaring_version.h');
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    throw new CRoaringError(`${file} is missing; CRoaring's headers are incomplete`);
  }
  const field = (name) => {
    const match = text.match(new RegExp(`ROARING_VERSION_${name}\\s*=\\s*(\\d+)`));
    if (!match) throw new CRoaringError(`${file} does not state ROARING_VERSION_${name}`);
    return Number(match[1]);
  };
  const version = { major: field('MAJOR'), minor: field('MINOR'), revision: field('REVISION') };
  version.text = `${version.major}.${version.minor}.${version.revision}`;
  return version;
}

function hasLibrary(dir) {
  return fs.existsSync(path.join(dir, 'libroaring.so'));
}

function fromPrefix(prefix) {
  const includeDir = path.resolve(prefix, 'include');
  if (!fs.existsSync(path.join(includeDir, 'roaring', 'roaring.h'))) {
    throw new CRoaringError(`BITMAP32_CROARING_PREFIX=${prefix} has no include/roaring/roaring.h`);
  }
  const libDir = firstExisting(['lib', 'lib64', 'lib/x86_64-linux-gnu', 'lib/aarch64-linux-gnu']
    .map((dir) => path.resolve(prefix, dir)).filter(hasLibrary));
  if (!libDir) throw new CRoaringError(`BITMAP32_CROARING_PREFIX=${prefix} has no lib/libroaring.so`);
  return { source: `BITMAP32_CROARING_PREFIX=${prefix}`, includeDir, libDir };
}

function fromPkgConfig() {
  const ask = (variable) => {
    const result = spawnSync('pkg-config', [`--variable=${variable}`, 'roaring'], { encoding: 'utf8' });
    return result.status === 0 ? result.stdout.trim() : '';
  };
  const includeDir = ask('includedir');
  const libDir = ask('libdir');
  if (!includeDir || !libDir || !fs.existsSync(path.join(includeDir, 'roaring', 'roaring.h')) || !hasLibrary(libDir)) {
    return undefined;
  }
  return { source: 'pkg-config roaring', includeDir, libDir };
}

function fromSystem() {
  const includeDir = systemIncludeDirs.find((dir) => fs.existsSync(path.join(dir, 'roaring', 'roaring.h')));
  const libDir = systemLibDirs.find(hasLibrary);
  return includeDir && libDir ? { source: 'the system folders', includeDir, libDir } : undefined;
}

/**
 * The CRoaring to build against, with its version; undefined when none is installed. Throws CRoaringError (one
 * line) when the prefix named by the environment is unusable or the version found is not supported.
 */
function locate(env = process.env) {
  const prefix = env.BITMAP32_CROARING_PREFIX;
  const found = prefix ? fromPrefix(prefix) : fromPkgConfig() || fromSystem();
  if (!found) return undefined;
  found.version = readVersion(found.includeDir);
  found.system = systemIncludeDirs.includes(found.includeDir) && systemLibDirs.includes(found.libDir);
  if (!isSupported(found.version)) {
    throw new CRoaringError(`CRoaring ${found.version.text} found (${found.source}, ${found.includeDir}) is not ` +
      `supported; supported versions: ${SUPPORTED_TEXT}`);
  }
  return found;
}

/** Compiler flags: the include folder (unless it is a system one) and the version the engine compiles for. */
function compileFlags(found) {
  const flags = found.system ? [] : [`-I${found.includeDir}`];
  flags.push(`-DBITMAP32_CROARING_VERSION=${versionNumber(found.version)}`);
  return flags;
}

/** Linker flags: -lroaring, from a non-system folder with a run-time path so that this very library is loaded. */
function linkFlags(found) {
  return found.system ? ['-lroaring'] : [`-L${found.libDir}`, `-Wl,-rpath,${found.libDir}`, '-lroaring'];
}

/** locate() for command-line tools: prints the one-line reason and exits when there is no usable CRoaring. */
function locateOrExit() {
  try {
    const found = locate();
    if (found) return found;
    process.stderr.write('bitmap32: CRoaring was not found (install libroaring-dev or set BITMAP32_CROARING_PREFIX)\n');
  } catch (error) {
    if (!(error instanceof CRoaringError)) throw error;
    process.stderr.write(`bitmap32: ${error.message}\n`);
  }
  process.exit(1);
}

module.exports = { locate, locateOrExit, compileFlags, linkFlags, CRoaringError, SUPPORTED_TEXT };

if (require.main === module) {
  const found = locateOrExit();
  const [what] = process.argv.slice(2);
  if (what === '--cflags') process.stdout.write(compileFlags(found).join(' ') + '\n');
  else if (what === '--libs') process.stdout.write(linkFlags(found).join(' ') + '\n');
  else process.stdout.write(`CRoaring ${found.version.text} from ${found.source}: ${found.includeDir}, ${found.libDir}\n`);
}
