'use strict';
// The JavaScript side of bench/instructions.js: one member ITERATIONS times on two bitmaps of N values (each value of
// [0, 2N) with probability one half, drawn as bench/native/ops-loop.cpp draws them), each result kept in a ring of
// 1000 as the C++ loop keeps its results. Run under callgrind; it prints nothing.
//   node bench/lib/ops-loop.js MEMBER ITERATIONS [N]

const bitmap32 = require('../../index.js');

const { RoaringBitmap32 } = bitmap32;
const callFloor = bitmap32[Symbol.for('bitmap32.callFloor')];
const [member, iterationsText, nText] = process.argv.slice(2);
const iterations = Number(iterationsText);
const n = Number(nText || 10000);

function half(count, seed) {
  const values = [];
  let s = seed;
  for (let i = 0; i < 2 * count; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    if (s & 0x10000) values.push(i);
  }
  return new RoaringBitmap32(values);
}

const small = member === 'andSmall';
const a = small ? new RoaringBitmap32([1, 2, 3]) : half(n, 1);
const b = small ? new RoaringBitmap32([1, 2, 3]) : half(n, 2);
const members = {
  empty: () => callFloor.has(1),
  andSmall: () => RoaringBitmap32.and(a, b),
  and: () => RoaringBitmap32.and(a, b),
  or: () => RoaringBitmap32.or(a, b),
  xor: () => RoaringBitmap32.xor(a, b),
  andNot: () => RoaringBitmap32.andNot(a, b),
  intersection: () => a.intersection(b),
  union: () => a.union(b),
  symmetricDifference: () => a.symmetricDifference(b),
  difference: () => a.difference(b),
  clone: () => a.clone(),
  toUint32Array: () => a.toUint32Array(),
};
const run = members[member];
if (run === undefined) throw new Error(`ops-loop: no member ${member}`);
const ring = new Array(1000);
for (let i = 0; i < iterations; i++) ring[i % 1000] = run();
