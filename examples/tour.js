'use strict';
// A short tour of bitmap32 on built-in data: `npm start` runs it. Each step prints the call and what it gave.

const util = require('node:util');
const bitmap32 = require('bitmap32');

const { RoaringBitmap32, CRoaringVersion, instructionSet } = bitmap32;

function step(code, result) {
  let shown;
  if (typeof result === 'string') shown = result;
  else if (Array.isArray(result) && result.every((item) => typeof item !== 'object')) shown = `[ ${result.join(', ')} ]`;
  else shown = util.inspect(result, { breakLength: Infinity });
  console.log(`  ${code}\n    -> ${shown}`);
}

function section(title) {
  console.log(`\n${title}`);
}

console.log(`bitmap32: Roaring bitmaps of unsigned 32-bit integers, on CRoaring ${CRoaringVersion} (${instructionSet} build)`);

// Built-in data: the primes below 1000, the perfect squares below 1000, and a range.
const primeList = [];
for (let n = 2; n < 1000; n++) if (primeList.every((p) => p * p > n || n % p !== 0)) primeList.push(n);
const squareList = Array.from({ length: 32 }, (_, i) => i * i);

section('Making bitmaps');
const primes = new RoaringBitmap32(primeList);
step('const primes = new RoaringBitmap32(primesBelow1000)', primes);
const squares = RoaringBitmap32.from(new Uint32Array(squareList));
step('const squares = RoaringBitmap32.from(new Uint32Array(squaresBelow1000))', squares);
const tens = RoaringBitmap32.fromRange(0, 1000, 10);
step('const tens = RoaringBitmap32.fromRange(0, 1000, 10)', tens);

section('Single values');
step('primes.has(997)', primes.has(997));
step('primes.has(999)', primes.has(999));
step("primes.has('997')   // values are never coerced", primes.has('997'));
const scratch = new RoaringBitmap32();
step('scratch.add(4294967295).add(7).tryAdd(7)', scratch.add(4294967295).add(7).tryAdd(7));
step('scratch.delete(7), scratch.size', [scratch.delete(7), scratch.size]);

section('Queries');
step('primes.size, primes.minimum(), primes.maximum()', [primes.size, primes.minimum(), primes.maximum()]);
step('primes.rank(100)   // primes <= 100', primes.rank(100));
step('primes.select(99)  // the 100th prime', primes.select(99));
step('primes.rangeCardinality(100, 200)', primes.rangeCardinality(100, 200));
step('new RoaringBitmap32().minimum()   // the library answers 4294967295 for an empty bitmap', new RoaringBitmap32().minimum());

section('Set algebra');
step('RoaringBitmap32.or(squares, tens)', RoaringBitmap32.or(squares, tens));
step('RoaringBitmap32.and(squares, tens)', RoaringBitmap32.and(squares, tens));
step('RoaringBitmap32.andNot(tens, squares).size', RoaringBitmap32.andNot(tens, squares).size);
step('RoaringBitmap32.orMany(primes, squares, tens).size', RoaringBitmap32.orMany(primes, squares, tens).size);
step('primes.andCardinality(squares)   // no prime is a square', primes.andCardinality(squares));
step('squares.jaccardIndex(tens)', squares.jaccardIndex(tens));
step('new RoaringBitmap32([4, 9]).isSubset(squares)', new RoaringBitmap32([4, 9]).isSubset(squares));
const odd = tens.clone().addMany([1, 3, 5]).andInPlace(new RoaringBitmap32([0, 1, 3, 10]));
step('tens.clone().addMany([1, 3, 5]).andInPlace(new RoaringBitmap32([0, 1, 3, 10]))', odd);

section('Ranges');
const block = new RoaringBitmap32();
block.addRange(0, 4294967296);
step('block.addRange(0, 4294967296); block.size   // every 32-bit value', block.size);
block.removeRange(10, 4294967290);
step('block.removeRange(10, 4294967290); block.contentToString()', block.contentToString());
step('block.hasRange(0, 10)', block.hasRange(0, 10));

section('Iteration');
let sum = 0;
for (const prime of primes) sum += prime;
step('for (const prime of primes) sum += prime', sum);
step('[...squares].slice(0, 8)', [...squares].slice(0, 8));
step('JSON.stringify(RoaringBitmap32.and(squares, tens))', JSON.stringify(RoaringBitmap32.and(squares, tens)));

section('Text and statistics');
step('primes.toString()', primes.toString());
step('primes.contentToString(30)', primes.contentToString(30));
const big = RoaringBitmap32.fromRange(0, 1000000);
step('RoaringBitmap32.fromRange(0, 1000000).runOptimize()', big.runOptimize());
const { containers, runContainers, bytesInRunContainers, size } = big.statistics();
step('big.statistics()   // a few of its fields', { containers, runContainers, bytesInRunContainers, size });

section('Bytes');
const portable = primes.serialize(true);
step('primes.serialize(true)   // the portable Roaring format', `Buffer of ${portable.length} bytes`);
const native = primes.serialize();
step('primes.serialize()       // the native form picks the smaller layout', `Buffer of ${native.length} bytes, kind ${native[0]}`);
step('RoaringBitmap32.deserialize(portable, true).isEqual(primes)', RoaringBitmap32.deserialize(portable, true).isEqual(primes));
step('big.getSerializationSizeInBytes(true)   // a million values as runs', big.getSerializationSizeInBytes(true));

section('Off the JavaScript thread');
RoaringBitmap32.deserializeParallelAsync([portable, native, squares.serialize()], false)
  .catch((error) => error.message)
  .then((outcome) => {
    step('RoaringBitmap32.deserializeParallelAsync([portable, native, ...], false)   // portable bytes read as native', outcome);
    return RoaringBitmap32.deserializeParallelAsync([portable, tens.serialize(true)], true);
  })
  .then((decoded) => {
    step('await RoaringBitmap32.deserializeParallelAsync([portable, tensBytes], true)', decoded);
    return RoaringBitmap32.fromArrayAsync(primeList);
  })
  .then((fromArray) => {
    step('await RoaringBitmap32.fromArrayAsync(primesBelow1000)', fromArray);
    console.log('\nThat was the tour. The README has the whole API; examples/ has programs to copy.');
  });
