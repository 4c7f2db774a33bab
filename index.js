'use strict';

const bitmap32 = require('./native.js');

// structuredClone and postMessage refuse a bitmap with a DataCloneError on Node 20. From Node 22 on they would copy
// it as a plain object of its own properties (size and isEmpty, no values); there every instance made from now on
// is marked with Node's markAsUncloneable instead, so that they refuse it again.
{
  const { markAsUncloneable } = require('node:worker_threads');
  let clonesAsPlainObject = false;
  try {
    structuredClone(new bitmap32.RoaringBitmap32());
    clonesAsPlainObject = true;
  } catch {
    // refused, as it should be
  }
  if (clonesAsPlainObject && typeof markAsUncloneable === 'function') bitmap32[Symbol.for('bitmap32.refuseCloningWith')](markAsUncloneable);
}

// Iteration: values come out ascending (or, asked for, over a range and descending), read in batches, so a walk
// costs one native call per batch instead of one per value. A change to the bitmap during the walk makes the next
// batch throw "RoaringBitmap32 iterator - bitmap changed while iterating". The iterators inherit from the engine's
// %IteratorPrototype%, so the iterator helpers of engines that have them work on them.
{
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
  const rangeWalkVersion = bitmap32[Symbol.for('bitmap32.rangeWalkVersion')];
  const readRangeBatch = bitmap32[Symbol.for('bitmap32.readRangeBatch')];
  const IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));

  // Large enough that the native call per batch disappears in the per-value cost, small enough to stay in cache.
  const maxBatchLength = 4096;
  // A ranged walk does not know its length; it starts small, so that a short range costs a small buffer.
  const firstRangeBatchLength = 64;
  const rangeEndMax = 4294967296;
  const noValues = new Uint32Array(0);

  // A walk that has ended, or never started: its fill() answers 0 for ever. Iterators point at it instead of null,
  // so that next() never tests for null and the field keeps one kind of object.
  const finishedWalk = new RoaringBitmap32BufferedIterator(new RoaringBitmap32(), new Uint32Array(1));
  // Stands in for the walked bitmap once a ranged walk is finished, so that the walk no longer holds it.
  const noBitmap = new RoaringBitmap32();

  // next() below is what a for...of loop inlines, so it is kept to what the engine compiles best (measured with the
  // engine's code listings): one result object made in one place, so that the loop does without allocating it; the
  // batch refill is one native call and a store of its count, nothing else, and done is known false on the path
  // that does not refill. A branch or a store of an object after that call made the engine box the loop's own
  // running values (a sum, say) as heap numbers on every step, which cost about a third of the time per value. So
  // the end of a walk changes nothing here: the native side keeps answering 0, and the last buffer stays with the
  // iterator until it is collected.

  /** The whole bitmap, ascending, through RoaringBitmap32BufferedIterator. */
  class RoaringBitmap32Iterator {
    constructor(bitmap) {
      const size = bitmap.size;
      this._index = 0;
      this._count = 0;
      this._buffer = noValues;
      this._walk = finishedWalk;
      if (size !== 0) {
        // A small bitmap gets a buffer of its own size: it is read in one batch.
        const buffer = new Uint32Array(size < maxBatchLength ? size : maxBatchLength);
        const walk = new RoaringBitmap32BufferedIterator(bitmap, buffer);
        this._buffer = buffer;
        this._walk = walk;
        this._count = walk.n;
      }
    }

    next() {
      let index = this._index;
      let done = false;
      if (index >= this._count) {
        const count = this._walk.fill();
        this._count = count;
        done = count === 0;
        index = 0;
      }
      this._index = index + 1;
      return { value: done ? undefined : this._buffer[index], done };
    }

    /** Called by for...of on break and by destructuring: lets the bitmap and the buffer go. */
    return(value) {
      this._walk = finishedWalk;
      this._buffer = noValues;
      this._count = 0;
      return { value, done: true };
    }
  }

  /**
   * The values of [from, to), ascending or descending. The cursor [from, to, descending, version] is moved past
   * each batch by the native reader, which marks it finished (a negative version) at the first empty batch.
   */
  class RoaringBitmap32RangeIterator {
    constructor(bitmap, from, to, descending) {
      const cursor = new Float64Array(4);
      cursor[0] = from;
      cursor[1] = to;
      cursor[2] = descending ? 1 : 0;
      cursor[3] = rangeWalkVersion(bitmap);
      // The first batch is read now, into a small buffer: a short range costs no more. When it fills that buffer,
      // the range is long, and the batch is read again into a full-size one, so that next() never changes buffers.
      let buffer = new Uint32Array(firstRangeBatchLength);
      let count = readRangeBatch(bitmap, buffer, cursor);
      if (count === firstRangeBatchLength) {
        cursor[0] = from;
        cursor[1] = to;
        buffer = new Uint32Array(maxBatchLength);
        count = readRangeBatch(bitmap, buffer, cursor);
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
        const count = readRangeBatch(this._bitmap, this._buffer, this._cursor);
        this._count = count;
        done = count === 0;
        index = 0;
      }
      this._index = index + 1;
      return { value: done ? undefined : this._buffer[index], done };
    }

    return(value) {
      this._cursor[3] = -1;
      this._bitmap = noBitmap;
      this._buffer = noValues;
      this._count = 0;
      return { value, done: true };
    }
  }

  /** [value, value] pairs, as a Set's entries are. */
  class RoaringBitmap32EntryIterator {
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

  for (const Iterator of [RoaringBitmap32Iterator, RoaringBitmap32RangeIterator, RoaringBitmap32EntryIterator]) {
    Object.setPrototypeOf(Iterator.prototype, IteratorPrototype);
    Object.defineProperty(Iterator.prototype, Symbol.toStringTag, { value: 'RoaringBitmap32 Iterator', configurable: true });
  }

  // Optimized code for a walk depends on the hidden classes of the iterator objects. The engine drops a hidden class
  // that no object uses any more, and with it that code, so after each full collection that found no walk under way
  // the next walk started over in slow code (about 5 times slower per value). One idle walk of each kind over a
  // one-value bitmap, kept for the life of the module, keeps those classes alive. They are made after a few
  // throwaway ones, run to their end and broken off, once the engine has settled the instances' final layout, and
  // they must be reachable: an unused local would be collected.
  {
    const oneValue = new RoaringBitmap32([0]);
    let idleWalk = null;
    let idleRangeWalk = null;
    // Bounds above 2^31 and a bitmap of a subclass give the fields their most general forms at once.
    class Bitmap extends RoaringBitmap32 {}
    const highValue = new Bitmap([0, 4294967295]);
    for (let i = 0; i < 16; i++) {
      for (const bitmap of [oneValue, highValue]) {
        const walk = new RoaringBitmap32Iterator(bitmap);
        while (!walk.next().done);
        new RoaringBitmap32Iterator(bitmap).return();
      }
      for (const descending of [false, true]) {
        const walk = new RoaringBitmap32RangeIterator(highValue, 0, rangeEndMax, descending);
        while (!walk.next().done);
        new RoaringBitmap32RangeIterator(oneValue, 0, rangeEndMax, descending).return();
      }
      idleWalk = new RoaringBitmap32Iterator(oneValue);
      idleRangeWalk = new RoaringBitmap32RangeIterator(highValue, 0, rangeEndMax, true);
    }
    Object.defineProperty(RoaringBitmap32Iterator, 'idleWalk', { value: idleWalk });
    Object.defineProperty(RoaringBitmap32RangeIterator, 'idleWalk', { value: idleRangeWalk });
  }

  /** The walk that options ({ start, end, reverse }, all optional) ask for; method names the caller in errors. */
  function walk(bitmap, options, method) {
    if (options === undefined) return new RoaringBitmap32Iterator(bitmap);
    if (options === null || (typeof options !== 'object' && typeof options !== 'function')) {
      throw new TypeError(`RoaringBitmap32.prototype.${method}: options must be an object or undefined`);
    }
    const { start, end, reverse } = options;
    const from = walkBound(start, 0, method);
    const to = walkBound(end, rangeEndMax, method);
    if (from > to) throw new RangeError(`RoaringBitmap32.prototype.${method}: start must not be greater than end`);
    if (!reverse && from === 0 && to === rangeEndMax) return new RoaringBitmap32Iterator(bitmap);
    return new RoaringBitmap32RangeIterator(bitmap, from, to, Boolean(reverse));
  }

  function walkBound(value, fallback, method) {
    if (value === undefined) return fallback;
    if (typeof value !== 'number') {
      throw new TypeError(`RoaringBitmap32.prototype.${method}: start and end must be numbers or undefined`);
    }
    if (!(value >= 0 && value <= rangeEndMax) || Math.trunc(value) !== value) {
      throw new RangeError(`RoaringBitmap32.prototype.${method}: start and end must be integers from 0 to 4294967296`);
    }
    return value;
  }

  // Set's members of the same names, with the same shapes: keys is values, entries yields [v, v], forEach passes
  // (v, v, bitmap). They come after the native members, enumerable as those are.
  const members = {
    values(options = undefined) {
      return walk(this, options, 'values');
    },
    keys(options = undefined) {
      return walk(this, options, 'keys');
    },
    entries() {
      return new RoaringBitmap32EntryIterator(new RoaringBitmap32Iterator(this));
    },
    forEach(callback, thisArg = undefined) {
      if (typeof callback !== 'function') {
        throw new TypeError('RoaringBitmap32.prototype.forEach: callback must be a function');
      }
      // Batches read straight into a buffer: no iterator objects between the values and the callback.
      const size = this.size;
      if (size === 0) return;
      const buffer = new Uint32Array(size < maxBatchLength ? size : maxBatchLength);
      const walk = new RoaringBitmap32BufferedIterator(this, buffer);
      // A plain call passes undefined as this, as call(undefined, ...) does, and costs less than half as much.
      const plain = thisArg === undefined;
      for (let count = walk.n; count !== 0; count = walk.fill()) {
        for (let i = 0; i < count; i++) {
          const value = buffer[i];
          if (plain) callback(value, value, this);
          else callback.call(thisArg, value, value, this);
        }
      }
    },
  };
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(RoaringBitmap32.prototype, name, { value, writable: true, enumerable: true, configurable: true });
  }

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.iterator, {
    value: RoaringBitmap32.prototype.values,
    writable: true,
    enumerable: false,
    configurable: true,
  });

}

