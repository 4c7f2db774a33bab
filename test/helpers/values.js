'use strict';
// Reads a bitmap's values through the buffered iterator, in small batches, independently of the iteration protocol.

const { RoaringBitmap32BufferedIterator } = require('../..');

function valuesOf(bitmap) {
  const buffer = new Uint32Array(256);
  const iterator = new RoaringBitmap32BufferedIterator(bitmap, buffer);
  const values = [];
  for (let n = iterator.n; n > 0; n = iterator.fill()) {
    for (let i = 0; i < n; i++) values.push(buffer[i]);
  }
  return values;
}

module.exports = { valuesOf };
