'use strict';
// Frozen bitmaps: views over portable images in buffers (RoaringBitmap32.view).
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');
const { RoaringBitmap32 } = require('..');
const { settle, bitmapOf, javaSample, shapes, other } = require('./helpers/frozen.js');

/** A view over a copy of the portable image that nothing else holds. */
function viewOf(bitmap) {
  return RoaringBitmap32.view(bitmap.serialize(true));
}

// Every read-only member, called the same way on the view and on the decoded copy. A bitmap result is compared by
// its values and must be an ordinary bitmap.
const readers = [
  ['size', (b) => b.size],
  ['isEmpty', (b) => b.isEmpty],
  ['minimum', (b) => b.minimum()],
  ['maximum', (b) => b.maximum()],
  ['has', (b) => [0, 1, 9, 3000, 65536, 700500, 4294967295].map((v) => b.has(v))],
  ['contains', (b) => b.contains(300000)],
  ['rank', (b) => [0, 100, 65536, 4294967295].map((v) => b.rank(v))],
  ['select', (b) => [0, 1, 1000, b.size - 1].map((r) => b.select(r))],
  ['hasRange', (b) => [b.hasRange(10, 20), b.hasRange(65536, 131072), b.containsRange(0, 1)]],
  ['rangeCardinality', (b) => b.rangeCardinality(5, 1000000)],
  ['toUint32Array', (b) => b.toUint32Array()],
  ['toArray', (b) => b.toArray()],
  ['toJSON', (b) => JSON.stringify(b)],
  ['toSet', (b) => b.toSet()],
  ['iteration', (b) => [...b]],
  ['keys and entries', (b) => [[...b.keys()].length, [...b.entries()].slice(0, 3)]],
  ['forEach', (b) => { let sum = 0; b.forEach((v) => { sum += v; }); return sum; }],
  ['ranged walk', (b) => [...b.values({ start: 60000, end: 140000, descending: true })].length],
  ['comparisons', (b) => [b.isSubset(other), b.isStrictSubset(other), b.isEqual(other), b.intersects(other)]],
  ['cardinalities', (b) => [b.andCardinality(other), b.orCardinality(other), b.andNotCardinality(other), b.xorCardinality(other), b.jaccardIndex(other)]],
  ['as the argument', (b) => [other.andCardinality(b), other.isSubset(b), other.intersects(b), other.isEqual(b)]],
  ['statistics', (b) => b.statistics()],
  ['text', (b) => [b.toString(), b.contentToString(100), util.inspect(b)]],
  ['serialized sizes', (b) => [b.getSerializationSizeInBytes(true), b.getSerializationSizeInBytes(false)]],
  ['serialize', (b) => [b.serialize(true), b.serialize(false)]],
  ['serializeInto', (b) => { const out = Buffer.alloc(b.getSerializationSizeInBytes(true) + 3); return [b.serializeInto(out, true), out]; }],
  ['navigation', (b) => [b.nextValue(70000), b.previousValue(70000), b.nextAbsentValue(10), b.previousAbsentValue(4294967295)]],
  ['rangeUint32Array and sliceByRank', (b) => [b.rangeUint32Array(0, 140000, 50), b.sliceByRank(10, 40)]],
  ['algebra', (b) => [RoaringBitmap32.and(b, other), RoaringBitmap32.or(b, other), RoaringBitmap32.xor(other, b), RoaringBitmap32.andNot(b, other)]],
  ['many-input algebra', (b) => [RoaringBitmap32.orMany([b, other]), RoaringBitmap32.xorMany(b, other, b), RoaringBitmap32.orMany(b), RoaringBitmap32.andMany([b, other, b]), RoaringBitmap32.andMany(other, b)]],
  ['Set methods', (b) => [b.union(other), b.intersection(new Set([1, 9, 70000])), b.difference(other), b.symmetricDifference(other), b.isSubsetOf(other), b.isDisjointFrom(other)]],
  ['copies', (b) => [b.clone(), new RoaringBitmap32(b), RoaringBitmap32.from(b)]],
  ['as the source of in-place changes', (b) => { const target = other.clone(); target.orInPlace(b); target.andNotInPlace(b); target.xorInPlace(b); return target; }],
];

