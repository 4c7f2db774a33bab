'use strict';
// RoaringBitmap64's byte form: round trips, the layout, and malformed images (truncated, keys out of order, bucket
// counts too large, bad bucket images) refused with the documented error, never a crash, a hang or stderr output.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { RoaringBitmap64, RoaringBitmap32 } = require('..');
const { portableImage } = require('./helpers/bigint-model.js');

const TOP = 2n ** 64n;
const INVALID = 'RoaringBitmap64::deserialize - invalid portable 64-bit image';
const INVALID_ASYNC = 'RoaringBitmap64::deserializeAsync - invalid portable 64-bit image';

function sample() {
  const bitmap = new RoaringBitmap64([0n, 2n ** 32n - 1n, 2n ** 32n, 2n ** 53n, TOP - 1n]);
  bitmap.addRange(5n * 2n ** 32n, 5n * 2n ** 32n + 70000n);
  bitmap.addMany(Array.from({ length: 5000 }, (_, i) => 9n * 2n ** 32n + BigInt(i * 7)));
  bitmap.runOptimize();
  return bitmap;
}

/** An image assembled by hand: count, then [high, 32-bit image] pairs. */
const image = portableImage;
const bucketImage = (values) => new RoaringBitmap32(values).serialize(true);
const emptyBucket = Buffer.from([0x3a, 0x30, 0, 0, 0, 0, 0, 0]);

