// Compiled with `tsc --noEmit --strict` by test/types.test.js: ES module use of the declarations.
import bitmap32, { RoaringBitmap32, RoaringBitmap32BufferedIterator, RoaringBitmap64, SSE42, AVX2, instructionSet, CRoaringVersion } from 'bitmap32';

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

export { wideValues, wideMax, wideSize };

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