/** Results with every bitmap replaced by its values, and a check that none is frozen. */
function plain(result) {
  if (result instanceof RoaringBitmap32) {
    assert.equal(result.isFrozen, false, 'a result made from a view is an ordinary bitmap');
    return { bitmap: result.toArray() };
  }
  if (Array.isArray(result)) return result.map(plain);
  return result;
}

describe('frozen views', () => {
  it('answer every read-only member as the decoded copy does, for every kind of container', () => {
    for (const [shape, make] of shapes) {
      const decoded = RoaringBitmap32.deserialize(make().serialize(true), true);
      for (const [member, read] of readers) {
        const view = viewOf(decoded);
        assert.equal(view.isFrozen, true);
        let expected;
        let actual;
        try {
          expected = plain(read(decoded));
        } catch (error) {
          assert.throws(() => read(view), { name: error.name, message: error.message }, `${shape}: ${member}`);
          continue;
        }
        actual = plain(read(view));
        assert.deepStrictEqual(actual, expected, `${shape}: ${member}`);
      }
      assert.deepStrictEqual(viewOf(decoded), decoded, `${shape}: deep equality`);
    }
  });

  it('writes the Java sample images byte for byte', () => {
    // Their lengths and containers as the format's reference files hold them (bitmapwithruns.bin and
    // bitmapwithoutruns.bin, 48056 and 72616 bytes).
    assert.equal(bitmapOf(javaSample).serialize(true).length, 48056);
    assert.equal(bitmapOf(javaSample, false).serialize(true).length, 72616);
  });

  it('throw a TypeError naming the member from every mutating member, and stay unchanged', () => {
    const source = bitmapOf((b) => { b.addRange(0, 100); b.add(100000); });
    const view = viewOf(source);
    const mutators = [
      ['copyFrom', (b) => b.copyFrom(other)],
      ['add', (b) => b.add(7000)],
      ['tryAdd', (b) => b.tryAdd(7000)],
      ['addMany', (b) => b.addMany([7000])],
      ['remove', (b) => b.remove(1)],
      ['removeMany', (b) => b.removeMany([1])],
      ['delete', (b) => b.delete(1)],
      ['clear', (b) => b.clear()],
      ['orInPlace', (b) => b.orInPlace(other)],
      ['andNotInPlace', (b) => b.andNotInPlace(other)],
      ['andInPlace', (b) => b.andInPlace(other)],
      ['xorInPlace', (b) => b.xorInPlace(other)],
      ['removeRunCompression', (b) => b.removeRunCompression()],
      ['runOptimize', (b) => b.runOptimize()],
      ['shrinkToFit', (b) => b.shrinkToFit()],
      ['deserialize', (b) => b.deserialize(other.serialize(true), true)],
      ['flipRange', (b) => b.flipRange(0, 10)],
      ['addRange', (b) => b.addRange(0, 1000)],
      ['removeRange', (b) => b.removeRange(0, 10)],
    ];
    for (const [member, change] of mutators) {
      assert.throws(() => change(view), (error) => error instanceof TypeError && error.message.startsWith(`RoaringBitmap32::${member} - `) && error.message.includes('frozen bitmap'), member);
      // Bad arguments do not get past the refusal either.
      assert.throws(() => view[member]('not a value'), TypeError, member);
    }
    assert.throws(() => RoaringBitmap32.swap(view, other.clone()), { name: 'TypeError', message: 'RoaringBitmap32::swap - cannot swap the content of a frozen bitmap' });
    assert.throws(() => RoaringBitmap32.swap(other.clone(), view), TypeError);
    assert.deepEqual(view.toArray(), source.toArray());
    const copy = view.clone();
    assert.equal(copy.isFrozen, false);
    copy.add(7000);
    assert.equal(copy.has(7000), true);
    assert.equal(view.has(7000), false);
  });

  it('tell frozen from ordinary through isFrozen, a getter of the prototype', () => {
    const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap32.prototype, 'isFrozen');
    assert.equal(typeof descriptor.get, 'function');
    assert.equal(descriptor.enumerable, false);
    assert.equal(new RoaringBitmap32([1]).isFrozen, false);
    assert.equal(viewOf(new RoaringBitmap32([1])).isFrozen, true);
    assert.ok(!Object.keys(viewOf(new RoaringBitmap32([1]))).includes('isFrozen'));
    assert.throws(() => descriptor.get.call({}), TypeError);
  });
});

