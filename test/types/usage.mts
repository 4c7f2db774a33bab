// Compiled with `tsc --noEmit --strict` by test/types.test.js: ES module use of the declarations.
import bitmap32, { RoaringBitmap32, RoaringBitmap32BufferedIterator, RoaringBitmap64, RoaringBitmap64File, SSE42, AVX2, instructionSet, CRoaringVersion } from 'bitmap32';

const fromDefault = new bitmap32.RoaringBitmap32([1, 2, 3]);
const named = RoaringBitmap32.orMany(fromDefault, new RoaringBitmap32([4]));
const iterator = new RoaringBitmap32BufferedIterator(named, new Uint32Array(4));
const description: string = `${CRoaringVersion} ${instructionSet} ${SSE42} ${AVX2}`;
const decoded: RoaringBitmap32 = await RoaringBitmap32.deserializeAsync(named.serialize(true), true);
const count: number = iterator.n + decoded.size;

// @ts-expect-error named imports are read-only bindings
RoaringBitmap32 = bitmap32.RoaringBitmap32;
// @ts-expect-error the module has no such export
bitmap32.RoaringBitmap128;

const wide = new RoaringBitmap64([1n, 2, 2n ** 64n - 1n]).add(2n ** 40n);
const wideUnion: RoaringBitmap64 = RoaringBitmap64.orMany([wide, bitmap32.RoaringBitmap64.from(new BigUint64Array(2))]);
const wideValues: bigint[] = [...wideUnion, ...wide.toArray(), ...wide.toBigUint64Array()];
const wideCopy: RoaringBitmap64 = await RoaringBitmap64.deserializeAsync(wide.serialize());
const wideMax: bigint | undefined = wideCopy.maximum();
const wideSize: number = wide.size + wide.rangeCardinality(0n, 2n ** 64n);
// @ts-expect-error values are bigints or numbers
wide.add('1');
// @ts-expect-error the algebra takes another RoaringBitmap64
wide.orInPlace(fromDefault);
// @ts-expect-error values come out as bigints
const wideNumber: number = wide.select(0);

// The members RoaringBitmap64 shares with RoaringBitmap32.
const wideWalk: bigint[] = [...wide.values({ start: 1n, end: 2 ** 40, reverse: true }), ...wide.keys()];
const widePairs: [bigint, bigint][] = [...wide.entries()];
wide.forEach((value: bigint, key: bigint, set: RoaringBitmap64) => set.has(value + key));
const wideAbsent: bigint | undefined = wide.nextAbsentValue(0n) ?? wide.previousAbsentValue(2n ** 63n);
const wideSlices: BigUint64Array[] = [wide.rangeBigUint64Array(0n, 2n ** 64n), wide.sliceByRank(0, 10), wide.rangeBigUint64Array()];
const wideJson: string[] = wide.toJSON();
const wideSets: RoaringBitmap64 = wide.union(new Set([1n])).intersection(wide).difference(new Set()).symmetricDifference(wide);
const wideTests: boolean = wide.isSubsetOf(wideSets) && wide.isSupersetOf(new Set([1n])) && wide.isDisjointFrom(wide);
const wideStats: bigint | undefined = wide.statistics().minValue;
const wideWritten: number = wide.serializeInto(new Uint8Array(64)) + RoaringBitmap64.serializedSizeOf(wide.serialize());
const wideMany: RoaringBitmap64 = RoaringBitmap64.andMany(wide, wideSets).orInPlace(RoaringBitmap64.xorMany([wide]));

// Frozen 64-bit views over bytes.
const wideView: RoaringBitmap64 = RoaringBitmap64.view(wide.serialize());
const wideHandedOver: boolean = RoaringBitmap64.view(new Uint8Array(wide.serialize()), true).isFrozen;
const wideImages: RoaringBitmap64File = RoaringBitmap64.openFile(new URL('file:///wide.bin'));
const wideFirst: RoaringBitmap64 = wideImages.view(0);
const wideEvery: RoaringBitmap64[] = [...wideImages, ...wideImages.views()];
wideImages.close();
// @ts-expect-error isFrozen is read-only
wideView.isFrozen = false;
// @ts-expect-error a view reads bytes, not an ArrayBuffer
RoaringBitmap64.view(new ArrayBuffer(8));
const wideRange: RoaringBitmap64 = RoaringBitmap64.fromRange(0n, 10n, 2n);
const wideJava: RoaringBitmap64 = RoaringBitmap64.deserializeNavigableMap(new Uint8Array(5));
const wideParallel: RoaringBitmap64[] = await RoaringBitmap64.deserializeParallelAsync([wide.serialize(), null]);
wide.flipRange(0n, 5n);
const wideTag: string = wide[Symbol.toStringTag];
// @ts-expect-error walk bounds are bigints or numbers
wide.values({ start: '1' });
// @ts-expect-error a Set of numbers is not one of bigints for union
wide.union(new Set([1]));

export { wideValues, wideMax, wideSize, wideWalk, widePairs, wideAbsent, wideSlices, wideJson, wideTests, wideStats, wideWritten, wideMany, wideRange, wideJava, wideParallel, wideTag };

export { description, count };

// The exports object as the default import, with its hidden members, as index.mjs gives it.
bitmap32._initTypes(globalThis);
const sameClass: typeof RoaringBitmap32 = bitmap32.default.RoaringBitmap32;
const walker: typeof RoaringBitmap32BufferedIterator = bitmap32.RoaringBitmap32BufferedIterator;
export { sameClass, walker };

// Set methods and set-likes through the ES module declarations.
const united: RoaringBitmap32 = named.union(new Set([7])).intersection(decoded);
const setLike: ReadonlySetLike<number> = united;
const bothWays: boolean = new Set([7]).isSupersetOf(united) && united.isSubsetOf(new Set([7]));
// @ts-expect-error union refuses a set-like of strings
named.union(new Set(['7']));
export { united, setLike, bothWays };
