/*
 * Supplies the error texts as compile-time pointers to string literals, which need no set-up and
 * no freeing, so code may hand one on without owning it. The constants come in three shapes: whole
 * texts, fragments that begin with a space and follow a method name, and printf formats, whose
 * names end in Format and which need their argument. Two small structs group the texts of methods
 * that can fail in the same ways. The two namespaces share names such as fileClosed and
 * viewFileClosed, so a scope that opens both with using directives makes those names ambiguous.
 * Each source file gets its own pointers, so compare texts by content, not by address.
 */
#ifndef BITMAP32_MESSAGES_H
#define BITMAP32_MESSAGES_H

// Every text a JavaScript caller can see in an error, in one place: the messages are part of the module's API, so
// they are written once here and used by name. Plain constants, no V8: the V8-free core uses them too.

namespace messages {

  // RoaringBitmap32: construction and single values
  constexpr const char * ctorFailed = "RoaringBitmap32::ctor - failed to create native RoaringBitmap32 instance";
  constexpr const char * addExpectsUint32 = "RoaringBitmap32::add - 32 bit unsigned integer expected";

  // Bulk input and in-place algebra
  constexpr const char * manyValuesExpected = "Uint32Array, RoaringBitmap32 or Iterable<number> expected";
  // Carries its method's name, unlike manyValuesExpected, which names none and so reads correctly
  // from more than one method.
  constexpr const char * copyFromExpected =
    "RoaringBitmap32::copyFrom expects a RoaringBitmap32, an Uint32Array or an Iterable";
  constexpr const char * copyFailed = "RoaringBitmap32 - Failed to copy bitmap";

  // Queries and conversions
  constexpr const char * toUint32ArrayFailed = "RoaringBitmap32::toUint32Array - failed to allocate memory";
  constexpr const char * toArrayFailed = "RoaringBitmap32::toArray - failed to generate array";
  // A printf format: the engine's string length limit follows.
  constexpr const char * contentTooLongFormat =
    "RoaringBitmap32::contentToString - the text would be longer than the longest string, %d characters";

  // Static combinators
  struct BinaryOperationMessages {
    // The tables below fill these fields by position. All five have the same type, so the compiler
    // cannot notice two texts in the wrong order, and a trailing field left out of a table
    // silently becomes null. A new field has to be added to all four tables at the same place.
    const char * expectsTwoArguments;
    const char * firstNotBitmap;
    const char * secondNotBitmap;
    const char * notCreated;  // null: the exception of the failed creation stands
    // Set in all four tables, so it needs no null test, unlike notCreated.
    const char * failedMaterialization;
  };

  // The one table with a text for notCreated; the other three hold null there, so code shared by
  // the four operations has to test the field before using it.
  constexpr BinaryOperationMessages andMessages = {
    "RoaringBitmap32::and expects 2 arguments",
    "RoaringBitmap32::and first argument must be a RoaringBitmap32",
    "RoaringBitmap32::and second argument must be a RoaringBitmap32",
    "RoaringBitmap32::and failed to create new instance",
    "RoaringBitmap32::and failed materalization",
  };

  constexpr BinaryOperationMessages orMessages = {
    "RoaringBitmap32::or expects 2 arguments",
    "RoaringBitmap32::or first argument must be a RoaringBitmap32",
    "RoaringBitmap32::or second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::or failed materalization",
  };

  constexpr BinaryOperationMessages xorMessages = {
    "RoaringBitmap32::xor expects 2 arguments",
    "RoaringBitmap32::xor first argument must be a RoaringBitmap32",
    "RoaringBitmap32::xor second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::xor failed materalization",
  };

  // The texts spell the method andnot in lower case, while the constant is written andNot; callers
  // see the text's spelling.
  constexpr BinaryOperationMessages andNotMessages = {
    "RoaringBitmap32::andnot expects 2 arguments",
    "RoaringBitmap32::andnot first argument must be a RoaringBitmap32",
    "RoaringBitmap32::andnot second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::andnot failed materalization",
  };

