#!/usr/bin/env node
'use strict';
// Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and fuzzes each for the given
// time, one after the other: the addon's decoders (32-bit forms and the portable 64-bit form), with a seed corpus
// written by the module's own serializers, the engine's bulk routines against the library's (fastpaths_fuzzer.cpp),
// the navigation queries against the library routines that give the same answers (navigation_fuzzer.cpp), frozen
// views against the decoder over the decoder's corpus (frozen_fuzzer.cpp) and 64-bit views against the 64-bit decoder
// over images made of it (frozen64_fuzzer.cpp), the 64-bit
// buckets (inline small buckets and all) against a reference of library bitmaps (bitmap64_fuzzer.cpp), the set
// algebra cut by key range into slices and joined against the same operation in one call (split_fuzzer.cpp), then the
// bitset kernels and the library routines the addon defines again against the library's originals
// (kernels_fuzzer.cpp). With `kernels` first, only the last.
//
//   node fuzz/run.js [kernels] [seconds=60] [more libFuzzer options]     (npm run fuzz -- 1800,
//                                                                         npm run fuzz:kernels -- 1800)
//
// The corpora grow in build-sanitize/fuzz/corpus, fastpaths-corpus, navigation-corpus, frozen-corpus, frozen64-corpus,
// bitmap64-corpus, split-corpus and kernels-corpus beside it across runs; each target also reads long seeds written
// afresh beside them (*-seeds).
// The targets check every kernel level up to the process's own, which BITMAP32_KERNELS lowers. Inputs that crash
// are written to build-sanitize/fuzz/crashes/. Exits non-zero when a target crashed or could not be built.

const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const toolchain = require('../tools/sanitizer-toolchain.js');
const croaring = require('../tools/croaring.js');
const { filesUnder } = require('../tools/list-sources.js');

const root = path.join(__dirname, '..');
const kernelsOnly = process.argv[2] === 'kernels';
const out = path.join(root, 'build-sanitize', 'fuzz');
const core = path.join(root, 'src', 'cpp', 'core');

/** The V8-free sources the targets link: everything under src/cpp/core (codec, validation, engine, 64-bit core). */
function coreSources() {
  return filesUnder(core, /\.cpp$/);
}

function compile(args, what) {
  const result = spawnSync('clang++', args, { stdio: 'inherit' });
  if (result.status !== 0) toolchain.fail(`could not build ${what}`);
}

