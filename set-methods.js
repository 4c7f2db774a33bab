'use strict';
// The language's Set methods on RoaringBitmap32 and RoaringBitmap64: union, intersection, difference,
// symmetricDifference, isSubsetOf, isSupersetOf and isDisjointFrom. Another bitmap of the same class is handled by the
// native method of the same name in one native call. Anything else is read as a set-like object the way Set.prototype's methods read it: `size`, `has` and `keys`
// are read once in that order and checked, the smaller side decides which of `has` and `keys` is used, and results
// and early exits follow the same steps, so a set-like sees the same calls from a bitmap as from a Set.
//
// A value of a set-like that the class cannot hold (RoaringBitmap32: not a 32-bit unsigned integer; RoaringBitmap64:
// not a bigint from 0 to 2^64 - 1) is in no bitmap: intersection, difference and the predicates treat it as absent,
// and union and symmetricDifference, whose result would have to hold it, throw naming it (a RangeError; on
// RoaringBitmap64 a TypeError for a value that is not a bigint at all). The receiver's own values are read from a private copy taken when the method first needs
// them, so a set-like whose `has` or `next` changes the receiver sees no half-read state.

// Captured once: later changes to the prototypes cannot reroute these calls.
const callFunction = Function.prototype.call.bind(Function.prototype.call);
const names = ['union', 'intersection', 'difference', 'symmetricDifference', 'isSubsetOf', 'isSupersetOf', 'isDisjointFrom'];
const DONE = Object.freeze({});
// Values gathered from a set-like go to the result in batches of this many: one native call per batch, and
// bounded memory whatever the set-like yields.
const batchLength = 65536;

const isObject = (value) => value !== null && (typeof value === 'object' || typeof value === 'function');

