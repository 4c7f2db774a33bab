// Compiled with `tsc --noEmit --strict` by test/types.test.js: CommonJS with the older resolution (node10), which
// reads package.json "types", and a lib without ReadonlySetLike: the declarations need none.
import bitmap32 = require('bitmap32');
import { RoaringBitmap32 } from 'bitmap32';
import type { RoaringBitmap32SetLike } from 'bitmap32';

bitmap32.default._initTypes(globalThis);
const ids = new RoaringBitmap32([1, 2, 3]);
const setLike: RoaringBitmap32SetLike<number> = ids;
const fromSet: RoaringBitmap32 = ids.union(new Set([4])).difference(setLike);
// With a lib before esnext.collection a bitmap is a whole ReadonlySet<number>.
const asReadonlySet: ReadonlySet<number> = ids;
const readOnly = (set: ReadonlySet<number>): number => set.size;
const count: number = readOnly(ids);
// @ts-expect-error a set-like needs keys
ids.isSubsetOf({ size: 1, has: () => true });

export { setLike, fromSet, asReadonlySet, count };
