// Compiled with `tsc --noEmit --strict` by test/types.test.js: CommonJS use of the declarations. Every line marked
// `@ts-expect-error` must fail to compile (tsc reports an unused marker as an error of its own).
import bitmap32 = require('bitmap32');
import { RoaringBitmap32, RoaringBitmap32BufferedIterator } from 'bitmap32';
import type { RoaringBitmap32Statistics, RoaringBitmap32Callback, RoaringBitmap32SetLike } from 'bitmap32';

const { SSE42, AVX2, instructionSet, CRoaringVersion } = bitmap32;
const flags: [boolean, boolean, string] = [SSE42, AVX2, CRoaringVersion];
const plain: 'AVX512' | 'AVX2' | 'SSE42' | 'PLAIN' = instructionSet;
const sameModule: typeof bitmap32.default.RoaringBitmap32 = bitmap32.RoaringBitmap32;
bitmap32.default._initTypes(globalThis);

// Construction: with new, without new, from, from every kind of values.
const a = new RoaringBitmap32([1, 2, 3]);
const b = RoaringBitmap32(new Uint32Array([2, 3, 4]));
const c = RoaringBitmap32.from(new Set([5, 6]));
const d = new RoaringBitmap32(a);
const e = new RoaringBitmap32();
const f = new RoaringBitmap32(null);
const g = new RoaringBitmap32(new Int32Array([-1]));
const viaDefault = new bitmap32.default.RoaringBitmap32.default([1]);

// Accessors.
const size: number = a.size;
const empty: boolean = a.isEmpty;

// Single values and chaining.
const chained: RoaringBitmap32 = a.add(7).add(8);
const added: boolean = a.tryAdd(9);
const removed: boolean = a.delete(9);
const nothing: void = a.remove(8);
const had: boolean = a.has(1) && a.contains(2);
const cleared: boolean = e.clear();

// Bulk input and in-place algebra.
a.addMany([10, 11]).orInPlace(b).andNotInPlace(new Uint32Array([11])).andInPlace(null).xorInPlace(new Set([1]));
a.removeMany(c);
a.copyFrom(undefined);

// Queries and conversions.
const min: number = a.minimum();
const max: number = a.maximum();
const rank: number = a.rank(3);
const selected: number | undefined = a.select(0);
const values: Uint32Array = a.toUint32Array();
const list: number[] = a.toArray();
const json: number[] = a.toJSON();
const set: Set<number> = a.toSet();
const copy: RoaringBitmap32 = a.clone();
for (const value of a) {
  const n: number = value;
}
const spread: number[] = [...a];

// Comparisons.
const predicates: boolean[] = [a.isSubset(b), a.isStrictSubset(b), a.isEqual(b), a.intersects(b)];
const measures: number[] = [a.andCardinality(b), a.orCardinality(b), a.andNotCardinality(b), a.xorCardinality(b), a.jaccardIndex(b)];

// Ranges.
const inRange: boolean = a.hasRange(0, 10) || a.containsRange(1, 2);
const inRangeCount: number = a.rangeCardinality(0, 10);
a.flipRange(0, 5);
a.addRange(0, 4294967296);
a.removeRange(10, 20);
const stepped: RoaringBitmap32 = RoaringBitmap32.fromRange(0, 100, 3);
const ranged: RoaringBitmap32 = RoaringBitmap32.fromRange(0, 100);

// Text, statistics, tuning.
const label: string = a.toString();
const content: string = a.contentToString(100) + a.contentToString();
const stats: RoaringBitmap32Statistics = a.statistics();
const statsSize: number = stats.size + stats.containers + stats.sumOfAllValues;
const optimized: boolean = a.runOptimize() && a.removeRunCompression();
const saved: number = a.shrinkToFit();

// Static combinators.
const combined: RoaringBitmap32[] = [
  RoaringBitmap32.and(a, b),
  RoaringBitmap32.or(a, b),
  RoaringBitmap32.xor(a, b),
  RoaringBitmap32.andNot(a, b),
  RoaringBitmap32.orMany(a, b, c),
  RoaringBitmap32.orMany([a, b, c]),
  RoaringBitmap32.orMany(),
  RoaringBitmap32.xorMany(a, b),
  RoaringBitmap32.xorMany([a]),
];
RoaringBitmap32.swap(a, b);

// Serialization.
const bytes: Buffer = a.serialize(true);
const nativeBytes: Buffer = a.serialize();
const length: number = a.getSerializationSizeInBytes(true) + a.getSerializationSizeInBytes();
const decoded: RoaringBitmap32 = RoaringBitmap32.deserialize(bytes, true);
const redecoded: RoaringBitmap32 = e.deserialize(new Uint8Array(nativeBytes)).deserialize(new Int8Array(0), false);