describe('RoaringBitmap64 byte form', () => {
  it('round-trips and writes the documented layout', () => {
    const bitmap = sample();
    const bytes = bitmap.serialize();
    assert.ok(Buffer.isBuffer(bytes));
    assert.equal(bytes.length, bitmap.getSerializationSizeInBytes());
    assert.equal(bytes.readBigUInt64LE(0), 6n); // buckets 0, 1, 5, 9, 2^21, 2^32 - 1
    assert.equal(bytes.readUInt32LE(8), 0);
    assert.equal(Buffer.compare(bytes.subarray(12, 12 + bucketImage([0, 2 ** 32 - 1]).length), bucketImage([0, 2 ** 32 - 1])), 0);
    const copy = RoaringBitmap64.deserialize(bytes);
    assert.equal(copy.isEqual(bitmap), true);
    assert.deepEqual(new RoaringBitmap64().serialize(), Buffer.alloc(8));
    assert.equal(RoaringBitmap64.deserialize(Buffer.alloc(8)).size, 0);
    for (const View of [Uint8Array, Int8Array, Uint8ClampedArray]) {
      assert.equal(RoaringBitmap64.deserialize(new View(bytes.buffer, bytes.byteOffset, bytes.length)).isEqual(bitmap), true);
    }
  });

  it('keeps a container of 4096 values or fewer an array after range changes, so that its image reads back', () => {
    // The library's range calls of CRoaring 0.2.x leave such a container a bitset, whose 8 KiB are then written
    // where a reader expects an array of 4096 values.
    const high = 7n * 2n ** 32n;
    const evens = () => new RoaringBitmap64(Array.from({ length: 5000 }, (_, i) => high + BigInt(i * 2)));
    const cases = [
      ['removeRange', (b) => b.removeRange(high + 8192n, high + 10000n)],
      ['flipRange', (b) => b.flipRange(high + 8192n, high + 10000n)],
      ['flipRange, then removeRange', (b) => { b.flipRange(high + 8192n, high + 10001n); b.removeRange(high + 8193n, high + 20000n); }],
      ['removeRange of a bucket wider than one container', (b) => { b.addRange(high + 65536n, high + 65546n); b.removeRange(high + 8192n, high + 65540n); }],
    ];
    for (const [label, change] of cases) {
      const bitmap = evens();
      change(bitmap);
      const stats = bitmap.statistics();
      assert.equal(stats.bitsetContainers > 0 && stats.valuesInBitsetContainers <= 4096 * stats.bitsetContainers, false, label);
      assert.deepEqual(RoaringBitmap64.deserialize(bitmap.serialize()).toArray(), bitmap.toArray(), label);
    }
  });

  it('ignores bytes after the image and accepts (and drops) empty buckets', () => {
    const bytes = sample().serialize();
    assert.equal(RoaringBitmap64.deserialize(Buffer.concat([bytes, Buffer.from([1, 2, 3])])).isEqual(sample()), true);
    const withEmpty = image(3, [[1, emptyBucket], [2, bucketImage([7])], [3, emptyBucket]]);
    const decoded = RoaringBitmap64.deserialize(withEmpty);
    assert.deepEqual(decoded.toArray(), [2n ** 33n + 7n]);
    assert.equal(decoded.serialize().readBigUInt64LE(0), 1n);
  });

  const valid = () => sample().serialize();
  const malformed = [
    ['no bytes', () => Buffer.alloc(0)],
    ['a partial count', () => Buffer.alloc(7)],
    ['a count of 2^64 - 1', () => image(TOP - 1n, [[0, bucketImage([1])]])],
    ['a count one above the buckets present', () => image(2, [[0, bucketImage([1])]])],
    ['a count that fits only 11-byte buckets', () => Buffer.concat([image(2, []), Buffer.alloc(22)])],
    ['keys out of order', () => image(2, [[5, bucketImage([1])], [4, bucketImage([1])]])],
    ['a repeated key', () => image(2, [[5, bucketImage([1])], [5, bucketImage([2])]])],
    ['an empty bucket before a lower key', () => image(2, [[9, emptyBucket], [8, bucketImage([2])]])],
    ['a bad cookie in a bucket', () => image(1, [[0, Buffer.from([1, 2, 3, 4, 0, 0, 0, 0])]])],
    ['a bucket image cut short', () => image(1, [[0, bucketImage([1, 2, 3]).subarray(0, 15)]])],
    ['an unsorted array container', () => {
      const bytes = bucketImage([1, 2]);
      bytes.writeUInt16LE(9, bytes.length - 4); // [9, 2]
      return image(1, [[0, bytes]]);
    }],
    ['a bitset whose count disagrees', () => {
      const bytes = bucketImage(Array.from({ length: 5000 }, (_, i) => i * 2));
      bytes[bytes.length - 1] ^= 0x80;
      return image(1, [[0, bytes]]);
    }],
  ];

  for (const [label, make] of malformed) {
    it(`refuses ${label}`, async () => {
      const bytes = make();
      assert.throws(() => RoaringBitmap64.deserialize(bytes), { name: 'Error', message: INVALID });
      await assert.rejects(RoaringBitmap64.deserializeAsync(bytes), { message: INVALID_ASYNC });
    });
  }

  it('refuses every truncation of a valid image', () => {
    const bytes = valid();
    for (let length = 0; length < bytes.length; length++) {
      assert.throws(() => RoaringBitmap64.deserialize(bytes.subarray(0, length)), { message: INVALID }, `length ${length}`);
    }
  });

  it('prints nothing on stderr for any of the malformed images, nor for random damage', () => {
    const script = `
      const { RoaringBitmap64 } = require(${JSON.stringify(path.join(__dirname, '..'))});
      const bytes = Buffer.from(process.argv[1], 'base64');
      let refused = 0;
      let seed = 7;
      for (let round = 0; round < 3000; round++) {
        const damaged = Buffer.from(bytes.subarray(0, 1 + (round * 37) % bytes.length));
        for (let k = 0; k < 3; k++) {
          seed = (seed * 1103515245 + 12345) >>> 0;
          damaged[seed % damaged.length] ^= 1 << (seed >>> 29);
        }
        try { RoaringBitmap64.deserialize(damaged); } catch { refused++; }
      }
      process.stdout.write(String(refused));
    `;
    const result = spawnSync(process.execPath, ['-e', script, valid().toString('base64')], { encoding: 'utf8', timeout: 60000 });
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stderr, '');
    assert.ok(Number(result.stdout) > 1000, result.stdout);
  });

  it('deserializeAsync resolves or calls back with the same bitmap, and refuses non-byte arguments', async () => {
    const bytes = valid();
    assert.equal((await RoaringBitmap64.deserializeAsync(bytes)).isEqual(sample()), true);
    const viaCallback = await new Promise((resolve, reject) => {
      const returned = RoaringBitmap64.deserializeAsync(bytes, (error, result) => (error ? reject(error) : resolve(result)));
      assert.equal(returned, undefined);
    });
    assert.equal(viaCallback.isEqual(sample()), true);
    const failed = await new Promise((resolve) => RoaringBitmap64.deserializeAsync(Buffer.alloc(3), (error, result) => resolve([error, result])));
    assert.equal(failed[0].message, INVALID_ASYNC);
    assert.equal(failed[1], undefined);
    for (const bad of [undefined, 'abc', [1, 2], new Uint16Array(4), new ArrayBuffer(8)]) {
      assert.throws(() => RoaringBitmap64.deserialize(bad), { name: 'TypeError', message: 'RoaringBitmap64::deserialize - argument must be a Uint8Array or a Buffer' });
      assert.throws(() => RoaringBitmap64.deserializeAsync(bad), { name: 'TypeError', message: /^RoaringBitmap64::deserializeAsync - / });
    }
    assert.throws(() => RoaringBitmap64.deserializeAsync(bytes, 5), { name: 'TypeError', message: /^RoaringBitmap64::deserializeAsync - / });
  });
});