function build() {
  fs.mkdirSync(out, { recursive: true });
  const found = croaring.locateOrExit();
  const common = ['-std=c++20', '-g', '-O1', '-fno-exceptions', '-Wall', '-Wextra', ...croaring.compileFlags(found)];
  const libs = croaring.linkFlags(found);
  const sanitize = ['-fsanitize=fuzzer,address,undefined', '-fno-sanitize-recover=all', '-fno-omit-frame-pointer'];
  const objects = [];
  const object = (source, name, extra = []) => {
    const file = path.join(out, `${name}.o`);
    compile([...common, ...sanitize, ...extra, '-c', source, '-o', file], name);
    objects.push(file);
  };
  object(path.join(__dirname, 'deserialize_fuzzer.cpp'), 'deserialize_fuzzer');
  for (const source of coreSources()) object(source, path.relative(core, source).replace(/[/.]/g, '_'));
  const fuzzer = path.join(out, 'deserialize_fuzzer');
  compile([...sanitize, ...objects, ...libs, '-o', fuzzer], 'the fuzz target');

  // The core objects without the decoder target's own object.
  const coreObjects = objects.slice(1);
  const fastpathsObject = path.join(out, 'fastpaths_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'fastpaths_fuzzer.cpp'), '-o', fastpathsObject],
    'fastpaths_fuzzer');
  const fastpaths = path.join(out, 'fastpaths_fuzzer');
  compile([...sanitize, fastpathsObject, ...coreObjects, ...libs, '-o', fastpaths], 'the bulk routines fuzz target');

  const navigation = path.join(out, 'navigation_fuzzer');
  const navigationObject = path.join(out, 'navigation_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'navigation_fuzzer.cpp'), '-o', navigationObject],
    'navigation_fuzzer');
  compile([...sanitize, navigationObject, ...coreObjects, ...libs, '-o', navigation], 'the navigation fuzz target');

  const frozen = path.join(out, 'frozen_fuzzer');
  const frozenObject = path.join(out, 'frozen_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'frozen_fuzzer.cpp'), '-o', frozenObject], 'frozen_fuzzer');
  compile([...sanitize, frozenObject, ...coreObjects, ...libs, '-o', frozen], 'the frozen views fuzz target');

  const frozen64 = path.join(out, 'frozen64_fuzzer');
  const frozen64Object = path.join(out, 'frozen64_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'frozen64_fuzzer.cpp'), '-o', frozen64Object],
    'frozen64_fuzzer');
  compile([...sanitize, frozen64Object, ...coreObjects, ...libs, '-o', frozen64], 'the 64-bit frozen views fuzz target');

  const buckets64 = path.join(out, 'bitmap64_fuzzer');
  const buckets64Object = path.join(out, 'bitmap64_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'bitmap64_fuzzer.cpp'), '-o', buckets64Object],
    'bitmap64_fuzzer');
  compile([...sanitize, buckets64Object, ...coreObjects, ...libs, '-o', buckets64], 'the 64-bit buckets fuzz target');

  const split = path.join(out, 'split_fuzzer');
  const splitObject = path.join(out, 'split_fuzzer.o');
  compile([...common, ...sanitize, '-c', path.join(__dirname, 'split_fuzzer.cpp'), '-o', splitObject], 'split_fuzzer');
  compile([...sanitize, splitObject, ...coreObjects, ...libs, '-o', split], 'the key-range split fuzz target');

  const makeSeeds = path.join(out, 'make_seeds');
  compile([...common, path.join(__dirname, 'make_seeds.cpp'), ...coreSources(), ...libs, '-o', makeSeeds],
    'the seed writer');
  return { fuzzer, makeSeeds, fastpaths, navigation, buckets64, frozen, frozen64, split };
}

/**
 * The kernel target. Only its entry file is built with the comparison tracing that guides the fuzzer; the kernels
 * are built with coverage counters alone, the reference checks with the sanitizers alone, which keeps executions
 * fast. The addon's redefinitions of the library's routines get prefixed names, so that the library keeps its own.
 */
function buildKernels() {
  fs.mkdirSync(out, { recursive: true });
  const found = croaring.locateOrExit();
  const common = ['-std=c++20', '-g', '-O1', '-fno-exceptions', '-Wall', '-Wextra', ...croaring.compileFlags(found)];
  const checks = ['-fsanitize=address,undefined', '-fno-sanitize-recover=all', '-fno-omit-frame-pointer'];
  const covered = [...checks, '-fsanitize=fuzzer-no-link', '-fno-sanitize-coverage=trace-cmp'];
  const guided = ['-fsanitize=fuzzer,address,undefined', '-fno-sanitize-recover=all', '-fno-omit-frame-pointer'];
  const units = [
    [path.join(__dirname, 'kernels_fuzzer.cpp'), 'kernels_fuzzer', guided],
    [path.join(__dirname, 'kernels_fuzzer_checks.cpp'), 'kernels_fuzzer_checks', checks],
    ...filesUnder(path.join(core, 'engine', 'kernels'), /^(bitset|levels)\.cpp$/)
      .map((source) => [source, `kernels_${path.relative(path.join(core, 'engine', 'kernels'), source).replace(/[/.]/g, '_')}`, covered]),
    [path.join(core, 'engine', 'bitset_overrides.cpp'), 'bitset_overrides', [...covered, '-DBITMAP32_RENAME_OVERRIDES']],
  ];
  const objects = units.map(([source, name, flags]) => {
    const file = path.join(out, `${name}.o`);
    compile([...common, ...flags, '-c', source, '-o', file], name);
    return file;
  });
  const binary = path.join(out, 'kernels_fuzzer');
  compile([...guided, ...objects, ...croaring.linkFlags(found), '-o', binary], 'the kernel fuzz target');
  return { name: 'bitset kernels', binary, corpora: [path.join(out, 'kernels-corpus'), writeSeeds(path.join(out, 'kernels-seeds'), 20000)], maxLen: 20000 };
}

function countFiles(dir) {
  return fs.existsSync(dir) ? fs.readdirSync(dir).length : 0;
}

/** Inputs that crashed, leaked, ran out of memory or timed out; a slow unit (reported, not failed) is not one. */
function countFailures(dir) {
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((name) => !name.startsWith('slow-unit-')).length : 0;
}

function main() {
  const [secondsArg = '60', ...extra] = process.argv.slice(kernelsOnly ? 3 : 2);
  const seconds = Number(secondsArg);
  if (!Number.isInteger(seconds) || seconds <= 0) toolchain.fail(`fuzz time must be a whole number of seconds, not ${secondsArg}`);
  toolchain.ensure(['clang', 'roaring']);
  const crashes = path.join(out, 'crashes');
  const targets = kernelsOnly ? [] : buildWithSeeds(crashes);
  // The kernels stand in for the library's bitset routines only with CRoaring 0.2.x (bitset_overrides.cpp); later
  // versions run their own, so there is nothing to compare.
  const { version } = croaring.locateOrExit();
  if (version.major === 0) targets.push(buildKernels());
  else process.stdout.write(`fuzz: the bitset kernels target is skipped: CRoaring ${version.text} runs its own bitset routines\n`);
  fs.mkdirSync(crashes, { recursive: true });
  let failed = false;
  const next = (index) => {
    if (index === targets.length) process.exit(failed ? 1 : 0);
    runTarget(targets[index], seconds, crashes, extra, (ok) => {
      failed = failed || !ok;
      next(index + 1);
    });
  };
  next(0);
}

/**
 * Seeds for a target that reads its shapes from the input bytes: count inputs of lengths spread from 8 bytes to
 * maxLen (each length about 1.25 times the one before), their bytes from a fixed generator, so that from the first run
 * on the targets meet long inputs, which reach the many-container shapes and every vector tail, not only the
 * short ones the fuzzer's first mutations make.
 */
function writeSeeds(dir, maxLen) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  let state = 0x2545f491 ^ maxLen;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
  let index = 0;
  for (let length = 8; length <= maxLen; length = Math.ceil(length * 1.25)) {
    for (let copy = 0; copy < 2; copy++) {
      const bytes = Buffer.alloc(length);
      for (let i = 0; i < length; i++) bytes[i] = next() & 0xff;
      fs.writeFileSync(path.join(dir, `seed-${String(index++).padStart(3, '0')}`), bytes);
    }
  }
  return dir;
}

