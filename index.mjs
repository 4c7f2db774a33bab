// ES module entry: the same exports object as require('bitmap32'), as the default export and as named bindings.
// Loaded through require so that a failure to load the addon reaches the importer as one ordinary rejection.
import { createRequire } from 'node:module';

const bitmap32 = createRequire(import.meta.url)('./index.js');

export default bitmap32;

export const { SSE42, AVX2, instructionSet, CRoaringVersion, RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;

// Not an enumerable key of the exports object, so named on its own.
export const { RoaringBitmap64 } = bitmap32;

// The files of frozen views that RoaringBitmap32.openFile and RoaringBitmap64.openFile return, also not enumerable keys.
export const { RoaringBitmap32File, RoaringBitmap64File } = bitmap32;
