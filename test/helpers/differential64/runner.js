'use strict';
// The differential test of RoaringBitmap64: seeded random sequences of the members in members.js over a small pool
// of bitmaps, each paired with a model of sorted bigints, every bitmap a step touched checked against its model
// (values, size, a round trip through the byte form). Replayed by seed and step as the 32-bit one is.

const assert = require('node:assert/strict');

const { RoaringBitmap64 } = require('../../..');
const { Draw } = require('../differential/draw.js');
const { members, Model } = require('./members.js');

const POOL = 4;
const ROUND_STEPS = 300;
const totalWeight = members.reduce((sum, member) => sum + member.weight, 0);

class Turn {
  constructor(draw, pool, slot, name) {
    this.draw = draw;
    this.pool = pool;
    this.name = name;
    this.bitmap = pool[slot].bitmap;
    this.model = pool[slot].model;
  }

  other() {
    return this.pool[this.draw.below(this.pool.length)];
  }

  same(actual, expected, what = this.name) {
    assert.deepStrictEqual(actual, expected, what);
  }

  /** Checks a new bitmap against sorted values and puts it into the pool in place of another. */
  keep(bitmap, values) {
    const model = new Model(values);
    this.holds(bitmap, model);
    this.pool[this.draw.below(this.pool.length)] = { bitmap, model };
  }

  holds(bitmap, model) {
    assert.ok(bitmap instanceof RoaringBitmap64, `after ${this.name}: a RoaringBitmap64`);
    assert.equal(bitmap.size, model.values.length, `after ${this.name}: size`);
    assert.deepEqual(bitmap.toArray(), model.values, `after ${this.name}: values`);
    if (this.draw.chance(0.1)) assert.deepEqual(RoaringBitmap64.deserialize(bitmap.serialize()).toArray(), model.values, `after ${this.name}: round trip`);
  }
}

async function runRound(seed, steps = ROUND_STEPS) {
  const draw = new Draw(seed);
  const pool = Array.from({ length: POOL }, () => ({ bitmap: new RoaringBitmap64(), model: new Model() }));
  let step = 0;
  let name = '';
  try {
    for (step = 1; step <= steps; step++) {
      const member = draw.weighted(members, totalWeight);
      name = member.names.length === 1 ? member.names[0] : draw.pick(member.names);
      const turn = new Turn(draw, pool, draw.below(POOL), name);
      const running = member.run(turn);
      if (running !== undefined) await running;
      turn.holds(turn.bitmap, turn.model);
    }
  } catch (error) {
    const header =
      `64-bit differential test failed: seed ${seed}, step ${step} (${name})\n` +
      `  rerun: node tools/differential.js --bits 64 --seed ${seed} --steps ${step}\n  `;
    if (error !== null && typeof error === 'object') {
      error.stack = header + error.stack;
      error.message = header + error.message;
    }
    throw error;
  }
  return steps;
}

async function runFor(seconds, baseSeed) {
  const until = Date.now() + seconds * 1000;
  let steps = 0;
  let rounds = 0;
  do {
    steps += await runRound((baseSeed + Math.imul(rounds + 1, 0x9e3779b1)) >>> 0);
    rounds++;
  } while (Date.now() < until);
  return { steps, rounds };
}

module.exports = { runRound, runFor, members };
