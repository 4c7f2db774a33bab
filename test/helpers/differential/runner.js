'use strict';
// Runs seeded random sequences of the members in members.js over a small pool of bitmaps, each paired with its
// model, and checks every bitmap a step touched against its model: size, every interval of values, the storage
// statistics and a round trip through both byte forms (now and then through the thread pool as well).
//
// A run is a series of rounds; each round starts from an empty pool and has a seed of its own, so a failure is
// replayed by its round seed and step alone: node tools/differential.js --seed <seed> --steps <step>.

const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('../../..');
const { ModelSet } = require('./model.js');
const { Draw } = require('./draw.js');
const { members } = require('./members.js');

const POOL = 4;
const ROUND_STEPS = 400;
// Images up to this size are round-tripped; larger ones (the all-bitset forms of huge bitmaps) only now and then.
const ROUND_TRIP_BYTES = 256 * 1024;
// A bitmap whose portable image takes more than this is run-optimized at the end of a step, to bound the pool's memory.
const POOL_BYTES = 8 * 1024 * 1024;

const totalWeight = members.reduce((sum, member) => sum + member.weight, 0);

/** What a member sees of one step. */
class Turn {
  constructor(draw, pool, slot, name) {
    this.draw = draw;
    this.pool = pool;
    this.name = name;
    this.bitmap = pool[slot].bitmap;
    this.model = pool[slot].model;
  }

  /** A bitmap of the pool with its model (possibly the target itself). */
  other() {
    return this.pool[this.draw.below(this.pool.length)];
  }

  /**
   * A collection of values in one of the forms bulk members accept, with its model: an array (unsorted, repeats),
   * a Uint32Array, an Int32Array (bit patterns), a Set, an iterable, or a bitmap of the pool.
   */
  values({ bitmap = true } = {}) {
    const form = this.draw.below(bitmap ? 7 : 6);
    if (form === 6) {
      const other = this.other();
      return { arg: other.bitmap, model: other.model };
    }
    const list = this.draw.valueList();
    const model = ModelSet.of(list);
    if (form === 0 || form === 1) return { arg: list, model };
    if (form === 2) return { arg: Uint32Array.from(list), model };
    if (form === 3) return { arg: Int32Array.from(list), model };
    if (form === 4) return { arg: new Set(list), model };
    return { arg: { *[Symbol.iterator]() { yield* list; } }, model };
  }

  same(actual, expected, what = this.name) {
    assert.deepStrictEqual(actual, expected, what);
  }

  throws(call, type) {
    assert.throws(call, (error) => error instanceof type && /^RoaringBitmap32/.test(error.message), this.name);
  }

  /** Checks a new bitmap and puts it into the pool in place of another. */
  keep(bitmap, model) {
    this.holds(bitmap, model);
    this.pool[this.draw.below(this.pool.length)] = { bitmap, model };
  }

  statistics(bitmap, model) {
    const s = bitmap.statistics();
    const where = `${this.name}: statistics`;
    assert.equal(s.size, model.size, where);
    assert.equal(s.containers, model.containers, where);
    assert.equal(s.arrayContainers + s.runContainers + s.bitsetContainers, s.containers, where);
    assert.equal(s.valuesInArrayContainers + s.valuesInRunContainers + s.valuesInBitsetContainers, s.size, where);
    // The format's kind rule: arrays hold at most 4096 values, bitsets more.
    assert.ok(s.valuesInArrayContainers <= 4096 * s.arrayContainers, `${where}: an array holds more than 4096 values`);
    assert.ok(s.valuesInBitsetContainers >= 4097 * s.bitsetContainers, `${where}: a bitset holds 4096 values or fewer`);
    assert.equal(s.bytesInBitsetContainers, 8192 * s.bitsetContainers, where);
    assert.equal(s.minValue, model.minimum, where);
    assert.equal(s.maxValue, model.maximum, where);
    assert.equal(s.sumOfAllValues, Number(model.sum), where);
    return s;
  }