function describe(value) {
  switch (typeof value) {
    case 'string':
      return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}...` : value);
    case 'bigint':
      return `${value}n`;
    case 'symbol':
      return value.toString();
    case 'object':
      return value === null ? 'null' : 'an object';
    case 'function':
      return 'a function';
    default:
      return String(value);
  }
}

/**
 * Installs the seven methods on one class: Class and its className (for messages), ValueArray (what its addMany
 * takes in bulk), isValue(value) (whether the class can hold the value), refuse(message, value) (the error for one it
 * cannot hold), everyValue(snapshot, visit) (calls visit with each value of snapshot, ascending, until it returns
 * false; true when all were seen) and enumerable (as the class's native members are).
 */
function installOn({ Class, className, ValueArray, isValue, valueText, refuse, everyValue: walkValues, enumerable }) {
  const proto = Class.prototype;
  const { has, add, remove, addMany, removeMany, clone } = proto;
  const withBitmap = {};
  for (const name of names) withBitmap[name] = proto[name];

  /** The set-like record: size (an integer or Infinity), has and keys, read and checked in the language's order. */
  function getSetRecord(method, other) {
    if (!isObject(other)) {
      throw new TypeError(`${className}::${method} - expects a ${className} or a set-like object (size, has, keys), got ${describe(other)}`);
    }
    const rawSize = other.size;
    const numSize = +rawSize; // ToNumber: a BigInt or a Symbol throws its own TypeError here
    if (numSize !== numSize) {
      throw new TypeError(`${className}::${method} - the set-like's size must be a number, got ${describe(rawSize)}`);
    }
    const intSize = numSize === Infinity || numSize === -Infinity ? numSize : Math.trunc(numSize) + 0;
    if (intSize < 0) {
      throw new RangeError(`${className}::${method} - the set-like's size must not be negative, got ${describe(rawSize)}`);
    }
    const hasMethod = other.has;
    if (typeof hasMethod !== 'function') {
      throw new TypeError(`${className}::${method} - the set-like's has must be a function, got ${describe(hasMethod)}`);
    }
    const keysMethod = other.keys;
    if (typeof keysMethod !== 'function') {
      throw new TypeError(`${className}::${method} - the set-like's keys must be a function, got ${describe(keysMethod)}`);
    }
    return { set: other, size: intSize, has: hasMethod, keys: keysMethod };
  }

  function openKeys(method, record) {
    const iterator = callFunction(record.keys, record.set);
    if (!isObject(iterator)) {
      throw new TypeError(`${className}::${method} - the set-like's keys() must return an object, got ${describe(iterator)}`);
    }
    const next = iterator.next;
    if (typeof next !== 'function') {
      throw new TypeError(`${className}::${method} - the set-like's keys() must return an iterator whose next is a function, got ${describe(next)}`);
    }
    return { iterator, next };
  }

  /** The next value of the set-like's keys (-0 read as 0), or DONE. */
  function step(method, keys) {
    const result = callFunction(keys.next, keys.iterator);
    if (!isObject(result)) {
      throw new TypeError(`${className}::${method} - the set-like's iterator result must be an object, got ${describe(result)}`);
    }
    if (result.done) return DONE;
    const value = result.value;
    return value === 0 ? 0 : value;
  }

  /** Lets the set-like's iterator go after an answer was found early. */
  function closeKeys(method, keys) {
    const close = keys.iterator.return;
    if (close === undefined || close === null) return;
    if (typeof close !== 'function') {
      throw new TypeError(`${className}::${method} - the set-like's iterator return must be a function, got ${describe(close)}`);
    }
    const result = callFunction(close, keys.iterator);
    if (!isObject(result)) {
      throw new TypeError(`${className}::${method} - the set-like's iterator return() must return an object, got ${describe(result)}`);
    }
  }

  /** Closes the set-like's iterator and throws the RangeError for a value no bitmap can hold. */
  function refuseValue(method, keys, value) {
    const error = refuse(`${className}::${method} - the set-like holds ${describe(value)}, which is not ${valueText}`, value);
    try {
      const close = keys.iterator.return;
      if (close !== undefined && close !== null) callFunction(close, keys.iterator);
    } catch {
      // The RangeError is the answer; an error while closing does not replace it.
    }
    throw error;
  }

  /** Values gathered for one native bulk call at a time. */
  class Batch {
    constructor(target, operation) {
      this.items = new ValueArray(64);
      this.length = 0;
      this.target = target;
      this.operation = operation;
    }

    push(value) {
      if (this.length === this.items.length) {
        if (this.length === batchLength) {
          this.flush();
        } else {
          const grown = new ValueArray(this.length * 2);
          grown.set(this.items);
          this.items = grown;
        }
      }
      this.items[this.length++] = value;
    }

    flush() {
      if (this.length !== 0) callFunction(this.operation, this.target, this.items.subarray(0, this.length));
      this.length = 0;
    }
  }

  /** Calls visit with each value of a copy of bitmap, ascending, until it returns false; true when all were seen. */
  function everyValue(bitmap, visit) {
    return walkValues(callFunction(clone, bitmap), visit);
  }

  const methods = {
    union(other) {
      const answer = callFunction(withBitmap.union, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('union', other);
      const keys = openKeys('union', record);
      const result = callFunction(clone, this);
      const batch = new Batch(result, addMany);
      for (let value = step('union', keys); value !== DONE; value = step('union', keys)) {
        if (!isValue(value)) refuseValue('union', keys, value);
        batch.push(value);
      }
      batch.flush();
      return result;
    },

    intersection(other) {
      const answer = callFunction(withBitmap.intersection, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('intersection', other);
      const result = new Class();
      const batch = new Batch(result, addMany);
      if (this.size <= record.size) {
        everyValue(this, (value) => {
          if (callFunction(record.has, record.set, value)) batch.push(value);
          return true;
        });
      } else {
        const keys = openKeys('intersection', record);
        for (let value = step('intersection', keys); value !== DONE; value = step('intersection', keys)) {
          if (isValue(value) && callFunction(has, this, value)) batch.push(value);
        }
      }
      batch.flush();
      return result;
    },

    difference(other) {
      const answer = callFunction(withBitmap.difference, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('difference', other);
      if (this.size <= record.size) {
        const result = new Class();
        const batch = new Batch(result, addMany);
        everyValue(this, (value) => {
          if (!callFunction(record.has, record.set, value)) batch.push(value);
          return true;
        });
        batch.flush();
        return result;
      }
      const result = callFunction(clone, this);
      const keys = openKeys('difference', record);
      const batch = new Batch(result, removeMany);
      for (let value = step('difference', keys); value !== DONE; value = step('difference', keys)) {
        if (isValue(value)) batch.push(value);
      }
      batch.flush();
      return result;
    },

    symmetricDifference(other) {
      const answer = callFunction(withBitmap.symmetricDifference, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('symmetricDifference', other);
      const keys = openKeys('symmetricDifference', record);
      const result = callFunction(clone, this);
      for (let value = step('symmetricDifference', keys); value !== DONE; value = step('symmetricDifference', keys)) {
        if (!isValue(value)) refuseValue('symmetricDifference', keys, value);
        // Membership is asked of the receiver as it is now, as the language does it, not of the copy.
        if (callFunction(has, this, value)) callFunction(remove, result, value);
        else callFunction(add, result, value);
      }
      return result;
    },

    isSubsetOf(other) {
      const answer = callFunction(withBitmap.isSubsetOf, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('isSubsetOf', other);
      if (this.size > record.size) return false;
      return everyValue(this, (value) => Boolean(callFunction(record.has, record.set, value)));
    },

    isSupersetOf(other) {
      const answer = callFunction(withBitmap.isSupersetOf, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('isSupersetOf', other);
      if (this.size < record.size) return false;
      const keys = openKeys('isSupersetOf', record);
      for (let value = step('isSupersetOf', keys); value !== DONE; value = step('isSupersetOf', keys)) {
        if (!isValue(value) || !callFunction(has, this, value)) {
          closeKeys('isSupersetOf', keys);
          return false;
        }
      }
      return true;
    },

    isDisjointFrom(other) {
      const answer = callFunction(withBitmap.isDisjointFrom, this, other);
      if (answer !== undefined) return answer;
      const record = getSetRecord('isDisjointFrom', other);
      if (this.size <= record.size) {
        return everyValue(this, (value) => !callFunction(record.has, record.set, value));
      }
      const keys = openKeys('isDisjointFrom', record);
      for (let value = step('isDisjointFrom', keys); value !== DONE; value = step('isDisjointFrom', keys)) {
        if (isValue(value) && callFunction(has, this, value)) {
          closeKeys('isDisjointFrom', keys);
          return false;
        }
      }
      return true;
    },
  };

  // Same names, same places in the prototype: redefining an existing property keeps its position.
  for (const name of names) {
    Object.defineProperty(proto, name, { value: methods[name], writable: true, enumerable, configurable: true });
  }
}

/** The methods on both classes; everyValue64 walks a RoaringBitmap64 as everyValue below walks a RoaringBitmap32. */
function installSetMethods({ RoaringBitmap32, RoaringBitmap32BufferedIterator, RoaringBitmap64 }, everyValue64) {
  const { fill } = RoaringBitmap32BufferedIterator.prototype;
  const walkBatchLength = 4096;
  installOn({
    Class: RoaringBitmap32,
    className: 'RoaringBitmap32',
    ValueArray: Uint32Array,
    isValue: (value) => typeof value === 'number' && value >>> 0 === value,
    valueText: 'a 32-bit unsigned integer',
    refuse: (message) => new RangeError(message),
    enumerable: true,
    everyValue(snapshot, visit) {
      const size = snapshot.size;
      if (size === 0) return true;
      const buffer = new Uint32Array(size < walkBatchLength ? size : walkBatchLength);
      const walk = new RoaringBitmap32BufferedIterator(snapshot, buffer);
      for (let count = walk.n; count !== 0; count = callFunction(fill, walk)) {
        for (let i = 0; i < count; i++) {
          if (!visit(buffer[i])) return false;
        }
      }
      return true;
    },
  });
  installOn({
    Class: RoaringBitmap64,
    className: 'RoaringBitmap64',
    ValueArray: BigUint64Array,
    isValue: (value) => typeof value === 'bigint' && value >= 0n && value <= 0xffffffffffffffffn,
    valueText: 'a bigint from 0 to 2^64 - 1',
    refuse: (message, value) => (typeof value === 'bigint' ? new RangeError(message) : new TypeError(message)),
    everyValue: everyValue64,
    enumerable: false,
  });
}

module.exports = { installSetMethods };
