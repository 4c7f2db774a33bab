'use strict';
// Value sets for the tests of the compact form: values spread over the whole 32-bit space, and containers filled to
// a chosen count (the form's thresholds are counts per container).

/** count values spread over the whole 32-bit space (mulberry32 from seed). */
function spread(count, seed = 1) {
  let a = seed >>> 0;
  const values = new Uint32Array(count);
  for (let i = 0; i < count; i++) {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    values[i] = (t ^ (t >>> 14)) >>> 0;
  }
  return values;
}

/** perKey even values in each of keys containers from the key first on. */
function keyRange(keys, perKey, first = 0) {
  const values = [];
  for (let k = 0; k < keys; k++) for (let v = 0; v < perKey; v++) values.push(((first + k) * 65536 + 2 * v) >>> 0);
  return values;
}

module.exports = { spread, keyRange };