/**
 * Portable 64-bit images made of the decoder's seeds as bucket images: each alone under a high half, then each
 * beside the next one and an empty bucket, so that the 64-bit target starts from every image the 32-bit ones do.
 */
function wrapSeeds64(seeds, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const emptyBucket = Buffer.from([0x3a, 0x30, 0, 0, 0, 0, 0, 0]);
  const image = (buckets) => {
    const head = Buffer.alloc(8);
    head.writeBigUInt64LE(BigInt(buckets.length));
    return Buffer.concat([head, ...buckets.flatMap(([high, bytes]) => [Buffer.from(Uint32Array.of(high).buffer), bytes])]);
  };
  const names = fs.readdirSync(seeds).sort();
  names.forEach((name, i) => {
    const bytes = fs.readFileSync(path.join(seeds, name));
    const next = fs.readFileSync(path.join(seeds, names[(i + 1) % names.length]));
    fs.writeFileSync(path.join(dir, `alone-${name}`), image([[i, bytes]]));
    fs.writeFileSync(path.join(dir, `pair-${name}`), image([[1, bytes], [2, emptyBucket], [0xffffffff, next]]));
  });
  return dir;
}

/** The decoder and bulk-routine targets, with the decoder's seeds written afresh. */
function buildWithSeeds(crashes) {
  const { fuzzer, makeSeeds, fastpaths, navigation, buckets64, frozen, frozen64, split } = build();
  const seeds = path.join(out, 'seeds');
  fs.rmSync(seeds, { recursive: true, force: true });
  for (const dir of [seeds, crashes]) fs.mkdirSync(dir, { recursive: true });
  if (spawnSync(makeSeeds, [seeds], { stdio: 'inherit' }).status !== 0) toolchain.fail('could not write the seeds');
  return [
    { name: 'decoder', binary: fuzzer, corpora: [path.join(out, 'corpus'), seeds], maxLen: 20000 },
    { name: 'bulk routines', binary: fastpaths, corpora: [path.join(out, 'fastpaths-corpus'), writeSeeds(path.join(out, 'fastpaths-seeds'), 512)], maxLen: 512 },
    { name: 'navigation', binary: navigation, corpora: [path.join(out, 'navigation-corpus'), writeSeeds(path.join(out, 'navigation-seeds'), 512)], maxLen: 512 },
    // Views read the decoder's inputs: its seeds and the corpus it grew, beside a corpus of their own.
    { name: 'frozen views', binary: frozen, corpora: [path.join(out, 'frozen-corpus'), seeds, path.join(out, 'corpus')], maxLen: 20000 },
    { name: '64-bit frozen views', binary: frozen64, corpora: [path.join(out, 'frozen64-corpus'), wrapSeeds64(seeds, path.join(out, 'frozen64-seeds'))], maxLen: 20000 },
    { name: '64-bit buckets', binary: buckets64, corpora: [path.join(out, 'bitmap64-corpus'), writeSeeds(path.join(out, 'bitmap64-seeds'), 1024)], maxLen: 1024 },
    { name: 'key-range split', binary: split, corpora: [path.join(out, 'split-corpus'), writeSeeds(path.join(out, 'split-seeds'), 1024)], maxLen: 1024 },
  ];
}

