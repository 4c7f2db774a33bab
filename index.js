'use strict';

const bitmap32 = require('./native.js');

// util.inspect: class, size and the first values, so bitmaps read well in the REPL and in assertion messages,
// e.g. "RoaringBitmap32(3) { 1, 2, 3 }" or "RoaringBitmap32(1000000) { 0, 1, 2, ... 999997 more }". Only the values
// shown are read from native memory, whatever the size.
{
  const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
  const inspectMaxValues = 20;
  const inspectMaxChars = 72;

  function inspectRoaringBitmap32(depth, options) {
    const name = (typeof this.constructor === 'function' && this.constructor.name) || 'RoaringBitmap32';
    const size = this.size;
    if (typeof size !== 'number') return `${name} {}`; // the prototype itself: no native bitmap behind it
    const stylize = typeof options?.stylize === 'function' ? options.stylize : String;
    if (typeof depth === 'number' && depth < 0) return stylize(`[${name}(${size})]`, 'special');
    const maxArrayLength = options?.maxArrayLength ?? inspectMaxValues;
    const wanted = Math.max(0, Math.min(size, inspectMaxValues, maxArrayLength));
    const parts = [];
    if (wanted > 0) {
      const buffer = new Uint32Array(wanted);
      const count = new RoaringBitmap32BufferedIterator(this, buffer).n;
      let chars = 0;
      for (let i = 0; i < count && (i === 0 || chars < inspectMaxChars); i++) {
        const text = String(buffer[i]);
        chars += text.length + 2;
        parts.push(stylize(text, 'number'));
      }
    }
    if (size > parts.length) parts.push(`... ${size - parts.length} more`);
    return parts.length === 0 ? `${name}(0) {}` : `${name}(${size}) { ${parts.join(', ')} }`;
  }

  Object.defineProperty(RoaringBitmap32.prototype, Symbol.for('nodejs.util.inspect.custom'), {
    value: inspectRoaringBitmap32,
    writable: true,
    enumerable: false,
    configurable: true,
  });
}

module.exports = bitmap32;
