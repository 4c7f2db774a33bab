#!/usr/bin/env node
'use strict';
// Runs the suites that reach the kernels (bitset kernels, extraction and walks, validation and serialization,
// navigation, the differential test) once more at every kernel level this CPU runs below the one the main run used,
// with BITMAP32_KERNELS set, so that every level's code is tested on every run and not only the best one. When
// BITMAP32_KERNELS is already set the main run was the level asked for, and nothing more is run.
//
//   node tools/test-levels.js            (the last step of npm test)

const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');

/** The test files that reach kernel code. */
const SUITES = [
  'bitset-kernels', 'kernel-levels', 'iterator', 'walks', 'result-arrays', 'serialization', 'byte-buffers',
  'bitmap64-serialization', 'navigation', 'ranges', 'queries', 'bulk', 'combinators', 'comparisons', 'kind-rule',
  'differential', 'compact-form',
];

function main() {
  if (process.env.BITMAP32_KERNELS) {
    process.stdout.write(`test-levels: BITMAP32_KERNELS=${process.env.BITMAP32_KERNELS} was tested by the main run\n`);
    return;
  }
  const { _kernels: report } = require(root);
  const levels = report.available.filter((level) => level !== report.level);
  const files = SUITES.map((name) => path.join('test', `${name}.test.js`));
  for (const level of levels) {
    const started = Date.now();
    const result = spawnSync(process.execPath, ['--test', ...files], {
      cwd: root,
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, BITMAP32_KERNELS: level },
      encoding: 'utf8',
      maxBuffer: 256 * 1024 * 1024,
    });
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    if (result.status !== 0) {
      process.stdout.write(result.stdout);
      process.stderr.write(`test-levels: the kernel suites fail at BITMAP32_KERNELS=${level}\n`);
      process.exit(1);
    }
    const passed = (result.stdout.match(/^# pass (\d+)/m) || [])[1] || '?';
    process.stdout.write(`test-levels: BITMAP32_KERNELS=${level}: ${passed} tests pass (${seconds} s)\n`);
  }
}

main();
