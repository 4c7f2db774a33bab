'use strict';

const bitmap32 = require('./native.js');

// Iteration protocol: values come out ascending, read in batches through RoaringBitmap32BufferedIterator, so a walk
// costs one native call per batch instead of one per value. A change to the bitmap during the walk makes the next
// batch throw "RoaringBitmap32 iterator - bitmap changed while iterating".
{
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;

  // Large enough that the native call per batch disappears in the per-value cost, small enough to stay in cache.
  const maxBatchLength = 4096;
  const noValues = new Uint32Array(0);

  class RoaringBitmap32Iterator {
    constructor(bitmap) {
      const size = bitmap.size;
      this._index = 0;
      this._count = 0;
      this._buffer = noValues;
      this._walk = null;
      if (size !== 0) {
        // A small bitmap gets a buffer of its own size: it is read in one batch.
        const buffer = new Uint32Array(size < maxBatchLength ? size : maxBatchLength);
        this._walk = new RoaringBitmap32BufferedIterator(bitmap, buffer);
        this._buffer = buffer;
        this._count = this._walk.n;
      }
    }

    next() {
      // One result object made in one place, so that an inlined for...of can do without allocating it.
      let index = this._index;
      if (index >= this._count) {
        index = this._nextBatch();
      }
      const done = index < 0;
      this._index = index + 1;
      return { value: done ? undefined : this._buffer[index], done };
    }

    /** Reads the next batch: 0 when it holds values, -1 when the walk is over. */
    _nextBatch() {
      const walk = this._walk;
      if (walk !== null) {
        const count = walk.fill();
        if (count !== 0) {
          this._count = count;
          return 0;
        }
        this._end();
      }
      return -1;
    }

    /** Called by for...of on break and by destructuring: lets the bitmap and the buffer go. */
    return(value) {
      this._end();
      return { value, done: true };
    }

    _end() {
      this._walk = null;
      this._buffer = noValues;
      this._count = 0;
    }

    [Symbol.iterator]() {
      return this;
    }
  }

  Object.defineProperty(RoaringBitmap32Iterator.prototype, Symbol.toStringTag, {
    value: 'RoaringBitmap32 Iterator',
    configurable: true,
  });

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.iterator, {
    value: function iterator() {
      return new RoaringBitmap32Iterator(this);
    },
    writable: true,
    enumerable: false,
    configurable: true,
  });
}

module.exports = bitmap32;