require('./set-methods.js').installSetMethods(bitmap32);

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

// RoaringBitmap64 (a non-enumerable export, so the enumerable keys stay those of the 32-bit module): iteration read
// in batches through the native batch reader, text forms and util.inspect.
{
  const { RoaringBitmap64, _readRoaringBitmap64: readBatch } = bitmap32;
  delete bitmap32._readRoaringBitmap64;
  const maxBatchLength = 4096;
  const noValues = new BigUint64Array(0);

  class RoaringBitmap64Iterator {
    constructor(bitmap) {
      const size = bitmap.size;
      this._bitmap = null;
      this._buffer = noValues;
      // Next bucket, rank inside it, and the version the walk started at (negative: not started).
      this._cursor = new Float64Array([0, 0, -1]);
      this._index = 0;
      this._count = 0;
      if (size !== 0) {
        this._bitmap = bitmap;
        this._buffer = new BigUint64Array(size < maxBatchLength ? size : maxBatchLength);
        this._count = readBatch(bitmap, this._buffer, this._cursor);
      }
    }

    next() {
      let index = this._index;
      let count = this._count;
      if (index >= count) {
        const bitmap = this._bitmap;
        count = bitmap === null ? 0 : readBatch(bitmap, this._buffer, this._cursor);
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

    return(value) {
      this._end();
      return { value, done: true };
    }

    _end() {
      this._bitmap = null;
      this._buffer = noValues;
      this._count = 0;
    }

    [Symbol.iterator]() {
      return this;
    }
  }

  Object.defineProperty(RoaringBitmap64Iterator.prototype, Symbol.toStringTag, {
    value: 'RoaringBitmap64 Iterator',
    configurable: true,
  });

  /** Up to count values from the start of the bitmap, read in one batch. */
  function firstValues(bitmap, count) {
    const buffer = new BigUint64Array(count);
    const n = count === 0 ? 0 : readBatch(bitmap, buffer, new Float64Array([0, 0, -1]));
    return buffer.subarray(0, n);
  }

  const defaultContentLimit = 32000;

  const methods = {
    [Symbol.iterator]() {
      return new RoaringBitmap64Iterator(this);
    },

    /** "RoaringBitmap64:" and the size, as RoaringBitmap32's toString. */
    toString() {
      return `RoaringBitmap64:${this.size}`;
    },

    /**
     * The values in ascending order, comma-separated between "[" and "]", cut with "..." once the text reaches
     * maxLength characters (default 32000), as RoaringBitmap32's contentToString.
     */
    contentToString(maxLength) {
      const limit = typeof maxLength === 'number' && maxLength >= 0 ? Math.trunc(maxLength) : defaultContentLimit;
      if (this.isEmpty) return '[]';
      let text = '';
      for (const value of this) {
        if (text.length >= limit) {
          text += '...';
          break;
        }
        text += (text.length === 0 ? '[' : ',') + value;
      }
      return text.length === 3 && text === '...' ? '[...]' : `${text}]`;
    },

    /** util.inspect: class, size and the first values, e.g. "RoaringBitmap64(2) { 1n, 18446744073709551615n }". */
    [Symbol.for('nodejs.util.inspect.custom')](depth, options) {
      const name = (typeof this.constructor === 'function' && this.constructor.name) || 'RoaringBitmap64';
      const size = this.size;
      if (typeof size !== 'number') return `${name} {}`;
      const stylize = typeof options?.stylize === 'function' ? options.stylize : String;
      if (typeof depth === 'number' && depth < 0) return stylize(`[${name}(${size})]`, 'special');
      const maxArrayLength = options?.maxArrayLength ?? 20;
      const shown = firstValues(this, Math.max(0, Math.min(size, 20, maxArrayLength)));
      const parts = [];
      let chars = 0;
      for (let i = 0; i < shown.length && (i === 0 || chars < 72); i++) {
        const text = `${shown[i]}n`;
        chars += text.length + 2;
        parts.push(stylize(text, 'bigint'));
      }
      if (size > parts.length) parts.push(`... ${size - parts.length} more`);
      return parts.length === 0 ? `${name}(0) {}` : `${name}(${size}) { ${parts.join(', ')} }`;
    },
  };

  for (const key of Reflect.ownKeys(methods)) {
    Object.defineProperty(RoaringBitmap64.prototype, key, {
      value: methods[key],
      writable: true,
      enumerable: false,
      configurable: true,
    });
  }
}

// Asynchronous set algebra of both classes: the arguments are read here, the job is native.
{
  const { defineAlgebraAsync } = require('./algebra-async.js');
  defineAlgebraAsync(bitmap32.RoaringBitmap32, 'RoaringBitmap32');
  const algebra64 = bitmap32._algebraRoaringBitmap64;
  delete bitmap32._algebraRoaringBitmap64;
  defineAlgebraAsync(bitmap32.RoaringBitmap64, 'RoaringBitmap64', (op) => (inputs, callback, slices) => algebra64(op, inputs, callback, slices));
}

module.exports = bitmap32;
