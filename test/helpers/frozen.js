'use strict';
// What the frozen-view tests share: bitmaps of every container kind, the decoder's error, and the collector.
const v8 = require('node:v8');
const vm = require('node:vm');
const { RoaringBitmap32 } = require('../..');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const decoderError = { name: 'Error', message: 'RoaringBitmap32::deserialize - portable deserialization failed' };

function bitmapOf(fill, optimize = true) {
  const bitmap = new RoaringBitmap32();
  fill(bitmap);
  if (optimize) bitmap.runOptimize();
  return bitmap;
}

// The sample images of the format's Java implementation (SerializeToDiskExample), which this module writes byte for
// byte the same: with and without run containers.
function javaSample(bitmap) {
  for (let k = 0; k < 100000; k += 1000) bitmap.add(k);
  for (let k = 100000; k < 200000; ++k) bitmap.add(3 * k);
  for (let k = 700000; k < 800000; ++k) bitmap.add(k);
}

const shapes = [
  ['empty', () => new RoaringBitmap32()],
  ['one array container', () => bitmapOf((b) => b.addMany([1, 5, 9, 4000, 65535]))],
  ['bitset containers', () => bitmapOf((b) => { for (let i = 0; i < 200000; i += 3) b.add(i); })],
  ['run containers', () => bitmapOf((b) => { b.addRange(10, 5000); b.addRange(70000, 140000); b.addRange(200000, 200001); })],
  ['a full container as a run', () => bitmapOf((b) => b.addRange(65536, 131072))],
  ['a full container as a bitset', () => bitmapOf((b) => b.addRange(65536, 131072), false)],
  ['containers up to the last key', () => bitmapOf((b) => { b.addMany([0, 4294967295, 4294967294, 2147483648]); b.addRange(4294900000, 4294910000); })],
  ['the Java sample with runs', () => bitmapOf(javaSample)],
  ['the Java sample without runs', () => bitmapOf(javaSample, false)],
];

/** A view over a copy of the portable image that nothing else holds. */

/** A bitmap to combine with: runs, an array and values beyond the shapes'. */
const other = bitmapOf((b) => { b.addRange(0, 3000); b.addRange(65000, 70000); b.add(700500); });

/** Collects, and lets the weak callbacks that follow a collection run. */
async function settle() {
  for (let i = 0; i < 3; i++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/**
 * Damages images at random (flipped bits, some cut short) and checks that a view refuses exactly what the decoder
 * refuses, with a message that matches refusal, and reads every other image as the decoder does.
 */
function agreesWithDecoder({ sources, seed, decode, view, refusal, trials = 3000 }) {
  const assert = require('node:assert/strict');
  let state = seed;
  const random = (n) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state % n;
  };
  for (let trial = 0; trial < trials; trial++) {
    const bytes = Buffer.from(sources[random(sources.length)]);
    const flips = 1 + random(3);
    for (let i = 0; i < flips; i++) bytes[random(bytes.length)] ^= 1 << random(8);
    const cut = random(4) === 0 ? bytes.subarray(0, random(bytes.length + 1)) : bytes;
    let decoded = null;
    try {
      decoded = decode(cut);
    } catch {
      // refused below as well
    }
    let values;
    try {
      values = view(Buffer.from(cut)).toArray();
    } catch (error) {
      assert.equal(decoded, null, `trial ${trial}: the view refused what the decoder read`);
      assert.match(error.message, refusal);
      continue;
    }
    assert.notEqual(decoded, null, `trial ${trial}: the view read what the decoder refused`);
    assert.deepEqual(values, decoded.toArray(), `trial ${trial}`);
  }
}

module.exports = { gc, settle, decoderError, bitmapOf, javaSample, shapes, other, agreesWithDecoder };
