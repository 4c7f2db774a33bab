'use strict';
// The asynchronous set algebra of both classes: static members that take their bitmaps as an array or any
// iterable, call the native job (held copy-on-write at the call, computed on the thread pool) and answer through a
// callback or a Promise, as deserializeAsync does.

// The members, with the number of bitmaps each takes (-1: any number, as an array or an iterable).
const members = [
  ['andAsync', 2],
  ['orAsync', 2],
  ['xorAsync', 2],
  ['andNotAsync', 2],
  ['andManyAsync', -1],
  ['orManyAsync', -1],
  ['xorManyAsync', -1],
  ['andCardinalityAsync', 2],
  ['orCardinalityAsync', 2],
  ['andManyCardinalityAsync', -1],
  ['orManyCardinalityAsync', -1],
];

/** The bitmaps of a many-input call as an array: an array as it is, any other iterable read out. */
function inputArray(className, name, bitmaps) {
  if (Array.isArray(bitmaps)) return bitmaps;
  if (bitmaps !== null && typeof bitmaps === 'object' && typeof bitmaps[Symbol.iterator] === 'function') {
    return Array.from(bitmaps);
  }
  throw new TypeError(`${className}::${name} expects an array or an iterable of ${className} instances`);
}

function checkCallback(className, name, callback) {
  if (callback !== undefined && typeof callback !== 'function') {
    throw new TypeError(`${className}::${name} callback must be a function`);
  }
}

/**
 * Puts the argument handling in front of the native members (each takes (inputs, callback, slices)): those the
 * class registered keep their place among its statics (RoaringBitmap32), or, given nativeOf (op number => the
 * native member), they are added with the attributes of the class's other statics (RoaringBitmap64). The native
 * members stay reachable under Symbol.for('bitmap32.algebraAsync'), where the tests choose the number of slices.
 */
function defineAlgebraAsync(Class, className, nativeOf) {
  const natives = {};
  for (const [op, [name, arity]] of members.entries()) {
    const job = nativeOf ? nativeOf(op) : Class[name];
    natives[name] = job;
    const member =
      arity === 2
        ? {
            [name](...args) {
              checkCallback(className, name, args[2]);
              return job([args[0], args[1]], args[2]);
            },
          }[name]
        : {
            [name](...args) {
              const inputs = inputArray(className, name, args[0]);
              checkCallback(className, name, args[1]);
              return job(inputs, args[1]);
            },
          }[name];
    Object.defineProperty(Class, name, nativeOf ? { value: member, writable: false, enumerable: false, configurable: false } : { value: member });
  }
  Object.defineProperty(Class, Symbol.for('bitmap32.algebraAsync'), { value: Object.freeze(natives) });
}

module.exports = { defineAlgebraAsync };