/** Fuzzes one target for the given time; done(ok) reports whether it exited cleanly with no new crash inputs. */
function runTarget(target, seconds, crashes, extra, done) {
  for (const dir of target.corpora) fs.mkdirSync(dir, { recursive: true });
  const crashesBefore = countFailures(crashes);
  const args = [...target.corpora, `-max_total_time=${seconds}`, `-max_len=${target.maxLen}`, '-timeout=20',
    '-rss_limit_mb=4096', '-print_final_stats=1', `-artifact_prefix=${crashes}${path.sep}`, ...extra];
  const env = { ...process.env, ASAN_OPTIONS: 'abort_on_error=1:detect_leaks=1', UBSAN_OPTIONS: 'print_stacktrace=1' };
  const child = spawn(target.binary, args, { stdio: ['ignore', 'inherit', 'pipe'], env });
  let tail = '';
  child.stderr.on('data', (chunk) => {
    process.stderr.write(chunk);
    tail = (tail + chunk.toString('utf8')).slice(-20000);
  });
  child.on('close', (code, signal) => {
    const stat = (name) => (tail.match(new RegExp(`stat::${name}:\\s*(\\d+)`)) || [])[1] || '?';
    const newCrashes = countFailures(crashes) - crashesBefore;
    process.stdout.write(`\nfuzz summary (${target.name}): ${seconds} s, executions ${stat('number_of_executed_units')}, ` +
      `${stat('average_exec_per_sec')} per second, corpus ${countFiles(target.corpora[0])} inputs, ` +
      `new crash inputs ${newCrashes}, exit ${signal || code}\n`);
    done(code === 0 && newCrashes === 0);
  });
}

main();