  // orMany, xorMany and andMany: the method name followed directly by one of these
  constexpr const char * orManyName = "RoaringBitmap32::orMany";
  constexpr const char * xorManyName = "RoaringBitmap32::xorMany";
  constexpr const char * andManyName = "RoaringBitmap32::andMany";
  // The leading space is the only separator. After xorManyName it gives "RoaringBitmap32::xorMany
  // accepts only RoaringBitmap32 instances"; without it the two words would run together.
  constexpr const char * acceptsOnlyBitmaps = " accepts only RoaringBitmap32 instances";
  constexpr const char * failedAllocation = " failed allocation";
  // Worded apart from failedAllocation, so that a report tells which of the two allocations
  // failed.
  constexpr const char * failedRoaringAllocation = " failed roaring allocation";

  constexpr const char * swapExpectsTwoArguments = "RoaringBitmap32::swap expects 2 arguments";
  constexpr const char * swapFirstNotBitmap = "RoaringBitmap32::swap first argument must be a RoaringBitmap32";
  constexpr const char * swapSecondNotBitmap = "RoaringBitmap32::swap second argument must be a RoaringBitmap32";

  // The language's Set methods
  constexpr const char * unionFailed = "RoaringBitmap32::union - failed to allocate the result";
  constexpr const char * intersectionFailed = "RoaringBitmap32::intersection - failed to allocate the result";
  constexpr const char * differenceFailed = "RoaringBitmap32::difference - failed to allocate the result";
  constexpr const char * symmetricDifferenceFailed =
    "RoaringBitmap32::symmetricDifference - failed to allocate the result";

  // Serialization (the decoder's texts are returned by the V8-free codec)
  constexpr const char * deserializeExpectsBytes =
    "RoaringBitmap32::deserialize requires an argument of type Uint8Array or Buffer";
  constexpr const char * serializeAllocationFailed = "RoaringBitmap32::serialize - failed to allocate";
  constexpr const char * portableFailed = "RoaringBitmap32::deserialize - portable deserialization failed";
  // Differs from portableFailed only by the missing word "portable", which is what tells the two
  // failures apart in a report.
  constexpr const char * nativePortableFailed = "RoaringBitmap32::deserialize - deserialization failed";
  constexpr const char * wrongCardinalityHeader =
    "RoaringBitmap32::deserialize - corrupted data, wrong cardinality header";
  constexpr const char * invalidHeaderByte = "RoaringBitmap32::deserialize - invalid portable header byte";

  // Asynchronous factories
  constexpr const char * asyncWorkerAllocationFailed = "Failed to allocate async worker memory";
  constexpr const char * deserializeAsyncExpectsBytes =
    "RoaringBitmap32::deserializeAsync - first argument must be Uint8Array or Buffer";
  constexpr const char * deserializeParallelAsyncExpectsArray =
    "RoaringBitmap32::deserializeParallelAsync requires an array as first argument";
  // States no limit, so the text stays true if the limit changes; parallelArrayTooLong in
  // messages64 does state its number and has to follow it.
  constexpr const char * deserializeParallelAsyncTooBig = "RoaringBitmap32::deserializeParallelAsync - array too big";
  constexpr const char * deserializeParallelAsyncExpectsBytes =
    "RoaringBitmap32::deserializeParallelAsync - Array must contains only Uint8Array or Buffer elements";
  constexpr const char * fromArrayAsyncRefusesBitmap =
    "RoaringBitmap32::fromArrayAsync cannot be called with a RoaringBitmap32 instance";

  // Background jobs
  constexpr const char * promiseFailed = "Failed to create Promise";
  // Asynchronous set algebra (RoaringBitmap32 and RoaringBitmap64)
  constexpr const char * algebraAsyncExpectsArray = " expects an array of bitmaps";
  // Has no leading space, unlike algebraAsyncExpectsArray and algebraAsyncInputCount, so it reads
  // as a text of its own; joined directly to a method name it would run into it.
  constexpr const char * algebraAsyncBadCall = "unknown operation";
  constexpr const char * algebraAsyncOutOfMemory = "Out of memory in an asynchronous set operation";
  // A fragment for the end of a method name. It says "bitmaps" without a class, which keeps it
  // right for both bitmap classes.
  constexpr const char * algebraAsyncInputCount = " was given the wrong number of bitmaps";

