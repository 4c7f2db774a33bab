// Compiled with `tsc --noEmit --strict` by test/types.test.js: use through a bundler (moduleResolution "bundler"),
// which takes the "import" declarations, with the newest lib.
import bitmap32, { RoaringBitmap32, CRoaringVersion } from 'bitmap32';

bitmap32._initTypes(globalThis);
const ids = new RoaringBitmap32([1, 2, 3]);
const version: string = CRoaringVersion;
const setLike: ReadonlySetLike<number> = ids;
const merged: Set<number> = new Set([4]).union(ids);
const common: RoaringBitmap32 = ids.intersection(new Set([2, 'two']));
const disjoint: boolean = ids.isDisjointFrom(merged);
// @ts-expect-error the module has no such export
bitmap32.RoaringBitmap16;
// @ts-expect-error union refuses a set-like of strings
ids.union(new Set(['x']));

export { version, setLike, common, disjoint };
