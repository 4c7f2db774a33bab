'use strict';
// The single-value members of RoaringBitmap32 and RoaringBitmap64 as optimized code calls them (V8 then calls their fast functions): the same answers,
// changes and errors as through their callbacks, for every receiver and argument, on the Node.js line under test.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

test('optimized callers of has, contains, tryAdd, remove, delete and add of both classes get the answers and errors of the callbacks', () => {
  const child = path.join(__dirname, 'helpers', 'fast-calls-child.js');
  const run = spawnSync(process.execPath, ['--allow-natives-syntax', child], { encoding: 'utf8', timeout: 120000 });
  assert.equal(run.status, 0, run.stderr);
  const cases = run.stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.ok(cases.length > 600, `only ${cases.length} cases ran`);
  for (const { label, slow, fast } of cases) {
    assert.deepStrictEqual(fast, slow, label);
  }
  // The table reaches each way out of a fast call: a value refused, a frozen receiver, a view checked at its
  // first read, a receiver of another class.
  const errors = new Set(cases.flatMap(({ slow }) => (slow.threw ? [slow.threw.split(' - ')[0]] : [])));
  for (const expected of ['TypeError: RoaringBitmap32::add', 'TypeError: RoaringBitmap32::tryAdd', 'Error: RoaringBitmap32::deserialize', 'TypeError: Illegal invocation', 'TypeError: RoaringBitmap64::has', 'RangeError: RoaringBitmap64::add', 'TypeError: RoaringBitmap64::tryAdd', 'Error: RoaringBitmap64::deserialize']) {
    assert.ok(errors.has(expected), `no case threw ${expected}`);
  }
});
