'use strict';
// Frozen 64-bit bitmaps: views over portable 64-bit images (RoaringBitmap64.view), built from 32-bit views of the
// bucket images.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const util = require('node:util');
const { RoaringBitmap32, RoaringBitmap64 } = require('..');
const { fixtures, portableImage } = require('./helpers/bigint-model.js');
const { settle, agreesWithDecoder } = require('./helpers/frozen.js');

const INVALID = { name: 'Error', message: 'RoaringBitmap64::deserialize - invalid portable 64-bit image' };
const high = (h) => BigInt(h) << 32n;
const bucketImage = (bitmap32) => bitmap32.serialize(true);
const emptyBucket = Buffer.from([0x3a, 0x30, 0, 0, 0, 0, 0, 0]);

/** One run container holding [start, start + length] (run-format cookie, one container, no offsets). */
function runBucket(start, length) {
  const image = Buffer.alloc(4 + 1 + 4 + 2 + 4);
  image.writeUInt32LE(12347, 0);
  image[4] = 1;
  image.writeUInt16LE(0, 5);
  image.writeUInt16LE(length, 7);
  image.writeUInt16LE(1, 9);
  image.writeUInt16LE(start, 11);
  image.writeUInt16LE(length, 13);
  return image;
}

function bitmapOf(fill, optimize = true) {
  const bitmap = new RoaringBitmap64();
  fill(bitmap);
  if (optimize) bitmap.runOptimize();
  return bitmap;
}

// Every container kind in full buckets, inline buckets of one and two values, and buckets at both ends of the range.
const shapes = [
  ...fixtures().map(([name, values]) => [name, () => new RoaringBitmap64(values)]),
  ['bitset containers in two buckets', () => bitmapOf((b) => { for (let i = 0n; i < 150000n; i += 3n) { b.add(i); b.add(high(7) + i); } }, false)],
  ['run containers', () => bitmapOf((b) => { b.addRange(10n, 5000n); b.addRange(high(3) + 70000n, high(3) + 140000n); b.add(high(3) + 200000n); })],
  ['full containers as runs and as bitsets', () => { const b = bitmapOf((x) => x.addRange(high(1) + 65536n, high(1) + 131072n)); b.orInPlace(bitmapOf((x) => x.addRange(high(2), high(2) + 65536n), false)); return b; }],
  ['arrays, bitsets and runs in one bucket', () => bitmapOf((b) => { b.addMany([1n, 5n, 9n, 4000n]); for (let i = 65536n; i < 65536n + 20000n; i += 2n) b.add(i); b.addRange(200000n, 300000n); })],
  ['a bucket of two values in a run container', () => RoaringBitmap64.deserialize(portableImage(2, [[4, runBucket(7, 1)], [5, bucketImage(new RoaringBitmap32([1, 2, 3]))]]))],
  ['empty buckets among full ones', () => RoaringBitmap64.deserialize(portableImage(3, [[1, emptyBucket], [2, bucketImage(new RoaringBitmap32([7, 70000]))], [3, emptyBucket]]))],
];

/** A bitmap to combine with: values in the shapes' buckets and beyond. */
const other = bitmapOf((b) => { b.addRange(0n, 3000n); b.addRange(high(3) + 65000n, high(3) + 70000n); b.add(high(7) + 9n); b.add(2n ** 64n - 1n); });

/** The image of bitmap, and a view over a copy of it that nothing else holds. */
function viewOf(bitmap) {
  return RoaringBitmap64.view(bitmap.serialize());
}

