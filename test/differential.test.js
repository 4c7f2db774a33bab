'use strict';
// The differential test: random sequences of every member over a pool of bitmaps, each checked against a plain
// model after every step (see helpers/differential, and helpers/differential64 for RoaringBitmap64). It runs for BITMAP32_DIFFERENTIAL_SECONDS seconds (default 3)
// from the seed BITMAP32_DIFFERENTIAL_SEED (default: a fresh one, printed); longer runs: tools/differential.js.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { randomInt } = require('node:crypto');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');
const { runFor, members } = require('./helpers/differential/runner.js');
const differential64 = require('./helpers/differential64/runner.js');

const covered = new Set(members.flatMap((member) => member.names));
const covered64 = new Set(differential64.members.flatMap((member) => member.names));

/** The callable members of an object, as the table names them. */
function callables(object, prefix) {
  const names = [];
  for (const key of Reflect.ownKeys(object)) {
    const descriptor = Reflect.getOwnPropertyDescriptor(object, key);
    if (typeof descriptor.value !== 'function') continue;
    if (key === Symbol.iterator) names.push('iterator');
    else if (typeof key === 'string' && !['constructor', 'length', 'name', 'prototype'].includes(key)) names.push(prefix + key);
  }
  return names;
}

describe('differential test against a model', () => {
  it('has an entry for every member of the class', () => {
    const members = [...callables(RoaringBitmap32.prototype, ''), ...callables(RoaringBitmap32, 'static ')];
    const missing = members.filter((name) => !covered.has(name) && !['static default', 'static RoaringBitmap32'].includes(name));
    assert.deepEqual(missing, [], 'add an entry for these to test/helpers/differential/members.js');
  });

  it('has an entry for every member of RoaringBitmap64', () => {
    const names = [...callables(RoaringBitmap64.prototype, ''), ...callables(RoaringBitmap64, 'static ')];
    const missing = names.filter((name) => !covered64.has(name));
    assert.deepEqual(missing, [], 'add an entry for these to test/helpers/differential64/members.js');
  });

  it('agrees with the model on random sequences of every RoaringBitmap64 member', async (t) => {
    const seconds = Number(process.env.BITMAP32_DIFFERENTIAL_SECONDS ?? 3);
    const seed = process.env.BITMAP32_DIFFERENTIAL_SEED === undefined ? randomInt(2 ** 32) : Number(process.env.BITMAP32_DIFFERENTIAL_SEED) >>> 0;
    const { steps, rounds } = await differential64.runFor(seconds, seed);
    t.diagnostic(`seed ${seed}: ${steps} steps in ${rounds} rounds`);
  });

  it('agrees with the model on random sequences of every member', async (t) => {
    const seconds = Number(process.env.BITMAP32_DIFFERENTIAL_SECONDS ?? 3);
    const seed = process.env.BITMAP32_DIFFERENTIAL_SEED === undefined ? randomInt(2 ** 32) : Number(process.env.BITMAP32_DIFFERENTIAL_SEED) >>> 0;
    const { steps, rounds } = await runFor(seconds, seed);
    t.diagnostic(`seed ${seed}: ${steps} steps in ${rounds} rounds`);
  });
});
