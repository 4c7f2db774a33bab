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
      // One result object made in one place, so that an inlined for...of can do without allocating it; the batch
      // refill is written out here so that it is inlined too.
      let index = this._index;
      let count = this._count;
      if (index >= count) {
        const walk = this._walk;
        count = walk === null ? 0 : walk.fill();
        if (count === 0) {
          this._end();
        } else {
          this._count = count;
        }
        index = 0;
      }
      const done = count === 0;
      this._index = index + 1;
      return { value: done ? undefined : this._buffer[index], done };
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

  // Optimized code for a walk depends on the hidden classes of the iterator objects. The engine drops a hidden class
  // that no object uses any more, and with it that code, so after each full collection that found no walk under way
  // the next walk started over in slow code (about 5 times slower per value). One idle walk over a one-value bitmap,
  // kept for the life of the module, keeps those classes alive. It is made after a few throwaway ones, once the
  // engine has settled the instances' final layout, and it must be reachable: an unused local would be collected.
  {
    const oneValue = new RoaringBitmap32([0]);
    let idleWalk = null;
    for (let i = 0; i < 16; i++) {
      idleWalk = new RoaringBitmap32Iterator(oneValue);
    }
    Object.defineProperty(RoaringBitmap32Iterator, 'idleWalk', { value: idleWalk });
  }

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.iterator, {
    value: function iterator() {
      return new RoaringBitmap32Iterator(this);
    },
    writable: true,
    enumerable: false,
    configurable: true,
  });
}

// util.inspect: class, size and the first values, so bitmaps read well in the REPL and in assertion messages,
// e.g. "RoaringBitmap32(3) { 1, 2, 3 }" or "RoaringBitmap32(1000000) { 0, 1, 2, ... 999997 more }". Only the values
// shown are read from native memory, whatever the size.
{
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
  const inspectMaxValues = 20;
  const inspectMaxChars = 72;

  // Inspection never throws: a receiver that only looks like a bitmap (a Proxy of one, an object inheriting from
  // one, the prototype) shows what can be read of it, and anything that throws gives the bare class name.
  function inspectRoaringBitmap32(depth, options) {
    try {
      return describeRoaringBitmap32(this, depth, options);
    } catch {
      return 'RoaringBitmap32 {}';
    }
  }

  function firstValues(bitmap, wanted) {
    const buffer = new Uint32Array(wanted);
    try {
      return buffer.subarray(0, new RoaringBitmap32BufferedIterator(bitmap, buffer).n);
    } catch {
      return null; // not a bitmap itself: no values are read through it
    }
  }

  function describeRoaringBitmap32(bitmap, depth, options) {
    const name = (typeof bitmap.constructor === 'function' && bitmap.constructor.name) || 'RoaringBitmap32';
    const size = bitmap.size;
    if (typeof size !== 'number') return `${name} {}`; // the prototype itself: no native bitmap behind it
    const stylize = typeof options?.stylize === 'function' ? options.stylize : String;
    if (typeof depth === 'number' && depth < 0) return stylize(`[${name}(${size})]`, 'special');
    const maxArrayLength = options?.maxArrayLength ?? inspectMaxValues;
    const wanted = Math.max(0, Math.min(size, inspectMaxValues, maxArrayLength));
    const parts = [];
    if (wanted > 0) {
      const buffer = firstValues(bitmap, wanted);
      if (buffer === null) return `${name}(${size}) {}`;
      let chars = 0;
      for (let i = 0; i < buffer.length && (i === 0 || chars < inspectMaxChars); i++) {
        const text = String(buffer[i]);
        chars += text.length + 2;
        parts.push(stylize(text, 'number'));
      }
    }
    if (size > parts.length) parts.push(`... ${size - parts.length} more`);
    return parts.length === 0 ? `${name}(0) {}` : `${name}(${size}) { ${parts.join(', ')} }`;
  }

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.for('nodejs.util.inspect.custom'), {
    value: inspectRoaringBitmap32,
    writable: true,
    enumerable: false,
    configurable: true,
  });
}

module.exports = bitmap32;