// Every read-only member, called the same way on the view and on the decoded copy.
const readers = [
  ['size and isEmpty', (b) => [b.size, b.isEmpty]],
  ['minimum and maximum', (b) => [b.minimum(), b.maximum()]],
  ['has', (b) => [0n, 1n, 9n, 3000n, high(3) + 70000n, high(7) + 9n, 2n ** 64n - 1n].map((v) => b.has(v))],
  ['rank and select', (b) => [[0n, 100n, high(3), 2n ** 64n - 1n].map((v) => b.rank(v)), [0n, 1n, 1000n, BigInt(b.size) - 1n].map((r) => b.select(r))]],
  ['ranges', (b) => [b.hasRange(10n, 20n), b.hasRange(high(1) + 65536n, high(1) + 131072n), b.rangeCardinality(5n, high(4))]],
  ['toArray and toBigUint64Array', (b) => [b.toArray(), b.toBigUint64Array()]],
  ['toJSON', (b) => JSON.stringify(b)],
  ['iteration', (b) => [[...b], [...b.keys()].length, [...b.entries()].slice(0, 3), [...b.values({ start: 50n, end: high(4), descending: true })].length]],
  ['forEach', (b) => { let sum = 0n; b.forEach((v) => { sum += v; }); return sum; }],
  ['comparisons', (b) => [b.isSubset(other), b.isStrictSubset(other), b.isEqual(other), b.intersects(other)]],
  ['cardinalities', (b) => [b.andCardinality(other), b.orCardinality(other), b.andNotCardinality(other), b.xorCardinality(other), b.jaccardIndex(other)]],
  ['as the argument', (b) => [other.andCardinality(b), other.isSubset(b), other.intersects(b), other.isEqual(b)]],
  ['statistics', (b) => b.statistics()],
  ['text', (b) => [b.toString(), b.contentToString(100), util.inspect(b)]],
  ['serialize', (b) => [b.getSerializationSizeInBytes(), b.serialize()]],
  ['serializeInto', (b) => { const out = Buffer.alloc(b.getSerializationSizeInBytes() + 3); return [b.serializeInto(out), out]; }],
  ['navigation', (b) => [b.nextValue(70000n), b.previousValue(high(3) + 70000n), b.nextAbsentValue(10n), b.previousAbsentValue(2n ** 64n - 1n)]],
  ['rangeBigUint64Array and sliceByRank', (b) => [b.rangeBigUint64Array(0n, high(4), 50), b.sliceByRank(10n, 40n)]],
  ['algebra', (b) => [RoaringBitmap64.and(b, other), RoaringBitmap64.or(b, other), RoaringBitmap64.xor(other, b), RoaringBitmap64.andNot(b, other)]],
  ['many-input algebra', (b) => [RoaringBitmap64.orMany([b, other]), RoaringBitmap64.xorMany(b, other, b), RoaringBitmap64.andMany([b, other, b])]],
  ['Set methods', (b) => [b.union(other), b.intersection(new Set([1n, 9n, high(7) + 9n])), b.difference(other), b.symmetricDifference(other), b.isSubsetOf(other), b.isSupersetOf(other), b.isDisjointFrom(other)]],
  ['copies', (b) => [b.clone(), new RoaringBitmap64(b), RoaringBitmap64.from(b)]],
  ['as the source of in-place changes', (b) => { const target = other.clone(); target.orInPlace(b); target.andNotInPlace(b); target.xorInPlace(b); target.addMany(b); return target; }],
];

/** Results with every bitmap replaced by its values, and a check that none is frozen. */
function plain(result) {
  if (result instanceof RoaringBitmap64) {
    assert.equal(result.isFrozen, false, 'a result made from a view is an ordinary bitmap');
    return { bitmap: result.toArray() };
  }
  if (Array.isArray(result)) return result.map(plain);
  return result;
}

