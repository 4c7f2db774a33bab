// ES module entry: the same exports object as require('bitmap32'), as the default export and as named bindings.
import bitmap32 from './index.js';

export default bitmap32;

export const { SSE42, AVX2, instructionSet, CRoaringVersion, RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
