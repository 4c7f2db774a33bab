#!/usr/bin/env node
'use strict';
// Runs the whole JavaScript test suite against an AddressSanitizer + UndefinedBehaviorSanitizer build of the addon.
//
//   node tools/test-asan.js                 (npm run test:asan)
//   node tools/test-asan.js <test files>    only those files
//
// The sanitized addon is built in a copy of the package under build-sanitize/addon, so the release build in
// build/Release is never touched; the copy is refreshed file by file, so rebuilds stay incremental. node itself is
// not instrumented: gcc's ASan runtime is preloaded into it. Every sanitizer report is written to a log file under
// build-sanitize/asan-logs, and any such file (or a failing test) fails the run.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const toolchain = require('./sanitizer-toolchain.js');
const { refreshCopy } = require('./package-copy.js');
const { testFiles } = require('./list-sources.js');
const { findNodeGyp, findNodeDir } = require('./build.js');

const root = path.join(__dirname, '..');
const copy = path.join(root, 'build-sanitize', 'addon');
const logs = path.join(root, 'build-sanitize', 'asan-logs');

function buildSanitized() {
  refreshCopy(copy);
  const nodeGyp = findNodeGyp();
  const nodedir = findNodeDir();
  const env = { ...process.env, npm_config_nodedir: nodedir, npm_config_offline: 'true' };
  const gyp = (args, gypArgs = []) =>
    spawnSync(process.execPath, [nodeGyp, ...args, `--nodedir=${nodedir}`, ...gypArgs], { cwd: copy, env, stdio: 'inherit' });
  // Configured every time: the source list comes from a glob, and an unchanged configuration rebuilds nothing.
  if (gyp(['configure'], ['--', '-Dbitmap32_sanitize=1']).status !== 0) toolchain.fail('node-gyp configure failed');
  if (gyp(['build', '--jobs=max']).status !== 0) toolchain.fail('node-gyp build of the sanitized addon failed');
}

function main() {
  toolchain.ensure(['gcc', 'roaring']);
  const runtime = toolchain.gccAsanRuntime();
  if (!runtime) toolchain.fail('gcc has no AddressSanitizer runtime (libasan); install g++ again');
  buildSanitized();

  fs.rmSync(logs, { recursive: true, force: true });
  fs.mkdirSync(logs, { recursive: true });
  const env = {
    ...process.env,
    LD_PRELOAD: [runtime, process.env.LD_PRELOAD].filter(Boolean).join(':'),
    // V8 keeps much of its memory until exit, so leak reports would be noise.
    ASAN_OPTIONS: `detect_leaks=0:halt_on_error=1:abort_on_error=0:log_path=${path.join(logs, 'asan')}`,
    UBSAN_OPTIONS: `halt_on_error=1:print_stacktrace=1:log_path=${path.join(logs, 'ubsan')}`,
  };
  // Test files may be named (npm run test:asan -- test/differential.test.js); the default is the whole suite.
  const files = process.argv.slice(2);
  const tests = spawnSync(process.execPath, ['--test', ...(files.length > 0 ? files : testFiles(copy))], { cwd: copy, env, stdio: 'inherit' });
  const reports = fs.readdirSync(logs);
  for (const report of reports) {
    process.stderr.write(`\n---- ${report}\n${fs.readFileSync(path.join(logs, report), 'utf8')}`);
  }
  if (reports.length > 0) toolchain.fail(`${reports.length} sanitizer report(s), see above (kept in ${logs})`);
  if (tests.status !== 0) toolchain.fail('the test suite failed under the sanitizers');
  process.stdout.write('test:asan: the whole test suite passed under AddressSanitizer + UndefinedBehaviorSanitizer, no reports\n');
}

main();