describe('frozen 64-bit views', () => {
  it('answer every read-only member as the decoded copy does, for every kind of bucket and container', () => {
    for (const [shape, make] of shapes) {
      const decoded = RoaringBitmap64.deserialize(make().serialize());
      for (const [member, read] of readers) {
        const view = viewOf(decoded);
        assert.equal(view.isFrozen, true);
        let expected;
        try {
          expected = plain(read(decoded));
        } catch (error) {
          assert.throws(() => read(view), { name: error.name, message: error.message }, `${shape}: ${member}`);
          continue;
        }
        assert.deepStrictEqual(plain(read(view)), expected, `${shape}: ${member}`);
      }
      assert.deepStrictEqual(viewOf(decoded), decoded, `${shape}: deep equality`);
    }
  });

  it('give the asynchronous algebra the same answers, and stay readable after the jobs', async () => {
    for (const [shape, make] of shapes) {
      const decoded = make();
      const view = viewOf(decoded);
      const [and, or, count, many] = await Promise.all([
        RoaringBitmap64.andAsync(view, other),
        RoaringBitmap64.orAsync(other, view),
        RoaringBitmap64.andCardinalityAsync(view, other),
        RoaringBitmap64.xorManyAsync([view, other, view]),
      ]);
      assert.deepEqual(and.toArray(), RoaringBitmap64.and(decoded, other).toArray(), shape);
      assert.deepEqual(or.toArray(), RoaringBitmap64.or(decoded, other).toArray(), shape);
      assert.equal(count, decoded.andCardinality(other), shape);
      assert.deepEqual(many.toArray(), other.toArray(), shape);
      assert.equal(and.isFrozen || or.isFrozen || many.isFrozen, false);
      assert.deepEqual(view.toArray(), decoded.toArray(), shape);
    }
  });

  it('throw a TypeError naming the member from every mutating member, and stay unchanged', () => {
    const source = bitmapOf((b) => { b.addRange(0n, 100n); b.add(high(9) + 1n); b.add(high(9) + 70000n); b.add(high(9) + 70001n); });
    const view = viewOf(source);
    const mutators = [
      ['add', (b) => b.add(7000n)],
      ['tryAdd', (b) => b.tryAdd(7000n)],
      ['addMany', (b) => b.addMany([7000n])],
      ['remove', (b) => b.remove(1n)],
      ['removeMany', (b) => b.removeMany([1n])],
      ['delete', (b) => b.delete(1n)],
      ['clear', (b) => b.clear()],
      ['orInPlace', (b) => b.orInPlace(other)],
      ['andNotInPlace', (b) => b.andNotInPlace(other)],
      ['andInPlace', (b) => b.andInPlace(other)],
      ['xorInPlace', (b) => b.xorInPlace(other)],
      ['runOptimize', (b) => b.runOptimize()],
      ['shrinkToFit', (b) => b.shrinkToFit()],
      ['flipRange', (b) => b.flipRange(0n, 10n)],
      ['addRange', (b) => b.addRange(0n, 1000n)],
      ['removeRange', (b) => b.removeRange(0n, 10n)],
    ];
    for (const [member, change] of mutators) {
      const refusal = { name: 'TypeError', message: `RoaringBitmap64::${member} - cannot change a frozen bitmap (a view over bytes); clone() gives a mutable copy` };
      assert.throws(() => change(view), refusal, member);
      // Bad arguments do not get past the refusal either.
      assert.throws(() => view[member]('not a value'), refusal, member);
    }
    assert.deepEqual(view.toArray(), source.toArray());
    const copy = view.clone();
    assert.equal(copy.isFrozen, false);
    copy.add(7000n);
    copy.remove(high(9) + 1n);
    assert.deepEqual([copy.has(7000n), view.has(7000n), view.has(high(9) + 1n)], [true, false, true]);
  });

  it('tell frozen from ordinary through isFrozen, a getter of the prototype', () => {
    const descriptor = Object.getOwnPropertyDescriptor(RoaringBitmap64.prototype, 'isFrozen');
    assert.equal(typeof descriptor.get, 'function');
    assert.equal(descriptor.enumerable, false);
    assert.equal(new RoaringBitmap64([1n]).isFrozen, false);
    assert.equal(viewOf(new RoaringBitmap64([1n])).isFrozen, true);
    assert.throws(() => descriptor.get.call({}), TypeError);
    assert.throws(() => descriptor.get.call(new RoaringBitmap32()), TypeError);
  });
});

