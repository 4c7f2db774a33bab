'use strict';
// RoaringBitmap64's byte forms beside the portable one: images written into the caller's buffer and measured in
// place, many decoded in parallel, and Java's Roaring64NavigableMap.serialize() layout (built here from the
// portable image, which holds the same bucket images), read in both bucket orders and told apart in refusals.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32, RoaringBitmap64 } = require('..');
const { fixtures, portableImage } = require('./helpers/bigint-model.js');

const cases = fixtures().map(([name, values]) => [name, new RoaringBitmap64(values)]);

/** The buckets of a portable 64-bit image: [high, bucket image bytes]. */
function bucketsOf(image) {
  const count = Number(image.readBigUInt64LE(0));
  const buckets = [];
  let at = 8;
  for (let k = 0; k < count; k++) {
    const high = image.readUInt32LE(at);
    at += 4;
    const length = RoaringBitmap32.serializedSizeOf(image.subarray(at), true);
    buckets.push([high, image.subarray(at, at + length)]);
    at += length;
  }
  return buckets;
}

/** Java's legacy layout: a signed-order byte, a big-endian count, then big-endian highs and bucket images. */
function navigableMapImage(bitmap, signedOrder) {
  const buckets = bucketsOf(bitmap.serialize());
  if (signedOrder) buckets.sort((a, b) => (a[0] | 0) - (b[0] | 0));
  const head = Buffer.alloc(5);
  head[0] = signedOrder ? 1 : 0;
  head.writeUInt32BE(buckets.length, 1);
  const parts = [head];
  for (const [high, bytes] of buckets) {
    const key = Buffer.alloc(4);
    key.writeUInt32BE(high);
    parts.push(key, bytes);
  }
  return Buffer.concat(parts);
}

/** The portable image with its buckets in signed order, as a signedLongs map's serializePortable writes it. */
function signedPortableImage(bitmap) {
  const buckets = bucketsOf(bitmap.serialize()).sort((a, b) => (a[0] | 0) - (b[0] | 0));
  return portableImage(buckets.length, buckets);
}

describe('RoaringBitmap64 images in the caller\'s buffer', () => {
  it('serializeInto writes what serialize gives and serializedSizeOf finds its end', () => {
    const file = Buffer.alloc(cases.reduce((n, [, b]) => n + b.getSerializationSizeInBytes(), 0) + 3, 0xee);
    let at = 0;
    for (const [name, bitmap] of cases) {
      const written = bitmap.serializeInto(file.subarray(at));
      assert.deepEqual(file.subarray(at, at + written), bitmap.serialize(), name);
      at += written;
    }
    assert.deepEqual([...file.subarray(at)], [0xee, 0xee, 0xee]);
    at = 0;
    for (const [name, bitmap] of cases) {
      const size = RoaringBitmap64.serializedSizeOf(file.subarray(at));
      assert.equal(size, bitmap.getSerializationSizeInBytes(), name);
      assert.equal(RoaringBitmap64.serializedSizeOf(file.subarray(at, at + size - 1)), 0, `${name} cut short`);
      assert.deepStrictEqual(RoaringBitmap64.deserialize(file.subarray(at, at + size)), bitmap, name);
      at += size;
    }
    const [, full] = cases[3];
    assert.throws(() => full.serializeInto(Buffer.alloc(10)), { name: 'RangeError', message: 'RoaringBitmap64::serializeInto - the target is too small for the image' });
    assert.throws(() => full.serializeInto([]), TypeError);
    assert.throws(() => RoaringBitmap64.serializedSizeOf('x'), TypeError);
  });

  it('deserializeParallelAsync decodes many images, null as empty, by Promise or callback', async () => {
    const images = [...cases.map(([, b]) => b.serialize()), null, undefined];
    const decoded = await RoaringBitmap64.deserializeParallelAsync(images);
    assert.equal(decoded.length, images.length);
    cases.forEach(([name, bitmap], k) => assert.deepStrictEqual(decoded[k], bitmap, name));
    assert.equal(decoded.at(-1).size, 0);
    await new Promise((resolve) => {
      RoaringBitmap64.deserializeParallelAsync([Buffer.from([1, 2, 3])], (error, result) => {
        assert.equal(error.message, 'RoaringBitmap64::deserializeParallelAsync - invalid portable 64-bit image');
        assert.equal(result, undefined);
        resolve();
      });
    });
    assert.throws(() => RoaringBitmap64.deserializeParallelAsync('x'), TypeError);
    assert.throws(() => RoaringBitmap64.deserializeParallelAsync([1]), TypeError);
  });
});

describe('Java\'s 64-bit layouts', () => {
  it('deserializeNavigableMap reads Roaring64NavigableMap.serialize() in either bucket order', () => {
    for (const [name, bitmap] of cases) {
      for (const signedOrder of [false, true]) {
        const image = navigableMapImage(bitmap, signedOrder);
        assert.deepStrictEqual(RoaringBitmap64.deserializeNavigableMap(image), bitmap, `${name} signed ${signedOrder}`);
        assert.deepStrictEqual(RoaringBitmap64.deserializeNavigableMap(Buffer.concat([image, Buffer.from([7])])), bitmap, 'bytes after the image');
      }
    }
  });

  it('deserializeNavigableMap validates as deserialize does', () => {
    const [, bitmap] = cases[4];
    const image = navigableMapImage(bitmap, false);
    const invalid = { message: 'RoaringBitmap64::deserializeNavigableMap - invalid Roaring64NavigableMap.serialize() image' };
    const flag = Buffer.from(image);
    flag[0] = 2;
    const order = navigableMapImage(bitmap, true);
    order[0] = 0; // signed order declared unsigned: keys out of order
    const count = Buffer.from(image);
    count.writeUInt32BE(1000000, 1);
    for (const bytes of [image.subarray(0, image.length - 1), flag, order, count, Buffer.alloc(4)]) {
      assert.throws(() => RoaringBitmap64.deserializeNavigableMap(bytes), invalid);
    }
    assert.throws(() => RoaringBitmap64.deserializeNavigableMap('x'), TypeError);
  });

  it('deserialize refuses Java\'s other layouts naming what they look like and what to call instead', () => {
    const [, bitmap] = cases[4];
    assert.throws(() => RoaringBitmap64.deserialize(navigableMapImage(bitmap, false)), { message: /Roaring64NavigableMap\.serialize\(\) layout; read them with RoaringBitmap64\.deserializeNavigableMap/ });
    assert.throws(() => RoaringBitmap64.deserialize(signedPortableImage(bitmap)), { message: /signed order, as a Java Roaring64NavigableMap with signedLongs = true/ });
    const tagged = Buffer.from([1, 0, 0, 0, 0, 0, 1, 5, 9, 9, 9, 9, 9, 9]);
    assert.throws(() => RoaringBitmap64.deserialize(tagged), { message: /Roaring64Bitmap\.serialize\(\) layout does, which is not read; write them with Roaring64Bitmap\.serializePortable\(\)/ });
    // A damaged portable image of one bucket also begins with a byte of 1: its count is one the bytes can hold.
    const damaged = Buffer.from([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9]);
    assert.throws(() => RoaringBitmap64.deserialize(damaged), { message: 'RoaringBitmap64::deserialize - invalid portable 64-bit image' });
  });
});