// Asynchronous factories: Promise and callback forms.
async function asyncForms(): Promise<number> {
  const one: RoaringBitmap32 = await RoaringBitmap32.deserializeAsync(bytes, true);
  const two: RoaringBitmap32 = await RoaringBitmap32.deserializeAsync(nativeBytes);
  const many: RoaringBitmap32[] = await RoaringBitmap32.deserializeParallelAsync([bytes, null, undefined], true);
  const fromValues: RoaringBitmap32 = await RoaringBitmap32.fromArrayAsync([1, 2, 3]);
  const fromNothing: RoaringBitmap32 = await RoaringBitmap32.fromArrayAsync();
  return one.size + two.size + many.length + fromValues.size + fromNothing.size;
}
// Set algebra on the thread pool.
async function asyncAlgebra(a: RoaringBitmap32, b: RoaringBitmap32): Promise<number> {
  const both: RoaringBitmap32 = await RoaringBitmap32.andAsync(a, b);
  const all: RoaringBitmap32 = await RoaringBitmap32.orManyAsync(new Set([a, b]));
  const count: number = await RoaringBitmap32.andManyCardinalityAsync([a, b]);
  const none: void = RoaringBitmap32.xorManyAsync([a], (error, bitmap) => {
    const n: number | undefined = bitmap?.size;
  });
  const pairCount: void = RoaringBitmap32.orCardinalityAsync(a, b, (error, n) => {});
  return both.size + all.size + count;
}
const onBitmap: RoaringBitmap32Callback<RoaringBitmap32> = (error, bitmap) => {
  if (error) throw error;
  const n: number | undefined = bitmap?.size;
};
const r1: void = RoaringBitmap32.deserializeAsync(bytes, onBitmap);
const r2: void = RoaringBitmap32.deserializeAsync(bytes, true, onBitmap);
const r3: void = RoaringBitmap32.deserializeAsync(bytes, onBitmap, true);
const r4: void = RoaringBitmap32.deserializeParallelAsync([bytes], true, (error, bitmaps) => {
  const first: RoaringBitmap32 | undefined = bitmaps?.[0];
});
const r5: void = RoaringBitmap32.fromArrayAsync(new Uint32Array([1]), onBitmap);
const r6: void = RoaringBitmap32.fromArrayAsync(onBitmap);

// The buffered iterator.
const buffer = new Uint32Array(16);
const iterator = new RoaringBitmap32BufferedIterator(a, buffer);
let total = 0;
for (let n = iterator.n; n !== 0; n = iterator.fill()) total += n;

// Subclassing.
class Tagged extends RoaringBitmap32 {
  tag = 'tagged';
}
const tagged = new Tagged([1]);
const tag: string = tagged.tag;
const taggedSize: number = tagged.add(2).size;
const isBitmap: boolean = (tagged as unknown) instanceof RoaringBitmap32;

// Navigation and walks.
const after: number | undefined = a.nextValue(2) ?? a.previousValue(2) ?? a.nextAbsentValue(0) ?? a.previousAbsentValue(9);
const window: Uint32Array = a.rangeUint32Array(1, 3);
const page: Uint32Array = a.sliceByRank(0, 100);
const walked: number[] = [...a.values({ start: 1, end: 3, reverse: true }), ...a.keys(), ...a.values()];
const pairs: Array<[number, number]> = [...a.entries()];
a.forEach((value: number, key: number, owner: RoaringBitmap32) => value + key + owner.size, { context: true });
const iteratorTag: string = a.values()[Symbol.toStringTag];
const written: number = a.serializeInto(new Uint8Array(64), true);
const imageLength: number = RoaringBitmap32.serializedSizeOf(Buffer.alloc(8), true);

// Frozen views over bytes and files.
const frozen: RoaringBitmap32 = RoaringBitmap32.view(a.serialize(true));
const handedOver: boolean = RoaringBitmap32.view(new Uint8Array(a.serialize(true)), true).isFrozen;
const images = RoaringBitmap32.openFile('images.bin');
const firstImage: RoaringBitmap32 = images.view(0);
const everyImage: RoaringBitmap32[] = [...images, ...images.views()];
const imageCount: number = images.length;
const wasClosed: boolean = images.closed;
images.close();
const fromUrl = RoaringBitmap32.openFile(new URL('file:///images.bin'));

