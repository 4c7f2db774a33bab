'use strict';
// RoaringBitmap64's JavaScript members (a non-enumerable export, so the enumerable keys stay those of the 32-bit
// module): its walks, through the machinery of walks.js over the native range reader; text forms; util.inspect.

const walks = require('./walks.js');

function installBitmap64(bitmap32) {
  const { RoaringBitmap64, _readRoaringBitmap64: readBatch } = bitmap32;
  delete bitmap32._readRoaringBitmap64;

  // add answers the bitmap itself; its change goes through a native function that optimized code calls as a fast
  // function, which cannot answer an object (as for RoaringBitmap32's add, index.js).
  {
    const addValue = bitmap32[Symbol.for('bitmap32.addValue64')];
    const native = Object.getOwnPropertyDescriptor(RoaringBitmap64.prototype, 'add');
    const { add } = {
      add(value) {
        addValue.call(this, value);
        return this;
      },
    };
    Object.defineProperty(add, 'length', { value: native.value.length });
    Object.defineProperty(RoaringBitmap64.prototype, 'add', { ...native, value: add });
  }
  const { maxBatchLength } = walks;
  const top = 2n ** 64n;
  const lowMask = 0xffffffffn;

  // The cursor [start high, start low, end high, end low, descending, version] is moved past each batch by the
  // native reader, which takes the version when it reads the first batch (-2) and marks the cursor finished (-1) at
  // the first empty one. Bounds travel as 32-bit halves: a double cannot hold every 64-bit value.
  const cursorOf = (from, to, descending) =>
    Float64Array.of(Number(from >> 32n), Number(from & lowMask), Number(to >> 32n), Number(to & lowMask), descending ? 1 : 0, -2);
  const finish = (cursor) => {
    cursor[5] = -1;
  };
  const emptyBitmap = new RoaringBitmap64();
  const { RangeIterator, EntryIterator } = walks.defineRangeWalks({
    className: 'RoaringBitmap64',
    ValueArray: BigUint64Array,
    readBatch,
    cursorOf,
    finish,
    emptyBitmap,
  });

  {
    class Bitmap extends RoaringBitmap64 {}
    const values = new Bitmap([0n, 2n ** 32n, top - 1n]);
    walks.keepWalksWarm([RangeIterator], () => [
      new RangeIterator(values, 0n, top, false),
      new RangeIterator(values, 0n, top, true),
    ]);
  }

  function readBound(value, fallback, method) {
    if (value === undefined) return fallback;
    if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) return BigInt(value);
    if (typeof value !== 'bigint' && typeof value !== 'number') {
      throw new TypeError(`RoaringBitmap64.prototype.${method}: start and end must be bigints, numbers or undefined`);
    }
    if (typeof value === 'number' || value < 0n || value > top) {
      throw new RangeError(`RoaringBitmap64.prototype.${method}: start and end must be integers from 0 to 2^64`);
    }
    return value;
  }

  /**
   * The native reader refuses a receiver that is not a RoaringBitmap64 itself (a Proxy of one, an object inheriting
   * from one); read() makes the first read of a walk, and its error then names the member called, not the reader.
   */
  function namingMember(method, read) {
    try {
      return read();
    } catch (error) {
      if (error instanceof TypeError && error.message.startsWith('RoaringBitmap64::readBatch')) {
        throw new TypeError(`RoaringBitmap64.prototype.${method}: the receiver must be a RoaringBitmap64`);
      }
      throw error;
    }
  }

  /** A walk over [from, to). */
  function rangeWalk(bitmap, from, to, reverse, method) {
    return namingMember(method, () => new RangeIterator(bitmap, from, to, reverse));
  }

  function firstBatch(bitmap, buffer, cursor, method) {
    return namingMember(method, () => readBatch(bitmap, buffer, cursor));
  }

  function walk(bitmap, options, method) {
    if (options === undefined) return rangeWalk(bitmap, 0n, top, false, method);
    const [from, to, reverse] = walks.walkOptions('RoaringBitmap64', options, method, readBound, 0n, top);
    return rangeWalk(bitmap, from, to, reverse, method);
  }

  walks.installSetShape(RoaringBitmap64.prototype, {
    values(options = undefined) {
      return walk(this, options, 'values');
    },
    keys(options = undefined) {
      return walk(this, options, 'keys');
    },
    entries() {
      return new EntryIterator(walk(this, undefined, 'entries'));
    },
    forEach(callback, thisArg = undefined) {
      walks.forEachCallback('RoaringBitmap64', callback);
      const size = this.size;
      if (size === 0) return;
      // Batches read straight into a buffer: no iterator objects between the values and the callback.
      const buffer = new BigUint64Array(size < maxBatchLength ? size : maxBatchLength);
      const cursor = cursorOf(0n, top, false);
      const plain = thisArg === undefined;
      for (let count = firstBatch(this, buffer, cursor, 'forEach'); count !== 0; count = readBatch(this, buffer, cursor)) {
        for (let i = 0; i < count; i++) {
          const value = buffer[i];
          if (plain) callback(value, value, this);
          else callback.call(thisArg, value, value, this);
        }
      }
    },
  }, false);

  /** Up to count values from the start of a bitmap, read in one batch; null when it is not a bitmap itself. */
  function firstValues(bitmap, count) {
    const buffer = new BigUint64Array(count);
    try {
      return buffer.subarray(0, count === 0 ? 0 : readBatch(bitmap, buffer, cursorOf(0n, top, false)));
    } catch {
      return null;
    }
  }

  function describe(bitmap, depth, options) {
    const name = (typeof bitmap.constructor === 'function' && bitmap.constructor.name) || 'RoaringBitmap64';
    const size = bitmap.size;
    if (typeof size !== 'number') return `${name} {}`; // the prototype itself: no native bitmap behind it
    const stylize = typeof options?.stylize === 'function' ? options.stylize : String;
    if (typeof depth === 'number' && depth < 0) return stylize(`[${name}(${size})]`, 'special');
    const maxArrayLength = options?.maxArrayLength ?? 20;
    const shown = firstValues(bitmap, Math.max(0, Math.min(size, 20, maxArrayLength)));
    if (shown === null) return `${name}(${size}) {}`;
    const parts = [];
    let chars = 0;
    for (let i = 0; i < shown.length && (i === 0 || chars < 72); i++) {
      const text = `${shown[i]}n`;
      chars += text.length + 2;
      parts.push(stylize(text, 'bigint'));
    }
    if (size > parts.length) parts.push(`... ${size - parts.length} more`);
    return parts.length === 0 ? `${name}(0) {}` : `${name}(${size}) { ${parts.join(', ')} }`;
  }

  const defaultContentLimit = 32000;

  const methods = {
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
      for (const value of walk(this, undefined, 'contentToString')) {
        if (text.length >= limit) {
          text += '...';
          break;
        }
        text += (text.length === 0 ? '[' : ',') + value;
      }
      return text.length === 3 && text === '...' ? '[...]' : `${text}]`;
    },

    /**
     * util.inspect: class, size and the first values, e.g. "RoaringBitmap64(2) { 1n, 18446744073709551615n }".
     * Inspection never throws: a receiver that only looks like a bitmap (a Proxy of one, an object inheriting from
     * one, the prototype) shows what can be read of it, and anything that throws gives the bare class name.
     */
    [Symbol.for('nodejs.util.inspect.custom')](depth, options) {
      try {
        return describe(this, depth, options);
      } catch {
        return 'RoaringBitmap64 {}';
      }
    },
  };

  Object.defineProperty(RoaringBitmap64.prototype, Symbol.toStringTag, { value: 'RoaringBitmap64', configurable: true });
  for (const key of Reflect.ownKeys(methods)) {
    Object.defineProperty(RoaringBitmap64.prototype, key, {
      value: methods[key],
      writable: true,
      enumerable: false,
      configurable: true,
    });
  }

  /** Calls visit with each value of bitmap, ascending, until it returns false; true when all were seen. */
  function everyValue(bitmap, visit) {
    const size = bitmap.size;
    if (size === 0) return true;
    const buffer = new BigUint64Array(size < maxBatchLength ? size : maxBatchLength);
    const cursor = cursorOf(0n, top, false);
    for (let count = readBatch(bitmap, buffer, cursor); count !== 0; count = readBatch(bitmap, buffer, cursor)) {
      for (let i = 0; i < count; i++) {
        if (!visit(buffer[i])) return false;
      }
    }
    return true;
  }

  return { everyValue };
}

module.exports = { installBitmap64 };
