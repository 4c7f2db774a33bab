'use strict';
// The language's Set methods (union ... isDisjointFrom), written out step by step from the standard's algorithms
// over a receiver that is a Set, for engines (like Node.js 20) that do not have them. `other` is read through the
// standard's GetSetRecord, so the reference accepts any set-like object, a RoaringBitmap32 included.

const DONE = Symbol('done');

const isObject = (value) => value !== null && (typeof value === 'object' || typeof value === 'function');

function toIntegerOrInfinity(number) {
  if (number === Infinity || number === -Infinity) return number;
  return Math.trunc(number) + 0;
}

function getSetRecord(obj) {
  if (!isObject(obj)) throw new TypeError('GetSetRecord: not an object');
  const rawSize = obj.size;
  const numSize = +rawSize;
  if (Number.isNaN(numSize)) throw new TypeError('GetSetRecord: size is NaN');
  const intSize = toIntegerOrInfinity(numSize);
  if (intSize < 0) throw new RangeError('GetSetRecord: negative size');
  const has = obj.has;
  if (typeof has !== 'function') throw new TypeError('GetSetRecord: has is not callable');
  const keys = obj.keys;
  if (typeof keys !== 'function') throw new TypeError('GetSetRecord: keys is not callable');
  return { set: obj, size: intSize, has, keys };
}

function getIteratorFromMethod(obj, method) {
  const iterator = Reflect.apply(method, obj, []);
  if (!isObject(iterator)) throw new TypeError('GetIteratorFromMethod: not an object');
  return { iterator, next: iterator.next };
}

function iteratorStepValue(record) {
  const result = Reflect.apply(record.next, record.iterator, []);
  if (!isObject(result)) throw new TypeError('IteratorStep: result is not an object');
  if (result.done) return DONE;
  return result.value;
}

function iteratorClose(record) {
  const close = record.iterator.return;
  if (close === undefined || close === null) return;
  if (typeof close !== 'function') throw new TypeError('IteratorClose: return is not callable');
  const result = Reflect.apply(close, record.iterator, []);
  if (!isObject(result)) throw new TypeError('IteratorClose: result is not an object');
}

const canonical = (value) => (value === 0 ? 0 : value);
const callHas = (record, value) => Boolean(Reflect.apply(record.has, record.set, [value]));

const setAlgorithms = {
  union(O, other) {
    const record = getSetRecord(other);
    const keys = getIteratorFromMethod(record.set, record.keys);
    const result = new Set(O);
    for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) result.add(canonical(next));
    return result;
  },
  intersection(O, other) {
    const record = getSetRecord(other);
    const result = new Set();
    if (O.size <= record.size) {
      for (const e of O) if (callHas(record, e)) result.add(e);
    } else {
      const keys = getIteratorFromMethod(record.set, record.keys);
      for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) {
        if (O.has(canonical(next))) result.add(canonical(next));
      }
    }
    return result;
  },
  difference(O, other) {
    const record = getSetRecord(other);
    const result = new Set(O);
    if (O.size <= record.size) {
      for (const e of [...result]) if (callHas(record, e)) result.delete(e);
    } else {
      const keys = getIteratorFromMethod(record.set, record.keys);
      for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) result.delete(canonical(next));
    }
    return result;
  },
  symmetricDifference(O, other) {
    const record = getSetRecord(other);
    const keys = getIteratorFromMethod(record.set, record.keys);
    const result = new Set(O);
    for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) {
      const value = canonical(next);
      if (O.has(value)) result.delete(value);
      else result.add(value);
    }
    return result;
  },
  isSubsetOf(O, other) {
    const record = getSetRecord(other);
    if (O.size > record.size) return false;
    for (const e of O) if (!callHas(record, e)) return false;
    return true;
  },
  isSupersetOf(O, other) {
    const record = getSetRecord(other);
    if (O.size < record.size) return false;
    const keys = getIteratorFromMethod(record.set, record.keys);
    for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) {
      if (!O.has(canonical(next))) {
        iteratorClose(keys);
        return false;
      }
    }
    return true;
  },
  isDisjointFrom(O, other) {
    const record = getSetRecord(other);
    if (O.size <= record.size) {
      for (const e of O) if (callHas(record, e)) return false;
      return true;
    }
    const keys = getIteratorFromMethod(record.set, record.keys);
    for (let next = iteratorStepValue(keys); next !== DONE; next = iteratorStepValue(keys)) {
      if (O.has(canonical(next))) {
        iteratorClose(keys);
        return false;
      }
    }
    return true;
  },
};

module.exports = { setAlgorithms };