  // The texts from here to parallelStartFailed name neither class nor method, so they suit a job
  // of either class, but alone they do not tell the caller which call failed.
  constexpr const char * asyncStartFailed = "Error starting async thread";
  constexpr const char * asyncExecutionFailed = "Error executing async thread";
  constexpr const char * asyncException = "Exception in async operation";
  constexpr const char * asyncGeneratedException = "Async generated an exception";
  constexpr const char * asyncOperationFailed = "Operation failed";
  constexpr const char * parallelTasksAllocationFailed = "Failed to allocate memory";
  constexpr const char * parallelStartFailed = "Error starting async parallel task";

  // RoaringBitmap32BufferedIterator
  constexpr const char * iteratorInitFailed = "Failed to instantiate RoaringBitmap32BufferedIterator";
  constexpr const char * iteratorNeedsNew = "RoaringBitmap32BufferedIterator::ctor - needs to be called with new";
  constexpr const char * iteratorNeedsTwoArguments = "RoaringBitmap32BufferedIterator::ctor - needs two arguments";
  constexpr const char * iteratorFirstNotBitmap =
    "RoaringBitmap32BufferedIterator::ctor - first argument must be of type RoaringBitmap32";
  constexpr const char * iteratorSecondNotUint32Array =
    "RoaringBitmap32BufferedIterator::ctor - second argument must be of type Uint32Array";
  constexpr const char * iteratorInvalidBuffer = "RoaringBitmap32BufferedIterator::ctor - invalid Uint32Array buffer";
  constexpr const char * iteratorAllocationFailed = "RoaringBitmap32BufferedIterator::ctor - allocation failed";
  constexpr const char * iteratorInstantiationFailed = "RoaringBitmap32BufferedIterator::ctor - instantiation failed";
  // Concerns a walk already under way, so the prefix is "RoaringBitmap32 iterator" and not the
  // constructor's name used by the texts above.
  constexpr const char * iteratorBitmapChanged = "RoaringBitmap32 iterator - bitmap changed while iterating";
  constexpr const char * iteratorBufferGone =
    "RoaringBitmap32 iterator - the Uint32Array buffer was detached or shrunk while iterating";

  // Navigation, and byte forms in the caller's buffers. Newer members: each text names the method and the fault.
  struct NavigationMessages {
    // The three texts go from type to range to order. Whether two bounds are reversed is a
    // sensible question only once both are numbers within range. Like the tables above, these are
    // filled by position.
    const char * notNumber;
    const char * outOfRange;
    const char * reversed;  // null for the single-value queries
  };