// Lines that must not compile.
// @ts-expect-error isFrozen is read-only
frozen.isFrozen = false;
// @ts-expect-error a view reads bytes, not an ArrayBuffer
RoaringBitmap32.view(new ArrayBuffer(8));
// @ts-expect-error nextValue may give undefined
const surelyNext: number = a.nextValue(1);
// @ts-expect-error walk options are named, not positional
a.values(1, 3);
// @ts-expect-error serializeInto writes into bytes, not an ArrayBuffer
a.serializeInto(new ArrayBuffer(8));
// @ts-expect-error reverse is a boolean
a.values({ reverse: 'yes' });
// @ts-expect-error a value is a number, never a string
a.add('1');
// @ts-expect-error a number is not a collection of values
new RoaringBitmap32(5);
// @ts-expect-error size is read-only
a.size = 3;
// @ts-expect-error isEmpty is a boolean
const notANumber: number = a.isEmpty;
// @ts-expect-error select may give undefined
const surelyNumber: number = a.select(0);
// @ts-expect-error and needs two bitmaps
RoaringBitmap32.and(a);
// @ts-expect-error the second operand must be a bitmap, not an array
RoaringBitmap32.or(a, [1, 2]);
// @ts-expect-error orMany takes bitmaps, or one array of them, not both
RoaringBitmap32.orMany(a, [b]);
// @ts-expect-error the portable flag is a boolean
a.serialize('portable');
// @ts-expect-error deserialize reads bytes, not a plain array
RoaringBitmap32.deserialize([1, 2, 3]);
// @ts-expect-error deserializeAsync resolves to a bitmap
RoaringBitmap32.deserializeAsync(bytes).then((text: string) => text);
// @ts-expect-error the callback form returns nothing
const notPromise: Promise<RoaringBitmap32> = RoaringBitmap32.deserializeAsync(bytes, onBitmap);
// @ts-expect-error deserializeParallelAsync takes an array of byte arrays
RoaringBitmap32.deserializeParallelAsync(bytes);
// @ts-expect-error the iterator needs a Uint32Array
new RoaringBitmap32BufferedIterator(a, [0, 0]);
// @ts-expect-error the iterator class needs new
RoaringBitmap32BufferedIterator(a, buffer);
// @ts-expect-error the descriptive fields are read-only
bitmap32.SSE42 = true;
// @ts-expect-error instructionSet is one of three names
const arm: boolean = instructionSet === 'NEON';
// @ts-expect-error statistics has no such key
const unknownKey: number = stats.runs;
// @ts-expect-error toArray gives numbers
const strings: string[] = a.toArray();

export { flags, plain, sameModule, viaDefault, size, empty, chained, added, removed, nothing, had, cleared, d, f, g };
export { after, window, page, walked, pairs, iteratorTag, written, imageLength };
export { min, max, rank, selected, values, list, json, set, copy, spread, predicates, measures, inRange, inRangeCount };
export { stepped, ranged, label, content, statsSize, optimized, saved, combined, length, decoded, redecoded, asyncForms };
export { r1, r2, r3, r4, r5, r6, total, tag, taggedSize, isBitmap };

// The Set methods, and a bitmap where a set-like of numbers is read.
const setLikes: RoaringBitmap32[] = [a.union(b), a.intersection(new Set(['x', 2])), a.difference(new Map([[1, 'one']])), a.symmetricDifference(new Set([9]))];
const setLikeAnswers: boolean[] = [a.isSubsetOf(b), a.isSupersetOf(new Set([1])), a.isDisjointFrom({ size: 0, has: () => false, keys: () => [][Symbol.iterator]() })];
const readonlySetLike: ReadonlySetLike<number> = a;
const readAsSet: Pick<ReadonlySet<number>, 'has' | 'size' | 'keys' | 'values' | typeof Symbol.iterator> = a;
const fromSet: Set<number> = new Set([1, 2]).union(a);
const setIsSubset: boolean = new Set([1]).isSubsetOf(a);
const ownSetLike: RoaringBitmap32SetLike<number> = new Set([1]);
// @ts-expect-error union and symmetricDifference need numbers: the result is a bitmap
a.union(new Set(['x']));
// @ts-expect-error a Set-like needs size, has and keys
a.intersection([1, 2]);
// @ts-expect-error esnext.collection's ReadonlySet has Set methods that return Sets and take any values; a bitmap's return bitmaps
const fullSet: ReadonlySet<number> = a;

export { setLikes, setLikeAnswers, readonlySetLike, readAsSet, fromSet, setIsSubset, ownSetLike };
