'use strict';
// serializedSizeOf and serializeInto: images inside larger buffers, in both forms, over bitmaps of every container
// kind; truncated, foreign and hostile bytes; targets that are too small, offset, detached or resizable.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { RoaringBitmap32 } = require('..');
const { navigationFixtures } = require('./helpers/fixtures.js');

const fixtures = navigationFixtures();
const FORMS = [['portable', true], ['native', false]];

/** A little-endian portable image built by hand: cookie 12346, then the given 32-bit words and 16-bit fields. */
function handImage(parts) {
  const bytes = [];
  for (const [width, value] of parts) for (let i = 0; i < width; i++) bytes.push((value >>> (8 * i)) & 0xff);
  return Uint8Array.from(bytes);
}

describe('serializedSizeOf', () => {
  for (const [formName, portable] of FORMS) {
    for (const { name, bitmap } of fixtures) {
      it(`finds the end of a ${formName} image of ${name}, and refuses every truncation`, () => {
        const image = bitmap.serialize(portable);
        assert.equal(RoaringBitmap32.serializedSizeOf(image, portable), image.length);
        const padded = Buffer.concat([image, Buffer.alloc(17, 0xee)]);
        assert.equal(RoaringBitmap32.serializedSizeOf(padded, portable), image.length);
        const cuts = new Set([0, 1, 2, 3, 4, 5, 7, 8, 9, 12, image.length >> 1, image.length - 2, image.length - 1]);
        for (let k = 0; k < Math.min(image.length, 300); k++) cuts.add(k);
        for (const k of cuts) {
          if (k < 0 || k >= image.length) continue;
          assert.equal(RoaringBitmap32.serializedSizeOf(image.subarray(0, k), portable), 0, `${k} of ${image.length} bytes`);
        }
        // The other form's reading of the same bytes.
        assert.equal(RoaringBitmap32.serializedSizeOf(image, !portable), 0);
      });
    }
  }

  it('walks a buffer of many images of both kinds through subarray views', () => {
    const bitmaps = fixtures.map((f) => f.bitmap);
    for (const [, portable] of FORMS) {
      const file = Buffer.concat(bitmaps.map((b) => b.serialize(portable)));
      const read = [];
      for (let at = 0; at < file.length;) {
        const size = RoaringBitmap32.serializedSizeOf(file.subarray(at), portable);
        assert.ok(size > 0, `an image at ${at}`);
        read.push(RoaringBitmap32.deserialize(file.subarray(at, at + size), portable));
        at += size;
      }
      assert.equal(read.length, bitmaps.length);
      read.forEach((b, i) => assert.ok(b.isEqual(bitmaps[i])));
    }
  });

  it('reads every kind of byte array and only the bytes inside the view', () => {
    const image = new RoaringBitmap32([1, 2, 3]).serialize(true);
    const backing = new Uint8Array(image.length + 10);
    backing.set(image, 5);
    for (const view of [
      backing.subarray(5),
      new Int8Array(backing.buffer, 5),
      new Uint8ClampedArray(backing.buffer, 5),
    ]) {
      assert.equal(RoaringBitmap32.serializedSizeOf(view, true), image.length);
    }
    assert.equal(RoaringBitmap32.serializedSizeOf(backing.subarray(5, 5 + image.length - 1), true), 0);
    assert.equal(RoaringBitmap32.serializedSizeOf(new Uint8Array(0), true), 0);
    assert.equal(RoaringBitmap32.serializedSizeOf(new Uint8Array(0), false), 0);
  });

  it('gives the image length of the empty bitmap in both forms', () => {
    const empty = new RoaringBitmap32();
    assert.equal(RoaringBitmap32.serializedSizeOf(empty.serialize(true), true), 8);
    assert.equal(RoaringBitmap32.serializedSizeOf(empty.serialize(false), false), 5);
  });

  const hostile = [
    ['an unknown cookie', true, handImage([[4, 99], [4, 0]])],
    ['a container count above 65536', true, handImage([[4, 12346], [4, 65537]])],
    ['a container count of 2^32 - 1', true, handImage([[4, 12346], [4, 0xffffffff], [4, 0], [4, 0]])],
    ['keys out of order', true, handImage([[4, 12346], [4, 2], [2, 5], [2, 0], [2, 4], [2, 0], [4, 0], [4, 0], [2, 1], [2, 2]])],
    ['a repeated key', true, handImage([[4, 12346], [4, 2], [2, 5], [2, 0], [2, 5], [2, 0], [4, 0], [4, 0], [2, 1], [2, 2]])],
    ['a run container of no runs', true, handImage([[4, 12347], [1, 1], [2, 0], [2, 0], [2, 0]])],
    ['a container past the end', true, handImage([[4, 12346], [4, 1], [2, 0], [2, 4095], [4, 16], [2, 1]])],
    ['a bitset past the end', true, handImage([[4, 12346], [4, 1], [2, 0], [2, 5000], [4, 16], [4, 1]])],
    ['a native flat array longer than the bytes', false, handImage([[1, 1], [4, 0xffffffff], [4, 7]])],
    ['a native flat array with a cut count', false, handImage([[1, 1], [2, 1]])],
    ['a native kind byte of 3', false, handImage([[1, 3], [4, 0]])],
    ['a native portable image that is cut', false, Uint8Array.of(2, ...new RoaringBitmap32([1, 70000]).serialize(true).subarray(0, 12))],
  ];
  for (const [label, portable, bytes] of hostile) {
    it(`gives 0 for ${label}`, () => {
      assert.equal(RoaringBitmap32.serializedSizeOf(bytes, portable), 0);
    });
  }

  it('refuses what is not bytes with a TypeError naming the method', () => {
    const image = new RoaringBitmap32([1]).serialize(true);
    for (const value of [undefined, null, [1, 2], 'abc', image.buffer, new DataView(image.buffer), new Uint16Array(4), {}]) {
      assert.throws(() => RoaringBitmap32.serializedSizeOf(value, true), {
        name: 'TypeError',
        message: 'RoaringBitmap32.serializedSizeOf: bytes must be a Buffer, Uint8Array, Int8Array or Uint8ClampedArray',
      });
    }
  });
});