  // The third field is null here and in the next three tables: a query with one argument has no
  // pair of bounds to be reversed. Code that handles both kinds must not print reversed for these.
  constexpr NavigationMessages nextValueMessages = {
    "RoaringBitmap32.prototype.nextValue: x must be a number",
    "RoaringBitmap32.prototype.nextValue: x must be an integer from 0 to 4294967295", nullptr};
  constexpr NavigationMessages previousValueMessages = {
    "RoaringBitmap32.prototype.previousValue: x must be a number",
    "RoaringBitmap32.prototype.previousValue: x must be an integer from 0 to 4294967295", nullptr};
  constexpr NavigationMessages nextAbsentValueMessages = {
    "RoaringBitmap32.prototype.nextAbsentValue: x must be a number",
    "RoaringBitmap32.prototype.nextAbsentValue: x must be an integer from 0 to 4294967295", nullptr};
  constexpr NavigationMessages previousAbsentValueMessages = {
    "RoaringBitmap32.prototype.previousAbsentValue: x must be a number",
    "RoaringBitmap32.prototype.previousAbsentValue: x must be an integer from 0 to 4294967295", nullptr};
  // The upper limit is 4294967296 (2^32), one more than for the single-value queries. A bound may
  // thus lie just past the largest value, 4294967295. Equal bounds are not refused by the third
  // text: 7 and 7 pass, 8 and 7 do not.
  constexpr NavigationMessages rangeUint32ArrayMessages = {
    "RoaringBitmap32.prototype.rangeUint32Array: start and end must be numbers or undefined",
    "RoaringBitmap32.prototype.rangeUint32Array: start and end must be integers from 0 to 4294967296",
    "RoaringBitmap32.prototype.rangeUint32Array: start must not be greater than end"};
  // Ranks count from 0, and a bitmap of all 2^32 values has ranks 0 to 4294967295, so an endRank
  // of 4294967296 is needed to reach past its last one.
  constexpr NavigationMessages sliceByRankMessages = {
    "RoaringBitmap32.prototype.sliceByRank: startRank and endRank must be numbers or undefined",
    "RoaringBitmap32.prototype.sliceByRank: startRank and endRank must be integers from 0 to 4294967296",
    "RoaringBitmap32.prototype.sliceByRank: startRank must not be greater than endRank"};

  // Kept outside NavigationMessages because the single-value queries build no array and would have
  // nothing to put in such a field.
  constexpr const char * rangeUint32ArrayAllocationFailed =
    "RoaringBitmap32.prototype.rangeUint32Array: failed to allocate memory";
  constexpr const char * sliceByRankAllocationFailed = "RoaringBitmap32.prototype.sliceByRank: failed to allocate memory";
  // Not a shortage of memory: a result sized before the allocation no longer fits a bitmap that
  // changed during it. The text names no method, so it can serve more than one.
  constexpr const char * changedDuringAllocation = "RoaringBitmap32: the bitmap changed while its result was allocated";
  constexpr const char * rangeWalkNotBitmap = "RoaringBitmap32 iterator - RoaringBitmap32 expected";
  constexpr const char * rangeWalkInvalidArguments = "RoaringBitmap32 iterator - invalid arguments";

  // The listed types all have elements of one byte, so an element's index is also its byte offset
  // and the length is a byte count.
  constexpr const char * serializeIntoNotBytes =
    "RoaringBitmap32.prototype.serializeInto: target must be a Buffer, Uint8Array, Int8Array or Uint8ClampedArray";
  // The compiler joins the two literals into one; the space at the end of the first keeps
  // "getSerializationSizeInBytes" and "tells" apart.
  constexpr const char * serializeIntoTooSmall =
    "RoaringBitmap32.prototype.serializeInto: the target is too small for the image (getSerializationSizeInBytes "
    "tells its length)";
  constexpr const char * serializedSizeOfNotBytes =
    "RoaringBitmap32.serializedSizeOf: bytes must be a Buffer, Uint8Array, Int8Array or Uint8ClampedArray";

  // Module and type cache
  constexpr const char * addonDataFailed = "bitmap32: out of memory while loading the module";
  constexpr const char * initTypesExpectsObject = "_initTypes expects an object holding the JavaScript global types";
  // Names each function the object must hold, so a change to that set of functions has to be made
  // in this text as well.
  constexpr const char * initTypesExpectsTypes =
    "_initTypes expects an object with the functions Uint32Array, Uint32Array.from, Buffer, Buffer.allocUnsafe, "
    "Array, Array.from and Set";
  constexpr const char * bufferAllocationFailed = "Cannot allocate Buffer";

