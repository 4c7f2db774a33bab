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

// add answers the bitmap itself. Its change goes through a native function that optimized code calls as a fast
// function, directly; a fast function cannot answer an object, so the answer is given here. The method keeps the
// native one's place, attributes and length, and the receiver check is that function's signature.
{
  const { RoaringBitmap32 } = bitmap32;
  const addValue = bitmap32[Symbol.for('bitmap32.addValue')];
  const native = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, 'add');
  const { add } = {
    add(value) {
      addValue.call(this, value);
      return this;
    },
  };
  Object.defineProperty(add, 'length', { value: native.value.length });
  Object.defineProperty(RoaringBitmap32.prototype, 'add', { ...native, value: add });
}

const walks = require('./walks.js');

// RoaringBitmap32's walks: the whole bitmap through RoaringBitmap32BufferedIterator, ranges through the native range
// reader (walks.js).
{
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
  const rangeWalkVersion = bitmap32[Symbol.for('bitmap32.rangeWalkVersion')];
  const readRangeBatch = bitmap32[Symbol.for('bitmap32.readRangeBatch')];
  const { maxBatchLength } = walks;
  const rangeEndMax = 4294967296;
  const noValues = new Uint32Array(0);

  // A walk that has ended, or never started: its fill() answers 0 for ever. Iterators point at it instead of null,
  // so that next() never tests for null and the field keeps one kind of object.
  const finishedWalk = new RoaringBitmap32BufferedIterator(new RoaringBitmap32(), new Uint32Array(1));

  /** The whole bitmap, ascending, through RoaringBitmap32BufferedIterator (see walks.js on next()). */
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
  Object.setPrototypeOf(RoaringBitmap32Iterator.prototype, Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())));
  Object.defineProperty(RoaringBitmap32Iterator.prototype, Symbol.toStringTag, { value: 'RoaringBitmap32 Iterator', configurable: true });

  // The cursor [from, to, descending, version] is moved past each batch by the native reader, which marks it
  // finished (a negative version) at the first empty batch.
  const { RangeIterator, EntryIterator } = walks.defineRangeWalks({
    className: 'RoaringBitmap32',
    ValueArray: Uint32Array,
    readBatch: readRangeBatch,
    cursorOf: (from, to, descending, bitmap) => Float64Array.of(from, to, descending ? 1 : 0, rangeWalkVersion(bitmap)),
    finish: (cursor) => {
      cursor[3] = -1;
    },
    // Stands in for the walked bitmap once a ranged walk is finished, so that the walk no longer holds it.
    emptyBitmap: new RoaringBitmap32(),
  });

  {
    // Bounds above 2^31 and a bitmap of a subclass give the fields their most general forms at once.
    const oneValue = new RoaringBitmap32([0]);
    class Bitmap extends RoaringBitmap32 {}
    const highValue = new Bitmap([0, 4294967295]);
    walks.keepWalksWarm([RoaringBitmap32Iterator, RangeIterator], () => [
      new RoaringBitmap32Iterator(oneValue),
      new RoaringBitmap32Iterator(highValue),
      new RangeIterator(highValue, 0, rangeEndMax, false),
      new RangeIterator(highValue, 0, rangeEndMax, true),
    ]);
  }

  function readBound(value, fallback, method) {
    if (value === undefined) return fallback;
    if (typeof value !== 'number') {
      throw new TypeError(`RoaringBitmap32.prototype.${method}: start and end must be numbers or undefined`);
    }
    if (!(value >= 0 && value <= rangeEndMax) || Math.trunc(value) !== value) {
      throw new RangeError(`RoaringBitmap32.prototype.${method}: start and end must be integers from 0 to 4294967296`);
    }
    return value;
  }

  /** The walk that options ask for; method names the caller in errors. */
  function walk(bitmap, options, method) {
    if (options === undefined) return new RoaringBitmap32Iterator(bitmap);
    const [from, to, reverse] = walks.walkOptions('RoaringBitmap32', options, method, readBound, 0, rangeEndMax);
    if (!reverse && from === 0 && to === rangeEndMax) return new RoaringBitmap32Iterator(bitmap);
    return new RangeIterator(bitmap, from, to, reverse);
  }

  // keys is values, entries yields [v, v], forEach passes (v, v, bitmap).
  walks.installSetShape(RoaringBitmap32.prototype, {
    values(options = undefined) {
      return walk(this, options, 'values');
    },
    keys(options = undefined) {
      return walk(this, options, 'keys');
    },
    entries() {
      return new EntryIterator(new RoaringBitmap32Iterator(this));
    },
    forEach(callback, thisArg = undefined) {
      walks.forEachCallback('RoaringBitmap32', callback);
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
  }, true);
}

const { everyValue: everyValue64 } = require('./bitmap64.js').installBitmap64(bitmap32);
require('./set-methods.js').installSetMethods(bitmap32, everyValue64);
require('./frozen-files.js').installFrozenFiles(bitmap32);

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

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.toStringTag, { value: 'RoaringBitmap32', configurable: true });
  Object.defineProperty(RoaringBitmap32.prototype, Symbol.for('nodejs.util.inspect.custom'), {
    value: inspectRoaringBitmap32,
    writable: true,
    enumerable: false,
    configurable: true,
  });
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