describe('RoaringBitmap64.view and its bytes', () => {
  const large = bitmapOf((b) => { for (let i = 0n; i < 100000n; i += 7n) { b.add(i); b.add(high(5) + i); } });

  it('takes over a buffer that holds only the image, and keeps reading after its handles are collected', async () => {
    const values = large.toArray();
    let bytes = new Uint8Array(large.serialize());
    assert.equal(bytes.buffer.byteLength, bytes.length);
    const view = RoaringBitmap64.view(bytes);
    assert.equal(bytes.length, 0, 'the buffer was detached');
    bytes = null;
    await settle();
    assert.deepEqual(view.toArray(), values);
    // Views read and unread, some given to a job, collected: their bitmaps go with the image, never freed twice.
    for (let round = 0; round < 3; round++) {
      const views = shapes.map(([, make]) => viewOf(make()));
      await Promise.all(views.filter((_, i) => i % 2).map((v) => RoaringBitmap64.orAsync(v, other)));
      views.forEach((v, i) => i % 3 && v.size);
    }
    await settle();
    assert.equal(view.size, large.size);
  });

  it('copies what it may not take (non-detachable, resizable, shared, pooled, sliced, larger without handing over), so later writes change nothing', () => {
    const image = large.serialize();
    const small = new RoaringBitmap64([1n, 2n ** 40n]);
    const pooled = small.serialize();
    assert.ok(pooled.buffer.byteLength > pooled.length, 'a slice of the shared pool');
    const shared = new Uint8Array(new SharedArrayBuffer(image.length));
    shared.set(image);
    const sliced = new Uint8Array(image.length + 8);
    sliced.set(image, 8);
    const roomy = new Uint8Array(image.length + 100);
    roomy.set(image);
    const memory = new WebAssembly.Memory({ initial: 4 });
    const wasm = new Uint8Array(memory.buffer, 0, image.length);
    wasm.set(image);
    const resizable = new Uint8Array(new ArrayBuffer(image.length, { maxByteLength: image.length * 2 }));
    resizable.set(image);
    const cases = [
      ['a WebAssembly memory, handed over', wasm, large, true],
      ['a resizable buffer, handed over', resizable, large, true],
      ['a SharedArrayBuffer', shared, large, true],
      ['a slice of the pool', pooled, small, false],
      ['a view at an offset, handed over', sliced.subarray(8), large, true],
      ['a larger buffer, not handed over', roomy, large, false],
    ];
    for (const [label, bytes, expected, handOver] of cases) {
      const length = bytes.length;
      const view = RoaringBitmap64.view(bytes, handOver);
      assert.equal(bytes.length, length, `${label}: not detached`);
      bytes.fill(0xff);
      assert.deepEqual(view.toArray(), expected.toArray(), label);
    }
    assert.equal(memory.buffer.byteLength, 4 * 65536);
    roomy.set(image);
    assert.equal(RoaringBitmap64.view(roomy, true).isEqual(large), true);
    assert.equal(roomy.length, 0, 'handed over: the buffer was detached');
  });

  it('refuses what is not bytes, and reads only the image at the start of the bytes', () => {
    for (const value of [undefined, null, 1, 'text', [1, 2], new Uint32Array(4), new ArrayBuffer(8), new RoaringBitmap64()]) {
      assert.throws(() => RoaringBitmap64.view(value), { name: 'TypeError', message: 'RoaringBitmap64::view - argument must be a Uint8Array or a Buffer' });
    }
    const followed = Buffer.concat([large.serialize(), Buffer.from([1, 2, 3])]);
    assert.equal(RoaringBitmap64.view(followed).isEqual(large), true);
    assert.equal(RoaringBitmap64.view(Buffer.alloc(8)).size, 0);
  });
});

