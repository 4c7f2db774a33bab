'use strict';
// Walks over both classes: values(options), keys(options), entries(), forEach and [Symbol.iterator], read in
// batches, so a walk costs one native call per batch instead of one per value. A change to the bitmap during the
// walk makes the next batch throw "<class> iterator - bitmap changed while iterating". The iterators inherit from
// the engine's %IteratorPrototype%, so the iterator helpers of engines that have them work on them.

const IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));

// Large enough that the native call per batch disappears in the per-value cost, small enough to stay in cache.
const maxBatchLength = 4096;
// A ranged walk does not know its length; it starts small, so that a short range costs a small buffer.
const firstRangeBatchLength = 64;

// next() below is what a for...of loop inlines, so it is kept to what the engine compiles best (measured with the
// engine's code listings): one result object made in one place, so that the loop does without allocating it; the
// batch refill is one native call and a store of its count, nothing else, and done is known false on the path that
// does not refill. A branch or a store of an object after that call made the engine box the loop's own running
// values (a sum, say) as heap numbers on every step, which cost about a third of the time per value. So the end of a
// walk changes nothing here: the native side keeps answering 0, and the last buffer stays with the iterator until it
// is collected.

/**
 * The ranged walk and the entries walk of one class. The native reader readBatch(bitmap, buffer, cursor) fills
 * buffer from the cursor that cursorOf(from, to, descending, bitmap) makes, moves the cursor past each batch and
 * marks it finished at the first empty batch (finish(cursor) does the same from here). Each class gets classes of its
 * own, so that each walk's code sees one kind of buffer and one reader.
 */
function defineRangeWalks({ className, ValueArray, readBatch, cursorOf, finish, emptyBitmap }) {
  const noValues = new ValueArray(0);

  /** The values of [from, to), ascending or descending. */
  class RangeIterator {
    constructor(bitmap, from, to, descending) {
      let cursor = cursorOf(from, to, descending, bitmap);
      // The first batch is read now, into a small buffer: a short range costs no more. When it fills that buffer,
      // the range is long, and the batch is read again into a full-size one, so that next() never changes buffers.
      let buffer = new ValueArray(firstRangeBatchLength);
      let count = readBatch(bitmap, buffer, cursor);
      if (count === firstRangeBatchLength) {
        cursor = cursorOf(from, to, descending, bitmap);
        buffer = new ValueArray(maxBatchLength);
        count = readBatch(bitmap, buffer, cursor);
      }
      this._index = 0;
      this._count = count;
      this._buffer = buffer;
      this._bitmap = bitmap;
      this._cursor = cursor;
    }

    next() {
      let index = this._index;
      let done = false;
      if (index >= this._count) {
        const count = readBatch(this._bitmap, this._buffer, this._cursor);
        this._count = count;
        done = count === 0;
        index = 0;
      }
      this._index = index + 1;
      return { value: done ? undefined : this._buffer[index], done };
    }

    /** Called by for...of on break and by destructuring: lets the bitmap and the buffer go. */
    return(value) {
      finish(this._cursor);
      this._bitmap = emptyBitmap;
      this._buffer = noValues;
      this._count = 0;
      return { value, done: true };
    }
  }

  /** [value, value] pairs, as a Set's entries are. */
  class EntryIterator {
    constructor(values) {
      this._values = values;
    }

    next() {
      const step = this._values.next();
      if (step.done) return step;
      const value = step.value;
      return { value: [value, value], done: false };
    }

    return(value) {
      return this._values.return(value);
    }
  }

  for (const Iterator of [RangeIterator, EntryIterator]) {
    Object.setPrototypeOf(Iterator.prototype, IteratorPrototype);
    Object.defineProperty(Iterator.prototype, Symbol.toStringTag, { value: `${className} Iterator`, configurable: true });
  }
  return { RangeIterator, EntryIterator };
}

/**
 * Keeps the optimized code of a class's walks. Optimized code for a walk depends on the hidden classes of the
 * iterator objects; the engine drops a hidden class that no object uses any more, and with it that code, so after
 * each full collection that found no walk under way the next walk started over in slow code (about 5 times slower
 * per value). One idle walk of each kind, kept for the life of the module, keeps those classes alive. They are made
 * after a few throwaway ones, run to their end and broken off, once the engine has settled the instances' final
 * layout, and they must be reachable: an unused local would be collected. makeWalks() gives one walk of each kind.
 */
function keepWalksWarm(Iterators, makeWalks) {
  let kept = null;
  for (let i = 0; i < 16; i++) {
    for (const walk of makeWalks()) while (!walk.next().done);
    for (const walk of makeWalks()) walk.return();
    kept = makeWalks();
  }
  for (const Iterator of Iterators) Object.defineProperty(Iterator, 'idleWalks', { value: kept });
}

/**
 * The walk options ({ start, end, reverse }, all optional) as [from, to, reverse], the bounds bottom and top when
 * missing; readBound(value, fallback, method) checks one bound, with the class's own types, and throws naming the
 * method.
 */
function walkOptions(className, options, method, readBound, bottom, top) {
  if (options === null || (typeof options !== 'object' && typeof options !== 'function')) {
    throw new TypeError(`${className}.prototype.${method}: options must be an object or undefined`);
  }
  const { start, end, reverse } = options;
  const from = readBound(start, bottom, method);
  const to = readBound(end, top, method);
  if (from > to) throw new RangeError(`${className}.prototype.${method}: start must not be greater than end`);
  return [from, to, Boolean(reverse)];
}

/**
 * Set's members of the same names, with the same shapes, on a class's prototype, after its native members and
 * enumerable as those are.
 */
function installSetShape(proto, members, enumerable) {
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(proto, name, { value, writable: true, enumerable, configurable: true });
  }
  Object.defineProperty(proto, Symbol.iterator, { value: proto.values, writable: true, enumerable: false, configurable: true });
}

function forEachCallback(className, callback) {
  if (typeof callback !== 'function') throw new TypeError(`${className}.prototype.forEach: callback must be a function`);
}

module.exports = { maxBatchLength, defineRangeWalks, keepWalksWarm, walkOptions, installSetShape, forEachCallback };
