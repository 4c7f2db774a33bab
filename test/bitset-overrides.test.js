'use strict';
// Who runs the library's bitset-container routines (_bitsetOverrides): with CRoaring 0.2.x this copy's definitions,
// each seen reached by the probe at load; a second copy of the addon in the process finds the library bound to the
// first copy's and says so; a library loaded before the addon (LD_PRELOAD) keeps its own routines, and that is
// reported rather than assumed. Later versions run their own routines and nothing is defined.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const bitmap32 = require('..');

const root = path.join(__dirname, '..');
const builtAddon = path.join(root, 'build', 'Release', 'bitmap32.node');
const overridden = bitmap32.CRoaringVersion.startsWith('0.');

/** Runs script in a fresh process (argv[1] and argv[2]: the package and its copy) and parses what it prints. */
function run(script, env = {}, copy = root) {
  const result = spawnSync(process.execPath, ['-e', script, root, copy], { env: { ...process.env, ...env }, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

const REPORT = `const report = (m) => ({ ...m._bitsetOverrides, kernels: m._bitsetKernels, processLevel: m._kernels.level });`;

describe('the library routines defined again over the kernels', () => {
  let scratch;
  before(() => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bitmap32-overrides-'));
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  it('are reported, each seen reached at load', () => {
    const report = bitmap32._bitsetOverrides;
    assert.ok(Object.isFrozen(report) && !Object.getOwnPropertyDescriptor(bitmap32, '_bitsetOverrides').enumerable);
    if (!overridden) {
      assert.deepEqual({ ...report }, { runsOn: 'the library', level: null, defined: [], reached: [], reachedInAnotherCopy: [], anotherCopy: null });
      return;
    }
    assert.equal(report.defined.length, 14);
    assert.deepEqual(report.reached, report.defined);
    assert.deepEqual({ runsOn: report.runsOn, level: report.level, anotherCopy: report.anotherCopy }, { runsOn: 'this copy', level: bitmap32._kernels.level, anotherCopy: null });
    assert.equal(bitmap32._bitsetKernels, report.level);
  });

  it('a second copy of the addon in the process reports that the library runs the first copy\'s', { skip: !overridden && 'nothing is defined for this CRoaring' }, () => {
    const copy = path.join(scratch, 'second');
    fs.mkdirSync(path.join(copy, 'build', 'Release'), { recursive: true });
    for (const entry of fs.readdirSync(root)) if (/\.(c|m)?js$|^package\.json$/.test(entry)) fs.copyFileSync(path.join(root, entry), path.join(copy, entry));
    fs.copyFileSync(builtAddon, path.join(copy, 'build', 'Release', 'bitmap32.node'));
    const [first, second] = run(`${REPORT} const a = require(process.argv[1]); const b = require(process.argv[2]);
      const x = new b.RoaringBitmap32(); x.addRange(0, 20000);
      if (x.andCardinality(x) !== 20000) throw new Error('wrong answer through the first copy');
      process.stdout.write(JSON.stringify([report(a), report(b)]));`, {}, copy);
    assert.equal(first.runsOn, 'this copy');
    assert.deepEqual(
      { runsOn: second.runsOn, reached: second.reached, reachedInAnotherCopy: second.reachedInAnotherCopy, anotherCopy: second.anotherCopy, kernels: second.kernels },
      { runsOn: 'another copy', reached: [], reachedInAnotherCopy: second.defined, anotherCopy: builtAddon, kernels: first.processLevel },
    );
  });

  it('a library loaded ahead of the addon keeps its own routines, and the report says so', { skip: !overridden && 'nothing is defined for this CRoaring' }, () => {
    const { library } = run(`require(process.argv[1]);
      const line = require('node:fs').readFileSync('/proc/self/maps', 'utf8').split('\\n').find((l) => /libroaring[^/]*\\.so/.test(l));
      process.stdout.write(JSON.stringify({ library: line.slice(line.indexOf('/')) }));`);
    const report = run(`${REPORT} const m = require(process.argv[1]);
      const x = new m.RoaringBitmap32(); x.addRange(0, 20000);
      if (x.andCardinality(x) !== 20000) throw new Error('wrong answer from the library');
      process.stdout.write(JSON.stringify(report(m)));`, { LD_PRELOAD: [process.env.LD_PRELOAD, library].filter(Boolean).join(':') });
    assert.deepEqual(
      { runsOn: report.runsOn, level: report.level, reached: report.reached, kernels: report.kernels },
      { runsOn: 'the library', level: null, reached: [], kernels: null },
    );
  });
});