describe('malformed 64-bit images', () => {
  const b32 = (values) => bucketImage(new RoaringBitmap32(values));
  const withBytes = (bytes, at, value) => { const copy = Buffer.from(bytes); copy.writeUInt16LE(value, at); return copy; };

  it('refuse a damaged header at open with the decoder\'s error', () => {
    const atOpen = [
      ['no bytes', Buffer.alloc(0)],
      ['a partial count', Buffer.alloc(7)],
      ['a count of 2^64 - 1', portableImage(2n ** 64n - 1n, [[0, b32([1])]])],
      ['a count above the buckets present', portableImage(2, [[0, b32([1])]])],
      ['keys out of order', portableImage(2, [[5, b32([1])], [4, b32([1])]])],
      ['a repeated key', portableImage(2, [[5, b32([1])], [5, b32([2])]])],
      ['an empty bucket before a lower key', portableImage(2, [[9, emptyBucket], [8, b32([2])]])],
      ['a bad cookie in a bucket', portableImage(1, [[0, Buffer.from([1, 2, 3, 4, 0, 0, 0, 0])]])],
      ['a bucket image cut short', portableImage(1, [[0, b32([1, 2, 3]).subarray(0, 15)]])],
    ];
    for (const [label, bytes] of atOpen) {
      assert.throws(() => RoaringBitmap64.deserialize(bytes), INVALID, label);
      assert.throws(() => RoaringBitmap64.view(Buffer.from(bytes)), INVALID, label);
    }
    // Java's other layouts are named as deserialize names them.
    const navigable = Buffer.from([0, 0, 0, 0, 1, 0, 0, 0, 0, ...b32([1])]);
    assert.throws(() => RoaringBitmap64.view(navigable), { message: /Roaring64NavigableMap/ });
  });

  it('refuse a damaged container at the first read that needs it, with the decoder\'s error, again and again', () => {
    const bitset = b32(Array.from({ length: 5000 }, (_, i) => i * 2));
    bitset[bitset.length - 1] ^= 0x80;
    const atFirstRead = [
      ['an unsorted inline bucket', portableImage(1, [[0, withBytes(b32([1, 2]), 18, 0)]])],
      ['an unsorted array in a full bucket', portableImage(2, [[0, b32([1])], [3, withBytes(b32([1, 2, 3]), 16, 9)]])],
      ['a bitset whose count disagrees', portableImage(2, [[1, b32([5])], [2, bitset]])],
      ['runs past 65535', portableImage(1, [[0, runBucket(65534, 3)]])],
    ];
    for (const [label, bytes] of atFirstRead) {
      assert.throws(() => RoaringBitmap64.deserialize(bytes), INVALID, label);
      const view = RoaringBitmap64.view(Buffer.from(bytes));
      assert.equal(view.isFrozen, true, label);
      assert.throws(() => view.size, INVALID, label);
      assert.throws(() => view.has(3n), INVALID, `${label}: again`);
      assert.throws(() => other.andCardinality(view), INVALID, `${label}: as an argument`);
      assert.throws(() => RoaringBitmap64.orMany([other, view]), INVALID, `${label}: in an array`);
      assert.throws(() => RoaringBitmap64.andAsync(view, other), INVALID, `${label}: given to a job`);
      assert.throws(() => new RoaringBitmap64(view), INVALID, `${label}: copied`);
      assert.throws(() => [...view], INVALID, `${label}: iterated`);
      assert.throws(() => view.add(1n), TypeError, `${label}: still frozen`);
    }
  });

  it('refuse every image the decoder refuses, and read every other as the decoder does', () => {
    agreesWithDecoder({
      sources: shapes.map(([, make]) => make().serialize()).filter((image) => image.length < 20000),
      seed: 4321,
      decode: (bytes) => RoaringBitmap64.deserialize(bytes),
      view: (bytes) => RoaringBitmap64.view(bytes),
      refusal: /^RoaringBitmap64::deserialize - invalid portable 64-bit image/,
    });
  });
});
