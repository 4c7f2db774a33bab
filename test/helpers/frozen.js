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

module.exports = { gc, settle, decoderError, bitmapOf, javaSample, shapes, other };
