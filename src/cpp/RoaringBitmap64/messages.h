/*
 * Holds the reason texts that the input readers and bitmap methods pass to the throw helpers,
 * grouped by the error class they go with. The helpers put the class name and method in front, so
 * a reason should read well after a dash.
 */
#ifndef BITMAP32_ROARINGBITMAP64_MESSAGES_H
#define BITMAP32_ROARINGBITMAP64_MESSAGES_H

// The texts RoaringBitmap64 shows its callers. A thrown message reads "RoaringBitmap64::<method> - <reason>".

namespace messages64 {

  constexpr const char * className = "RoaringBitmap64";

  // TypeError
  constexpr const char * valueType = "value must be a bigint or a number";
  constexpr const char * boundType = "range bounds must be bigints or numbers";
  constexpr const char * valuesType =
    "values must be a BigUint64Array, a RoaringBitmap64, or an array or iterable of bigints and numbers";
  constexpr const char * bitmapType = "argument must be a RoaringBitmap64";
  constexpr const char * bitmapsType = "arguments must be RoaringBitmap64 instances";
  constexpr const char * bytesType = "argument must be a Uint8Array or a Buffer";
  constexpr const char * readerType = "expects a RoaringBitmap64, a BigUint64Array and a Float64Array of 3";

  // RangeError
  constexpr const char * valueRange = "value must be a bigint from 0 to 2^64 - 1 or a safe integer number >= 0";
  // 2^64 itself is allowed because a range's end is exclusive: only that end can include 2^64 - 1.
  constexpr const char * boundRange = "range bounds must be from 0 to 2^64 (numbers: safe integers >= 0)";
  // The figure repeats maxAddedRange in ranges.cpp, so the two must change together.
  constexpr const char * rangeTooLarge = "a range may add at most 2^36 values at once";
  constexpr const char * arrayTooLarge = "the bitmap holds more values than a BigUint64Array can";

  // Error
  constexpr const char * outOfMemory = "out of memory";
  constexpr const char * invalidImage = "invalid portable 64-bit image";
  // Carries its own prefix, since readBatch throws it without the helper that adds one.
  constexpr const char * iteratorChanged = "RoaringBitmap64 iterator - bitmap changed while iterating";

}  // namespace messages64

#endif