  /** Checks a bitmap against its model and round-trips it through both byte forms. */
  holds(bitmap, model) {
    const where = `after ${this.name}`;
    assert.ok(bitmap instanceof RoaringBitmap32, where);
    assert.equal(bitmap.size, model.size, `${where}: size`);
    assert.equal(bitmap.isEmpty, model.size === 0, `${where}: isEmpty`);
    // Every value of the model is present and the sizes agree, so the sets are equal. Long intervals are counted in
    // place, the values of short ones are looked up all at once.
    const bounds = model.bounds;
    let shortValues = 0;
    for (let i = 0; i < bounds.length; i += 2) {
      const length = bounds[i + 1] - bounds[i];
      if (length <= 64) shortValues += length;
      else if (bitmap.rangeCardinality(bounds[i], bounds[i + 1]) !== length) {
        assert.fail(`${where}: values of [${bounds[i]}, ${bounds[i + 1]}) missing`);
      }
    }
    if (shortValues !== 0) {
      const values = new Uint32Array(shortValues);
      for (let i = 0, at = 0; i < bounds.length; i += 2) {
        if (bounds[i + 1] - bounds[i] <= 64) for (let v = bounds[i]; v < bounds[i + 1]; v++) values[at++] = v;
      }
      if (bitmap.andCardinality(new RoaringBitmap32(values)) !== shortValues) assert.fail(`${where}: values missing`);
    }
    this.statistics(bitmap, model);
    for (const portable of [true, false]) {
      const length = bitmap.getSerializationSizeInBytes(portable);
      if (length > ROUND_TRIP_BYTES && !this.draw.chance(0.05)) continue;
      const bytes = bitmap.serialize(portable);
      assert.equal(bytes.length, length, `${where}: serialized length`);
      const form = portable ? 'portable' : 'native';
      let back;
      try {
        back = RoaringBitmap32.deserialize(bytes, portable);
      } catch (error) {
        assert.fail(`${where}: its ${form} image does not read back: ${error.message}`);
      }
      assert.equal(back.size, model.size, `${where}: ${form} round trip size`);
      assert.ok(back.isEqual(bitmap), `${where}: ${form} round trip`);
    }
  }

  /** The asynchronous round trip: one image through deserializeAsync, all of the pool in one parallel batch. */
  async holdsAsync() {
    const portable = this.draw.chance(0.5);
    const back = await RoaringBitmap32.deserializeAsync(this.bitmap.serialize(portable), portable);
    assert.ok(back.isEqual(this.bitmap), `after ${this.name}: asynchronous round trip`);
    const all = await RoaringBitmap32.deserializeParallelAsync(this.pool.map((e) => e.bitmap.serialize(portable)), portable);
    all.forEach((bitmap, i) => assert.ok(bitmap.isEqual(this.pool[i].bitmap), `after ${this.name}: parallel round trip`));
  }
}

function memberName(draw, member) {
  return member.names.length === 1 ? member.names[0] : draw.pick(member.names);
}

/** Runs one round; throws an Error naming the seed and the step at the first disagreement. */
async function runRound(seed, steps = ROUND_STEPS) {
  const draw = new Draw(seed);
  const pool = Array.from({ length: POOL }, () => ({ bitmap: new RoaringBitmap32(), model: new ModelSet() }));
  let step = 0;
  let name = '';
  try {
    for (step = 1; step <= steps; step++) {
      const member = draw.weighted(members, totalWeight);
      name = memberName(draw, member);
      const turn = new Turn(draw, pool, draw.below(POOL), name);
      const running = member.run(turn);
      if (running !== undefined) await running;
      turn.holds(turn.bitmap, turn.model);
      if (draw.chance(0.01)) await turn.holdsAsync();
      if (step % 4 === 0) {
        for (const entry of pool) {
          if (entry.bitmap.getSerializationSizeInBytes(true) > POOL_BYTES) entry.bitmap.runOptimize();
        }
      }
    }
  } catch (error) {
    const header =
      `differential test failed: seed ${seed}, step ${step} (${name})\n` +
      `  rerun: node tools/differential.js --seed ${seed} --steps ${step}\n  `;
    if (error !== null && typeof error === 'object') {
      error.stack = header + error.stack; // first: the engine formats the stack when it is first read
      error.message = header + error.message;
    }
    throw error;
  }
  return steps;
}

/** The seed of round r of a run: each round replays on its own. */
function roundSeed(baseSeed, round) {
  let x = (baseSeed ^ Math.imul(round + 1, 0x9e3779b1)) >>> 0;
  x = Math.imul(x ^ (x >>> 16), 0x85ebca6b) >>> 0;
  x = Math.imul(x ^ (x >>> 13), 0xc2b2ae35) >>> 0;
  return (x ^ (x >>> 16)) >>> 0;
}

/** Runs rounds until the time is up; returns how many steps and rounds ran. */
async function runFor(seconds, baseSeed) {
  const until = Date.now() + seconds * 1000;
  let steps = 0;
  let rounds = 0;
  do {
    steps += await runRound(roundSeed(baseSeed, rounds));
    rounds++;
  } while (Date.now() < until);
  return { steps, rounds };
}

module.exports = { runRound, runFor, members };
