'use strict';
// How the prototype methods are registered: the read-only ones are side-effect free, so that debugger and REPL
// previews (which evaluate with throwOnSideEffect) run them as they run Set.prototype.has; every method refuses
// `new`.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const inspector = require('node:inspector');

const { RoaringBitmap32 } = require('..');

const readOnly = [
  'minimum()', 'maximum()', 'contains(3)', 'has(3)', 'isSubset(other)', 'isStrictSubset(other)', 'isEqual(other)',
  'intersects(other)', 'andCardinality(other)', 'orCardinality(other)', 'andNotCardinality(other)',
  'xorCardinality(other)', 'jaccardIndex(other)', 'rank(3)', 'select(0)', 'getSerializationSizeInBytes()',
  'toString()', 'contentToString()', 'statistics()', 'containsRange(1, 3)', 'hasRange(1, 3)', 'rangeCardinality(0, 9)',
  'nextValue(2)', 'previousValue(2)', 'nextAbsentValue(2)', 'previousAbsentValue(2)',
];
const changing = ['add(9)', 'tryAdd(9)', 'remove(1)', 'delete(1)', 'clear()', 'addMany([9])', 'runOptimize()',
  'shrinkToFit()', 'flipRange(0, 4)', 'addRange(0, 4)', 'removeRange(0, 4)', 'copyFrom([9])', 'andInPlace(other)'];

describe('prototype method registration', () => {
  const session = new inspector.Session();
  const evaluate = (expression) =>
    new Promise((resolve, reject) => {
      session.post('Runtime.evaluate', { expression, throwOnSideEffect: true, returnByValue: true }, (error, result) =>
        (error ? reject(error) : resolve(result)));
    });

  before(() => {
    session.connect();
    globalThis.sideEffectsBitmap = new RoaringBitmap32([1, 2, 3, 70000]);
    globalThis.sideEffectsOther = new RoaringBitmap32([2, 3]);
  });
  after(() => {
    session.disconnect();
    delete globalThis.sideEffectsBitmap;
    delete globalThis.sideEffectsOther;
  });

  const call = (method) => `sideEffectsBitmap.${method.replace(/other/g, 'sideEffectsOther')}`;

  for (const method of readOnly) {
    it(`${method.replace(/\(.*/, '')} runs where side effects are refused, with the answer of a plain call`, async () => {
      const { result, exceptionDetails } = await evaluate(call(method));
      assert.equal(exceptionDetails, undefined);
      const plain = new Function('sideEffectsBitmap', 'sideEffectsOther', `return ${call(method)};`)(
        globalThis.sideEffectsBitmap, globalThis.sideEffectsOther);
      assert.deepEqual(result.value, typeof plain === 'object' ? { ...plain } : plain);
    });
  }

  for (const method of changing) {
    it(`${method.replace(/\(.*/, '')} is refused where side effects are, and changes nothing`, async () => {
      const before = [...globalThis.sideEffectsBitmap];
      const { exceptionDetails } = await evaluate(call(method));
      assert.ok(exceptionDetails, 'a side effect is reported');
      assert.deepEqual([...globalThis.sideEffectsBitmap], before);
    });
  }

  it('every prototype method refuses new with a TypeError', () => {
    const bitmap = new RoaringBitmap32([1]);
    const names = Object.getOwnPropertyNames(RoaringBitmap32.prototype).filter((name) => {
      const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, name);
      return name !== 'constructor' && typeof descriptor.value === 'function';
    });
    assert.ok(names.length > 40);
    for (const name of names) {
      const method = bitmap[name];
      assert.throws(() => new method(), TypeError, name);
    }
    assert.deepEqual([...bitmap], [1]);
  });
});
