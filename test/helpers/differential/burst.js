'use strict';
// Runs of single-value calls with nothing else in between. The bitmap may keep such calls pending and merge them
// into its containers only when something else reads it, so a run is left unread and then handed straight to a
// random other member (a read, a walk, algebra, serialization, a job), which must see every value of the run; the
// runner checks the outcome as after any step. Now and then a run is long enough to fill what the bitmap keeps
// pending, and a walk opened before the run must notice the changes. Some runs spread their values over the whole
// space, so that the set is held in the compact form and its changes wait beside it.

const { RoaringBitmap32BufferedIterator } = require('../../..');
const { ModelSet } = require('./model.js');

// Runs are usually short; a long one passes the 65536 values a bitmap holds pending before it merges them.
const SHORT_RUN = 3000;
const LONG_RUN = 70000;

const calls = [
  { name: 'add', weight: 4 },
  { name: 'has', weight: 3 },
  { name: 'tryAdd', weight: 2 },
  { name: 'remove', weight: 2 },
  { name: 'delete', weight: 2 },
];
const callWeight = calls.reduce((sum, call) => sum + call.weight, 0);

/**
 * A value for the next call: anywhere, in the model, or one the run touched already. A spread run draws the rest from
 * the whole 32-bit space, where the set stays thin enough for the compact form.
 */
function runValue(t, touched, spread) {
  const roll = t.draw.below(4);
  if (roll === 0 && touched.length !== 0) return touched[t.draw.below(touched.length)];
  if (roll === 1 && t.model.size !== 0) return t.model.select(t.draw.below(Math.min(t.model.size, 4294967295)));
  return spread ? t.draw.below(4294967296) : t.draw.value();
}

/** The entry for members.js; others is the whole table, whose members follow a run. */
function singleValueRun(others) {
  return {
    names: ['add', 'has', 'tryAdd', 'remove', 'delete'],
    weight: 3,
    run(t) {
      const bitmap = t.bitmap;
      // What the run changed: value -> present afterwards.
      const changed = new Map();
      const present = (v) => (changed.has(v) ? changed.get(v) : t.model.has(v));
      let size = t.model.size;
      const set = (v, now) => {
        if (present(v) !== now) size += now ? 1 : -1;
        changed.set(v, now);
      };

      let walk = null;
      if (t.model.size >= 2 && t.draw.chance(0.2)) {
        walk = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
      }
      let versionMoved = false;

      const length = t.draw.chance(0.02) ? LONG_RUN : 1 + t.draw.below(SHORT_RUN);
      const spread = t.draw.chance(0.3);
      const touched = [];
      for (let i = 0; i < length; i++) {
        const v = runValue(t, touched, spread);
        touched.push(v);
        const call = t.draw.weighted(calls, callWeight).name;
        const where = `${call}(${v}) at call ${i} of a run`;
        const had = present(v);
        let answer;
        if (call === 'add') {
          answer = bitmap.add(v) === bitmap;
          set(v, true);
          versionMoved = true;
        } else if (call === 'has') {
          answer = bitmap.has(v) === had;
        } else if (call === 'tryAdd') {
          answer = bitmap.tryAdd(v) === !had;
          set(v, true);
          versionMoved ||= !had;
        } else if (call === 'remove') {
          answer = bitmap.remove(v) === undefined;
          set(v, false);
          versionMoved = true;
        } else {
          answer = bitmap.delete(v) === had;
          set(v, false);
          versionMoved ||= had;
        }
        if (!answer) t.same(`wrong answer`, `right answer`, where);
        if (t.draw.chance(0.001)) t.same(bitmap.size, size, `size after ${where}`);
      }

      if (walk !== null) {
        if (versionMoved) t.throws(() => walk.fill(), Error);
        else t.same(typeof walk.fill(), 'number', 'a walk over a bitmap the run left alone');
      }

      const added = [];
      const removed = [];
      for (const [v, now] of changed) (now ? added : removed).push(v);
      t.model.assign(t.model.union(ModelSet.of(added)).difference(ModelSet.of(removed)));

      // The next member reads the bitmap with the run possibly still pending.
      if (t.draw.chance(0.3)) return undefined;
      const next = t.draw.pick(others.filter((member) => member.run !== this.run));
      const name = t.draw.pick(next.names);
      const slot = t.pool.findIndex((entry) => entry.bitmap === bitmap);
      const turn = new t.constructor(t.draw, t.pool, slot, name);
      return next.run(turn);
    },
  };
}

module.exports = { singleValueRun };