  // Frozen views over bytes and files
  constexpr const char * frozenChangeFormat =
    "RoaringBitmap32::%s - cannot change a frozen bitmap (a view over bytes); clone() gives a mutable copy";
  // A plain text, while frozenChangeFormat has a %s to fill; it also leaves out the advice to use
  // clone().
  constexpr const char * swapFrozen = "RoaringBitmap32::swap - cannot swap the content of a frozen bitmap";
  constexpr const char * viewNotBytes =
    "RoaringBitmap32.view: bytes must be a Buffer, Uint8Array, Int8Array or Uint8ClampedArray";
  constexpr const char * viewOutOfMemory = "RoaringBitmap32.view - out of memory";
  constexpr const char * viewFileClosed = "RoaringBitmap32 view - the file of this view was closed";
  constexpr const char * openFileNotPath =
    "RoaringBitmap32.openFile: path must be a string or a file URL, without NUL characters";
  // The %s takes a C string with the reason, which must not be null.
  constexpr const char * openFileFailedFormat = "RoaringBitmap32.openFile: cannot map the file: %s";
  // The %llu needs an unsigned long long. On platforms where size_t or uint64_t is another type,
  // the offset has to be cast before it is passed.
  constexpr const char * openFileNotImagesFormat =
    "RoaringBitmap32.openFile: the bytes at offset %llu are not a portable image";
  // With a length of 3 the indexes 0, 1 and 2 are accepted; with a length of 0 there is none.
  constexpr const char * fileViewIndex = "RoaringBitmap32File.view: index must be an integer from 0 to length - 1";
  constexpr const char * fileClosed = "RoaringBitmap32File - the file was closed";

}  // namespace messages

// RoaringBitmap64: a thrown message reads "RoaringBitmap64::<method> - <reason>".
namespace messages64 {

  // Goes before "::", the method, " - " and a reason. With deserializeAsync and outOfMemory this
  // gives "RoaringBitmap64::deserializeAsync - out of memory", the same text that asyncOutOfMemory
  // holds whole.
  constexpr const char * className = "RoaringBitmap64";

  // TypeError
  constexpr const char * valueType = "value must be a bigint or a number";
  constexpr const char * boundType = "range bounds must be bigints or numbers";
  constexpr const char * valuesType =
    "values must be a BigUint64Array, a RoaringBitmap64, or an array or iterable of bigints and numbers";
  constexpr const char * bitmapType = "argument must be a RoaringBitmap64";
  constexpr const char * bitmapsType = "arguments must be RoaringBitmap64 instances";
  constexpr const char * bitmapCount = "wrong number of bitmaps";
  constexpr const char * bytesType = "argument must be a Uint8Array or a Buffer";
  constexpr const char * readerType = "expects a RoaringBitmap64, a BigUint64Array and a Float64Array of 6";
  constexpr const char * callbackType = "callback must be a function";
  constexpr const char * parallelArrayType = "first argument must be an array";
  constexpr const char * parallelElementType = "array elements must be Uint8Array, Buffer, null or undefined";
  constexpr const char * rankType = "ranks must be bigints, numbers or undefined";
  constexpr const char * stepType = "step must be a bigint, a number or undefined";

  // RangeError
  constexpr const char * valueRange = "value must be a bigint from 0 to 2^64 - 1 or a safe integer number >= 0";
  // A bound may be 2^64, one past the largest value, so that a range can take in 2^64 - 1. That
  // bound does not fit in a uint64_t and needs separate handling. Numbers stop at 2^53 - 1,
  // because a double cannot hold every integer beyond: 2^53 + 1 rounds to 2^53.
  constexpr const char * boundRange = "range bounds must be from 0 to 2^64 (numbers: safe integers >= 0)";
  constexpr const char * rankRange = "ranks must be from 0 to 2^64 (numbers: safe integers >= 0)";
  // Zero is excluded because a range with that step would never advance, and the top is the
  // largest step a uint64_t can hold.
  constexpr const char * stepRange = "step must be from 1 to 2^64 - 1 (numbers: safe integers)";
  constexpr const char * rangeTooLarge = "a range may add at most 2^36 values at once";
  // Counts values added, not the width of the range: 0 to 2^27 with step 2 adds 2^26 values and is
  // just within the limit. That is 1024 times fewer than the 2^36 of rangeTooLarge.
  constexpr const char * steppedRangeTooLarge = "a range with a step above 1 may add at most 2^26 values at once";
  // 33554431 is 2^25 - 1. The number is written into the text, so it has to change together with
  // the limit that is checked.
  constexpr const char * parallelArrayTooLong = "the array may hold at most 33554431 elements";
  constexpr const char * targetTooSmall = "the target is too small for the image";
  constexpr const char * arrayTooLarge = "the bitmap holds more values than a BigUint64Array can";
  // Separate from arrayTooLarge because a plain array and a BigUint64Array have different limits;
  // a bitmap too large for one may still fit the other.
  constexpr const char * arrayTooLargeForHeap = "the bitmap holds more values than an array can hold in the heap";

