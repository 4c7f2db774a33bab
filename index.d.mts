// Type declarations of the ES module entry (index.mjs): the exports object as the default export, its fields and
// classes as named exports. The declarations themselves are those of index.d.ts.

import type { Bitmap32Module } from './index.js';

export * from './index.js';

declare const bitmap32: Bitmap32Module;

export default bitmap32;
