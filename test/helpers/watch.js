'use strict';
// A bitmap's version counter seen from JavaScript: an open buffered iterator refuses its next batch once the bitmap
// has changed.

const assert = require('node:assert/strict');

const { RoaringBitmap32BufferedIterator } = require('../..');

const CHANGED = 'RoaringBitmap32 iterator - bitmap changed while iterating';

/** Opens a walk over a non-empty bitmap; the returned function tells whether the bitmap changed since. */
function watch(bitmap) {
  const iterator = new RoaringBitmap32BufferedIterator(bitmap, new Uint32Array(1));
  assert.equal(iterator.n, 1);
  return () => {
    try {
      iterator.fill();
      return false;
    } catch (error) {
      if (error.message === CHANGED) return true;
      throw error;
    }
  };
}

module.exports = { CHANGED, watch };