  // Error
  constexpr const char * outOfMemory = "out of memory";
  // The general refusal. navigableMapImage, signedOrderImage and roaring64BitmapImage begin with
  // these same words and add what the bytes look like and how to write them instead.
  constexpr const char * invalidImage = "invalid portable 64-bit image";
  constexpr const char * invalidNavigableMap = "invalid Roaring64NavigableMap.serialize() image";
  constexpr const char * navigableMapImage =
    "invalid portable 64-bit image: the bytes are Java's Roaring64NavigableMap.serialize() layout; read them with "
    "RoaringBitmap64.deserializeNavigableMap, or write them with serializePortable() in Java";
  // The portable format orders buckets by their high 32 bits as unsigned numbers. In signed order
  // a high half of 0xFFFFFFFF counts as -1 and comes before 0, so such an image has its upper half
  // first.
  constexpr const char * signedOrderImage =
    "invalid portable 64-bit image: the buckets are in signed order, as a Java Roaring64NavigableMap with "
    "signedLongs = true writes them; build the map with signedLongs = false in Java";
  // Says "begin as" because it speaks only of how the bytes start, not of the whole image.
  constexpr const char * roaring64BitmapImage =
    "invalid portable 64-bit image: the bytes begin as Java's Roaring64Bitmap.serialize() layout does, which is not "
    "read; write them with Roaring64Bitmap.serializePortable() in Java";
  // Holds only the reason and no %s, unlike frozenChangeFormat; the class and the method come from
  // the common prefix.
  constexpr const char * frozenChange = "cannot change a frozen bitmap (a view over bytes); clone() gives a mutable copy";
  // From here to iteratorChanged the texts already start with a class name, so putting className
  // and a method in front would name the class twice.
  constexpr const char * viewFileClosed = "RoaringBitmap64 view - the file of this view was closed";
  constexpr const char * openFileNotPath =
    "RoaringBitmap64.openFile: path must be a string or a file URL, without NUL characters";
  constexpr const char * openFileFailedFormat = "RoaringBitmap64.openFile: cannot map the file: %s";
  constexpr const char * openFileNotImagesFormat =
    "RoaringBitmap64.openFile: the bytes at offset %llu are not a portable 64-bit image";
  constexpr const char * fileViewIndex = "RoaringBitmap64File.view: index must be an integer from 0 to length - 1";
  constexpr const char * fileClosed = "RoaringBitmap64File - the file was closed";
  constexpr const char * iteratorChanged = "RoaringBitmap64 iterator - bitmap changed while iterating";

  // Whole texts of a background job's failure (the job stores a fixed text, with the method's name in it).
  constexpr const char * asyncOutOfMemory = "RoaringBitmap64::deserializeAsync - out of memory";
  // Repeats the words of invalidImage by hand, as the parallel text below does; a change to one
  // has to be made in all three to keep them alike.
  constexpr const char * asyncInvalidImage = "RoaringBitmap64::deserializeAsync - invalid portable 64-bit image";
  constexpr const char * parallelOutOfMemory = "RoaringBitmap64::deserializeParallelAsync - out of memory";
  constexpr const char * parallelInvalidImage =
    "RoaringBitmap64::deserializeParallelAsync - invalid portable 64-bit image";

}  // namespace messages64


#endif
