'use strict';
// A short tour of bitmap32 on built-in data.

const { RoaringBitmap32, CRoaringVersion, instructionSet } = require('..');

console.log(`bitmap32 on CRoaring ${CRoaringVersion} (${instructionSet})`);

const empty = new RoaringBitmap32();
console.log(`new RoaringBitmap32() -> size ${empty.size}, isEmpty ${empty.isEmpty}`);