describe('serializeInto', () => {
  for (const [formName, portable] of FORMS) {
    for (const { name, bitmap } of fixtures) {
      it(`writes the ${formName} image of ${name} at the start of the target, and nothing when it does not fit`, () => {
        const image = bitmap.serialize(portable);
        const target = Buffer.alloc(image.length + 9, 0xaa);
        assert.equal(bitmap.serializeInto(target, portable), image.length);
        assert.deepEqual(target.subarray(0, image.length), image);
        assert.ok(target.subarray(image.length).every((b) => b === 0xaa), 'the bytes after the image are untouched');
        const exact = new Uint8Array(image.length);
        assert.equal(bitmap.serializeInto(exact, portable), image.length);
        assert.deepEqual(Buffer.from(exact), image);
        const short = Buffer.alloc(image.length - 1, 0xaa);
        assert.throws(() => bitmap.serializeInto(short, portable), {
          name: 'RangeError',
          message: 'RoaringBitmap32.prototype.serializeInto: the target is too small for the image (getSerializationSizeInBytes tells its length)',
        });
        assert.ok(short.every((b) => b === 0xaa), 'nothing was written');
      });
    }
  }

  it('writes into offset views of every byte kind, and over the bytes the bitmap was read from', () => {
    const bitmap = RoaringBitmap32.fromRange(10, 5000, 7);
    const image = bitmap.serialize(true);
    const backing = new ArrayBuffer(image.length + 20);
    for (const View of [Uint8Array, Int8Array, Uint8ClampedArray]) {
      const view = new View(backing, 10, image.length);
      assert.equal(bitmap.serializeInto(view, true), image.length);
      assert.deepEqual(Buffer.from(backing, 10, image.length), image);
    }
    const source = Buffer.from(image);
    const readBack = RoaringBitmap32.deserialize(source, true);
    assert.equal(readBack.serializeInto(source, true), image.length);
    assert.deepEqual(source, image);
  });

  it('refuses a detached target and follows a resizable one', () => {
    const bitmap = new RoaringBitmap32([1, 2, 3]);
    const target = new Uint8Array(64);
    structuredClone(target.buffer, { transfer: [target.buffer] });
    assert.throws(() => bitmap.serializeInto(target, true), RangeError);
    if (typeof ArrayBuffer.prototype.resize === 'function') {
      const buffer = new ArrayBuffer(4, { maxByteLength: 4096 });
      const tracking = new Uint8Array(buffer);
      assert.throws(() => bitmap.serializeInto(tracking, true), RangeError);
      buffer.resize(4096);
      assert.equal(bitmap.serializeInto(tracking, true), bitmap.getSerializationSizeInBytes(true));
      buffer.resize(8);
      assert.throws(() => bitmap.serializeInto(tracking, true), RangeError);
    }
  });

  it('refuses what is not bytes with a TypeError naming the method', () => {
    const bitmap = new RoaringBitmap32([1]);
    for (const value of [undefined, null, [0, 0, 0], new ArrayBuffer(64), new DataView(new ArrayBuffer(64)), new Uint32Array(64)]) {
      assert.throws(() => bitmap.serializeInto(value, true), {
        name: 'TypeError',
        message: 'RoaringBitmap32.prototype.serializeInto: target must be a Buffer, Uint8Array, Int8Array or Uint8ClampedArray',
      });
    }
  });
});
