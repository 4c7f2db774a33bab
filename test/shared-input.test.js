'use strict';

// Bytes that change while they are decoded (a SharedArrayBuffer written by another thread, or a Buffer changed by
// JavaScript while a job decodes it on the thread pool) may be refused or decode to some bitmap, but whatever is
// accepted must be a consistent bitmap.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');

const { RoaringBitmap32 } = require('..');

function mixedBitmap() {
  const bitmap = new RoaringBitmap32();
  bitmap.addRange(0, 3000); // a run
  for (let i = 0; i < 3000; i++) bitmap.add(65536 + i * 7); // an array
  for (let i = 0; i < 20000; i++) bitmap.add(131072 + ((i * 2654435761) % 65536)); // a bitset
  bitmap.addRange(4294900000, 4294967296); // a run at the top
  bitmap.runOptimize();
  return bitmap;
}

function assertConsistent(bitmap) {
  const values = bitmap.toUint32Array();
  assert.equal(values.length, bitmap.size);
  for (let i = 1; i < values.length; i++) {
    if (values[i] <= values[i - 1]) assert.fail(`values out of order at ${i}`);
  }
  const copy = RoaringBitmap32.deserialize(bitmap.serialize(true), true);
  assert.equal(copy.isEqual(bitmap), true);
  assert.equal(RoaringBitmap32.or(bitmap, copy).size, bitmap.size);
  assert.equal(RoaringBitmap32.xor(bitmap, copy).size, 0);
  bitmap.removeRunCompression();
  bitmap.runOptimize();
  assert.equal(bitmap.size, values.length);
}

describe('input bytes that change during decoding', () => {
  // A decoder that reads the bytes twice was seen to build a broken bitmap here that later operations never finish
  // with; the timeout turns that into a failure.
  it('gives only consistent bitmaps or refusals', { timeout: 30000 }, async () => {
    const image = mixedBitmap().serialize(true);
    const shared = new Uint8Array(new SharedArrayBuffer(image.length));
    shared.set(image);
    // The first container is a run starting at 0. Its start is flipped between 0 (valid) and 0xFFF0 (a run that
    // would end past 65535), so a decoder that checks the bytes and then reads them again can be caught between
    // the two.
    const count = (image.readUInt32LE(0) >>> 16) + 1;
    const firstRunStart = 4 + Math.ceil(count / 8) + 4 * count + (count >= 4 ? 4 * count : 0) + 2;
    assert.equal(image.readUInt16LE(firstRunStart), 0);
    const scribbler = new Worker(
      `
      const { workerData } = require('node:worker_threads');
      const bytes = new Uint8Array(workerData.buffer);
      const at = workerData.firstRunStart;
      for (let round = 0; ; round++) {
        bytes[at + 1] = round & 1 ? 0xff : 0;
        bytes[at] = round & 1 ? 0xf0 : 0;
      }
      `,
      { eval: true, workerData: { buffer: shared.buffer, firstRunStart } },
    );
    let accepted = 0;
    let refused = 0;
    const deadline = Date.now() + 1500;
    while (Date.now() < deadline) {
      const pending = [];
      for (let i = 0; i < 8; i++) {
        pending.push(RoaringBitmap32.deserializeAsync(shared, true).then(
          (bitmap) => { accepted++; assertConsistent(bitmap); },
          () => { refused++; },
        ));
      }
      try {
        assertConsistent(RoaringBitmap32.deserialize(shared, true));
        accepted++;
      } catch (error) {
        if (!(error instanceof Error) || !/deserialization failed/.test(error.message)) throw error;
        refused++;
      }
      await Promise.all(pending);
    }
    await scribbler.terminate();
    assert.ok(accepted > 0 && refused > 0, `accepted ${accepted}, refused ${refused}`);
  });
});