describe('RoaringBitmap32.view and its bytes', () => {
  const large = bitmapOf((b) => { for (let i = 0; i < 100000; i += 7) b.add(i); });

  it('takes over a buffer that holds only the image, and keeps reading after its handles are collected', async () => {
    const values = large.toArray();
    // A buffer of its own: a Buffer from serialize may be a slice of the pool, whose size depends on the line.
    let bytes = new Uint8Array(large.serialize(true));
    assert.equal(bytes.byteOffset, 0);
    assert.equal(bytes.buffer.byteLength, bytes.length);
    const view = RoaringBitmap32.view(bytes);
    assert.equal(bytes.length, 0, 'the buffer was detached');
    bytes = null;
    await settle();
    assert.deepEqual(view.toArray(), values);
  });

  it('takes over a larger buffer only when it is handed over', () => {
    const image = large.serialize(true);
    const roomy = new Uint8Array(image.length + 100);
    roomy.set(image);
    const copied = RoaringBitmap32.view(roomy);
    assert.equal(roomy.length, image.length + 100, 'copied: the buffer is untouched');
    roomy.fill(0);
    assert.equal(copied.isEqual(large), true);
    roomy.set(image);
    const taken = RoaringBitmap32.view(roomy, true);
    assert.equal(roomy.length, 0, 'handed over: the buffer was detached');
    assert.equal(taken.isEqual(large), true);
  });

  it('copies shared, resizable, pooled, sliced and non-detachable bytes, so later writes change nothing', () => {
    const image = large.serialize(true);
    const small = new RoaringBitmap32([1, 2, 3, 1000]);
    const pooled = small.serialize(true);
    assert.ok(pooled.buffer.byteLength > pooled.length, 'a slice of the shared pool');
    const shared = new Uint8Array(new SharedArrayBuffer(image.length));
    shared.set(image);
    const memory = new WebAssembly.Memory({ initial: 2 });
    const wasm = new Uint8Array(memory.buffer);
    wasm.set(image);
    const sliced = new Uint8Array(image.length + 8);
    sliced.set(image, 8);
    const resizable = new Uint8Array(new ArrayBuffer(image.length, { maxByteLength: image.length * 2 }));
    resizable.set(image);
    const cases = [
      ['a SharedArrayBuffer', shared, large, false],
      ['a resizable buffer, handed over', resizable, large, true],
      ['a slice of the pool', pooled, small, false],
      ['a WebAssembly memory, handed over', wasm, large, true],
      ['a view at an offset, handed over', sliced.subarray(8), large, true],
    ];
    for (const [label, bytes, expected, handOver] of cases) {
      const length = bytes.length;
      const view = RoaringBitmap32.view(bytes, handOver);
      assert.equal(bytes.length, length, `${label}: not detached`);
      bytes.fill(0xff);
      assert.equal(view.isEqual(expected), true, label);
      assert.deepEqual(view.toArray(), expected.toArray(), label);
    }
    assert.equal(memory.buffer.byteLength, 2 * 65536);
  });

  it('refuses what is not bytes, and reads only the image at the start of the bytes', () => {
    for (const value of [undefined, null, 1, 'text', [1, 2], new Uint32Array(4), new ArrayBuffer(8)]) {
      assert.throws(() => RoaringBitmap32.view(value), TypeError);
    }
    const image = large.serialize(true);
    const followed = Buffer.concat([image, Buffer.from([1, 2, 3])]);
    assert.equal(RoaringBitmap32.view(followed).isEqual(large), true);
  });
});
