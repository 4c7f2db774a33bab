/// <reference types="node" />

// Type declarations of bitmap32: compressed sets of unsigned 32-bit integers (Roaring bitmaps), backed by CRoaring.
//
// The same objects are reached with `require('bitmap32')`, `import bitmap32 from 'bitmap32'` and
// `import { RoaringBitmap32 } from 'bitmap32'`.

/**
 * Anything that stands for many 32-bit values at once: another bitmap, a `Uint32Array` or `Int32Array` (read in
 * place; an `Int32Array` element counts by its bit pattern, so -1 is 4294967295), or any array, `Set`, other typed
 * array, iterable or array-like that `Uint32Array.from` accepts (each element converted as by `Uint32Array.from`:
 * 1.9 becomes 1, -1 becomes 4294967295, NaN becomes 0).
 */
export type RoaringBitmap32Values = RoaringBitmap32 | Uint32Array | Int32Array | Iterable<number> | ArrayLike<number>;

/** The byte arrays that the deserializers read: a `Buffer`, a `Uint8Array`, an `Int8Array` or a `Uint8ClampedArray`. */
export type RoaringBitmap32Bytes = Uint8Array | Int8Array | Uint8ClampedArray;

/**
 * A Node.js-style callback: called with `(null, result)` on success and `(error, undefined)` on failure, with the
 * global object as `this`.
 */
export type RoaringBitmap32Callback<T> = (error: Error | null, result: T | undefined) => void;

/** How the library stores a bitmap, as returned by {@link RoaringBitmap32.statistics}. Keys come in this order. */
export interface RoaringBitmap32Statistics {
  /** Number of containers. */
  containers: number;
  /** Number of array containers. */
  arrayContainers: number;
  /** Number of run containers. */
  runContainers: number;
  /** Number of bitset containers. */
  bitsetContainers: number;
  /** Values held in array containers. */
  valuesInArrayContainers: number;
  /** Values held in run containers. */
  valuesInRunContainers: number;
  /** Values held in bitset containers. */
  valuesInBitsetContainers: number;
  /** Bytes allocated for array containers. */
  bytesInArrayContainers: number;
  /** Bytes allocated for run containers. */
  bytesInRunContainers: number;
  /** Bytes allocated for bitset containers. */
  bytesInBitsetContainers: number;
  /** Largest value; 0 for an empty bitmap. */
  maxValue: number;
  /** Smallest value; 4294967295 for an empty bitmap. */
  minValue: number;
  /** Sum of all values (exact up to 2^53, rounded beyond). */
  sumOfAllValues: number;
  /** Number of values. */
  size: number;
}

/** What {@link RoaringBitmap32.values} and {@link RoaringBitmap32.keys} walk; every field is optional. */
export interface RoaringBitmap32WalkOptions {
  /** The first value of the half-open range [start, end): an integer from 0 to 4294967296; 0 when missing. */
  start?: number;
  /** The end of the half-open range [start, end): an integer from 0 to 4294967296, not below `start`; 4294967296 when missing. */
  end?: number;
  /** Descending instead of ascending when truthy. */
  reverse?: boolean;
}

/**
 * The iterators of a bitmap: they read the values from native memory in batches, inherit from the engine's
 * `%IteratorPrototype%` (so iterator helpers work where the engine has them) and are tagged "RoaringBitmap32 Iterator".
 * Changing the bitmap during a walk makes the walk throw "RoaringBitmap32 iterator - bitmap changed while iterating"
 * at its next batch.
 */
export interface RoaringBitmap32Iterator<T> extends IterableIterator<T> {
  /** "RoaringBitmap32 Iterator". */
  readonly [Symbol.toStringTag]: string;
}

/**
 * A Roaring bitmap: a compressed set of unsigned 32-bit integers (0 to 4294967295) held in native memory.
 *
 * Iterating a bitmap (`for...of`, spread, `Array.from`) yields its values in ascending order; changing the bitmap
 * during the walk makes the walk throw "RoaringBitmap32 iterator - bitmap changed while iterating".
 *
 * A single value is a number primitive holding an integer from 0 to 4294967295; nothing else is coerced into one.
 * Read-only methods answer a wrong argument with a neutral value (`false`, -1, 0 or `undefined`) instead of throwing.
 */
export interface RoaringBitmap32 extends Iterable<number> {
  /** "RoaringBitmap32", so that `Object.prototype.toString` names the class. */
  readonly [Symbol.toStringTag]: string;

  /** The number of values, from 0 to 4294967296. An own, enumerable, read-only property of every instance. */
  readonly size: number;

  /** `true` when the bitmap holds no value. An own, enumerable, read-only property of every instance. */
  readonly isEmpty: boolean;

  /** The values in ascending order, read from native memory in batches: the same function as {@link RoaringBitmap32.values}. */
  [Symbol.iterator](): RoaringBitmap32Iterator<number>;

  /** The smallest value; 4294967295 for an empty bitmap (check `isEmpty` to tell the two apart). */
  minimum(): number;

  /** The largest value; 0 for an empty bitmap. */
  maximum(): number;

  /** Whether the value is in the bitmap; `false` for anything that is not a 32-bit value. Same as {@link RoaringBitmap32.has}. */
  contains(value: number): boolean;

  /** Whether the value is in the bitmap; `false` for anything that is not a 32-bit value (`'1'` included). */
  has(value: number): boolean;

  /**
   * Replaces the content with the given values. `null` or `undefined` empties the bitmap.
   * @throws {Error} "RoaringBitmap32::copyFrom expects a RoaringBitmap32, an Uint32Array or an Iterable" without an
   * argument, for a primitive, or when `Uint32Array.from` fails on the argument (the content is then kept).
   */
  copyFrom(values: RoaringBitmap32Values | null | undefined): void;

  /**
   * Adds one value and returns the bitmap, so calls chain.
   * @throws {TypeError} "RoaringBitmap32::add - 32 bit unsigned integer expected" for anything but an integer
   * number from 0 to 4294967295.
   */
  add(value: number): this;

  /** Adds one value; `true` when it was added, `false` when it was present or the argument is not a 32-bit value. */
  tryAdd(value: number): boolean;

  /**
   * Adds many values and returns the bitmap. `null` and `undefined` add nothing.
   * @throws {TypeError} "Uint32Array, RoaringBitmap32 or Iterable<number> expected" without an argument, for a
   * primitive, or when `Uint32Array.from` fails on the argument.
   */
  addMany(values: RoaringBitmap32Values | null | undefined): this;

  /** Removes one value if present. Anything that is not a 32-bit value is ignored. */
  remove(value: number): void;

  /**
   * Removes many values and returns the bitmap. Given the bitmap itself, empties it.
   * @throws {TypeError} "Uint32Array, RoaringBitmap32 or Iterable<number> expected" without an argument or when the
   * argument cannot be read (it is read once, and nothing is removed then); `null` and `undefined` make
   * `Uint32Array.from` throw its own `TypeError`.
   */
  removeMany(values: RoaringBitmap32Values): this;

  /** Removes one value; `true` when it was present, `false` when absent or when the argument is not a 32-bit value. */
  delete(value: number): boolean;

  /** Removes every value; `true` when the bitmap held values, `false` when it was already empty. */
  clear(): boolean;

  /** Union in place: the same as {@link RoaringBitmap32.addMany}. Returns the bitmap. */
  orInPlace(values: RoaringBitmap32Values | null | undefined): this;

  /** Difference in place: the same as {@link RoaringBitmap32.removeMany}. Returns the bitmap. */
  andNotInPlace(values: RoaringBitmap32Values): this;

  /**
   * Intersection in place: keeps only the values also in `values`; `null` and `undefined` count as the empty set.
   * Returns the bitmap.
   * @throws {TypeError} "Uint32Array, RoaringBitmap32 or Iterable<number> expected" without an argument or for a
   * primitive.
   */
  andInPlace(values: RoaringBitmap32Values | null | undefined): this;

  /**
   * Symmetric difference in place: values in exactly one of the two sets remain; repeated values in `values` count
   * once, and a primitive, `null` or `undefined` changes nothing. Given the bitmap itself, empties it. Returns the
   * bitmap.
   * @throws {TypeError} "Uint32Array, RoaringBitmap32 or Iterable<number> expected" without an argument.
   */
  xorInPlace(values: RoaringBitmap32Values | null | undefined): this;

  /** Whether every value of this bitmap is in `other`; `false` when `other` is not a bitmap. */
  isSubset(other: RoaringBitmap32): boolean;

  /** Whether this bitmap is a subset of `other` and `other` holds more values; `false` when `other` is not a bitmap. */
  isStrictSubset(other: RoaringBitmap32): boolean;

  /** Whether both hold the same values; `false` when `other` is not a bitmap. */
  isEqual(other: RoaringBitmap32): boolean;

  /** Whether the two share at least one value; `false` when `other` is not a bitmap. */
  intersects(other: RoaringBitmap32): boolean;

  /** The size of the intersection, computed without building it; -1 when `other` is not a bitmap. */
  andCardinality(other: RoaringBitmap32): number;

  /** The size of the union, computed without building it; -1 when `other` is not a bitmap. */
  orCardinality(other: RoaringBitmap32): number;

  /** The size of this bitmap minus `other`, computed without building it; -1 when `other` is not a bitmap. */
  andNotCardinality(other: RoaringBitmap32): number;

  /** The size of the symmetric difference, computed without building it; -1 when `other` is not a bitmap. */
  xorCardinality(other: RoaringBitmap32): number;

  /** The size of the intersection divided by the size of the union (NaN for two empty bitmaps); -1 when `other` is not a bitmap. */
  jaccardIndex(other: RoaringBitmap32): number;

  /** Turns run containers back into array or bitset containers; `true` when there was one to convert. Values are unchanged. */
  removeRunCompression(): boolean;

  /** Uses run containers wherever they are smaller; `true` when the bitmap holds a run container afterwards. Values are unchanged. */
  runOptimize(): boolean;

  /** Gives spare allocated memory back; returns the number of bytes saved. Values are unchanged. */
  shrinkToFit(): number;

  /** How many values are less than or equal to `value`; 0 when the argument is not a 32-bit value. */
  rank(value: number): number;

  /** The value at a zero-based position in ascending order; `undefined` when the position is not below `size` or is not a 32-bit value. */
  select(rank: number): number | undefined;

  /**
   * A new `Uint32Array` holding the values in ascending order.
   * @throws {Error} "RoaringBitmap32::toUint32Array - failed to allocate memory" for a bitmap of all 4294967296 values.
   */
  toUint32Array(): Uint32Array;

  /**
   * A new array of the values in ascending order.
   * @throws {Error} "RoaringBitmap32::toArray - failed to generate array", before reading a value, for more values
   * than an array can hold (over 134217725, or more than the heap has room for).
   */
  toArray(): number[];

  /** A new `Set` of the values, inserted in ascending order. */
  toSet(): Set<number>;

  /** The same as {@link RoaringBitmap32.toArray}, so `JSON.stringify(bitmap)` gives the array of values. */
  toJSON(): number[];

  /**
   * The exact byte length that {@link RoaringBitmap32.serialize} with the same flag produces.
   * @param portable `true` for the portable form; anything else (also a missing argument) selects the native form.
   */
  getSerializationSizeInBytes(portable?: boolean): number;

  /**
   * A new `Buffer` holding the bitmap in the portable form (the published Roaring format, readable by every other
   * Roaring implementation) when `portable` is `true`, else in the native form (kind byte 1 with a value array, or
   * kind byte 2 with a portable image, whichever is smaller).
   * @param portable `true` for the portable form; anything else (also a missing argument) selects the native form.
   * @throws {Error} "RoaringBitmap32::serialize - failed to allocate" when no buffer can be had.
   */
  serialize(portable?: boolean): Buffer;

  /**
   * Replaces the content with the bitmap stored in `bytes` and returns this bitmap. Bytes after a complete image are
   * ignored; an empty array gives the empty bitmap.
   * @param portable `true` to read the portable form; anything else reads the native form.
   * @throws {TypeError} "RoaringBitmap32::deserialize requires an argument of type Uint8Array or Buffer".
   * @throws {Error} "RoaringBitmap32::deserialize - portable deserialization failed", "RoaringBitmap32::deserialize -
   * corrupted data, wrong cardinality header", "RoaringBitmap32::deserialize - deserialization failed" or
   * "RoaringBitmap32::deserialize - invalid portable header byte" for malformed bytes; the content is then kept.
   */
  deserialize(bytes: RoaringBitmap32Bytes, portable?: boolean): this;

  /** A new, independent `RoaringBitmap32` with the same values (always of the base class). */
  clone(): RoaringBitmap32;

  /** A short label with the size: "RoaringBitmap32:" followed by the number of values, e.g. "RoaringBitmap32:3". */
  toString(): string;

  /**
   * The values between brackets, comma-separated, e.g. "[1,2,3]", cut with "..." once the text reaches `maxLength`
   * characters (values are never cut in the middle, so the text may run a little past it).
   * @param maxLength the length limit; 32000 when missing, negative, NaN or not a number; `Infinity` lists every value.
   * @throws {RangeError} when the text would be longer than the longest string the engine can hold.
   */
  contentToString(maxLength?: number): string;

  /** How the library stores the bitmap: containers by kind, values and bytes per kind, extremes, sum and size. */
  statistics(): RoaringBitmap32Statistics;

  /**
   * Whether every value of the half-open range [start, end) is present. Bounds are rounded up; a range outside
   * 0 to 4294967296, an empty range and non-number bounds give `false`. Same as {@link RoaringBitmap32.hasRange}.
   */
  containsRange(start: number, end: number): boolean;

  /**
   * Whether every value of the half-open range [start, end) is present. Bounds are rounded up; a range outside
   * 0 to 4294967296, an empty range and non-number bounds give `false`.
   */
  hasRange(start: number, end: number): boolean;

  /**
   * How many values of the half-open range [start, end) are present. Bounds are clamped to 0 to 4294967296 and cut
   * toward zero; an empty range or non-number bounds give 0.
   */
  rangeCardinality(start: number, end: number): number;

  /** Flips the membership of every value in the half-open range [start, end) (bounds clamped and cut as in {@link RoaringBitmap32.rangeCardinality}). */
  flipRange(start: number, end: number): void;

  /** Adds every value of the half-open range [start, end) (bounds clamped and cut as in {@link RoaringBitmap32.rangeCardinality}). */
  addRange(start: number, end: number): void;

  /** Removes every value of the half-open range [start, end) (bounds clamped and cut as in {@link RoaringBitmap32.rangeCardinality}). */
  removeRange(start: number, end: number): void;

  /**
   * A new bitmap of the values in this bitmap or in `other`, as `Set.prototype.union`. `other` is another bitmap
   * (one native call) or a set-like object, read as the language's Set methods read it.
   * @throws {TypeError} when `other` is not a set-like object (`size` a number, `has` and `keys` functions).
   * @throws {RangeError} when `other.size` is negative, or `other` yields a value that is not a 32-bit unsigned
   * integer (a bitmap cannot hold it); nothing is changed then.
   */
  union(other: RoaringBitmap32 | RoaringBitmap32SetLike<number>): RoaringBitmap32;

  /**
   * A new bitmap of the values in both this bitmap and `other`, as `Set.prototype.intersection`. Values of a
   * set-like that are not 32-bit unsigned integers are in no bitmap, so they are simply not in the result.
   * @throws {TypeError|RangeError} for an `other` that is not a set-like object, as for {@link union}.
   */
  intersection(other: RoaringBitmap32 | RoaringBitmap32SetLike<unknown>): RoaringBitmap32;

  /**
   * A new bitmap of the values of this bitmap that are not in `other`, as `Set.prototype.difference`.
   * @throws {TypeError|RangeError} for an `other` that is not a set-like object, as for {@link union}.
   */
  difference(other: RoaringBitmap32 | RoaringBitmap32SetLike<unknown>): RoaringBitmap32;

  /**
   * A new bitmap of the values in exactly one of this bitmap and `other`, as `Set.prototype.symmetricDifference`.
   * @throws {TypeError|RangeError} as for {@link union}, including the `RangeError` for a value no bitmap can hold.
   */
  symmetricDifference(other: RoaringBitmap32 | RoaringBitmap32SetLike<number>): RoaringBitmap32;

  /**
   * Whether every value of this bitmap is in `other`, as `Set.prototype.isSubsetOf`.
   * @throws {TypeError|RangeError} for an `other` that is not a set-like object, as for {@link union}.
   */
  isSubsetOf(other: RoaringBitmap32 | RoaringBitmap32SetLike<unknown>): boolean;

  /**
   * Whether every value of `other` is in this bitmap, as `Set.prototype.isSupersetOf` (a value that is not a 32-bit
   * unsigned integer makes it `false`).
   * @throws {TypeError|RangeError} for an `other` that is not a set-like object, as for {@link union}.
   */
  isSupersetOf(other: RoaringBitmap32 | RoaringBitmap32SetLike<unknown>): boolean;

  /**
   * Whether this bitmap and `other` have no value in common, as `Set.prototype.isDisjointFrom`.
   * @throws {TypeError|RangeError} for an `other` that is not a set-like object, as for {@link union}.
   */
  isDisjointFrom(other: RoaringBitmap32 | RoaringBitmap32SetLike<unknown>): boolean;

  /**
   * The smallest value at or above `x`, or `undefined` when there is none.
   * @param x an integer from 0 to 4294967295.
   * @throws {TypeError} when `x` is not a number; {RangeError} when it is not an integer from 0 to 4294967295.
   */
  nextValue(x: number): number | undefined;

  /**
   * The largest value at or below `x`, or `undefined` when there is none.
   * @throws {TypeError} when `x` is not a number; {RangeError} when it is not an integer from 0 to 4294967295.
   */
  previousValue(x: number): number | undefined;

  /**
   * The smallest integer at or above `x` (up to 4294967295) that is not in the bitmap, or `undefined` when every one
   * is.
   * @throws {TypeError} when `x` is not a number; {RangeError} when it is not an integer from 0 to 4294967295.
   */
  nextAbsentValue(x: number): number | undefined;

  /**
   * The largest integer at or below `x` (down to 0) that is not in the bitmap, or `undefined` when every one is.
   * @throws {TypeError} when `x` is not a number; {RangeError} when it is not an integer from 0 to 4294967295.
   */
  previousAbsentValue(x: number): number | undefined;

  /**
   * The values of the half-open range [start, end), ascending, as a new `Uint32Array`.
   * @param start an integer from 0 to 4294967296; 0 when missing.
   * @param end an integer from `start` to 4294967296; 4294967296 when missing.
   * @throws {TypeError} for bounds that are not numbers; {RangeError} for bounds that are not such integers, or
   * `start` above `end`.
   */
  rangeUint32Array(start?: number, end?: number): Uint32Array;

  /**
   * The values whose zero-based ranks lie in [startRank, endRank), ascending, as a new `Uint32Array`: a page of the
   * sorted values. Ranks past `size` give fewer values (none past the end).
   * @param startRank an integer from 0 to 4294967296; 0 when missing.
   * @param endRank an integer from `startRank` to 4294967296; `size` when missing.
   * @throws {TypeError} for ranks that are not numbers; {RangeError} for ranks that are not such integers, or
   * `startRank` above `endRank`.
   */
  sliceByRank(startRank?: number, endRank?: number): Uint32Array;

  /**
   * The values of the half-open range [start, end), ascending or (with `reverse`) descending; with no options, every
   * value ascending, as `Set.prototype.values()`.
   * @throws {TypeError} when `options` is not an object or a bound is not a number; {RangeError} for bounds that are
   * not integers from 0 to 4294967296, or `start` above `end`.
   */
  values(options?: RoaringBitmap32WalkOptions): RoaringBitmap32Iterator<number>;

  /** The same walk as {@link RoaringBitmap32.values}, as `Set.prototype.keys()` is for a `Set`. */
  keys(options?: RoaringBitmap32WalkOptions): RoaringBitmap32Iterator<number>;

  /** `[value, value]` for every value, ascending, as `Set.prototype.entries()`. */
  entries(): RoaringBitmap32Iterator<[number, number]>;

  /**
   * Calls `callback(value, value, bitmap)` with `thisArg` as `this` for every value, ascending, as
   * `Set.prototype.forEach`. A callback that changes the bitmap makes the walk throw at its next batch.
   * @throws {TypeError} when `callback` is not a function.
   */
  forEach(callback: (value: number, key: number, bitmap: RoaringBitmap32) => void, thisArg?: unknown): void;

  /**
   * Writes the image `serialize(portable)` would give at the start of `target` and returns its length
   * ({@link RoaringBitmap32.getSerializationSizeInBytes}); the bytes after it are left as they are.
   * @param portable `true` for the portable form; anything else for the native form.
   * @throws {TypeError} when `target` is not a `Buffer`, `Uint8Array`, `Int8Array` or `Uint8ClampedArray`.
   * @throws {RangeError} when the image does not fit in `target`; nothing is written then.
   */
  serializeInto(target: RoaringBitmap32Bytes, portable?: boolean): number;

  /**
   * `true` for a frozen bitmap: a view made by {@link RoaringBitmap32Constructor.view} or
   * {@link RoaringBitmap32File.view}, which reads its image where it lies and never changes. Every mutating member of
   * a frozen bitmap throws a `TypeError` naming the member ("RoaringBitmap32::add - cannot change a frozen bitmap
   * ..."); `clone()` gives an ordinary, mutable copy, and algebra with frozen inputs gives ordinary bitmaps.
   */
  readonly isFrozen: boolean;
}

/**
 * A file of portable images, one after the other, mapped read-only by {@link RoaringBitmap32Constructor.openFile}.
 * Opening reads the images' headers only. The mapping lives while this object or any of its views does, or until
 * `close()`. The file must not shrink while it is mapped (a read past its new end is a bus error).
 */
export interface RoaringBitmap32File extends Iterable<RoaringBitmap32> {
  /** The number of images. */
  readonly length: number;
  /** `true` after `close()`. */
  readonly closed: boolean;
  /**
   * A new frozen bitmap over image `index`; its containers are checked at its first read, which throws the
   * decoder's error for a damaged one.
   * @throws {RangeError} when `index` is not an integer from 0 to `length - 1`.
   * @throws {Error} "RoaringBitmap32File - the file was closed" after `close()`.
   */
  view(index: number): RoaringBitmap32;
  /** Views of every image, in file order (also what iterating the file gives). */
  views(): IterableIterator<RoaringBitmap32>;
  /**
   * Releases the file now; every view of it throws "RoaringBitmap32 view - the file of this view was closed" from
   * then on. Closing twice does nothing.
   */
  close(): void;
  /** "RoaringBitmap32File". */
  readonly [Symbol.toStringTag]: string;
}

/**
 * A file of portable 64-bit images, one after the other, mapped read-only by
 * {@link RoaringBitmap64Constructor.openFile}: the 64-bit counterpart of {@link RoaringBitmap32File}, with the same
 * members and lifetime.
 */
export interface RoaringBitmap64File extends Iterable<RoaringBitmap64> {
  /** The number of images. */
  readonly length: number;
  /** `true` after `close()`. */
  readonly closed: boolean;
  /**
   * A new frozen RoaringBitmap64 over image `index`; its containers are checked at its first read.
   * @throws {RangeError} when `index` is not an integer from 0 to `length - 1`.
   * @throws {Error} "RoaringBitmap64File - the file was closed" after `close()`.
   */
  view(index: number): RoaringBitmap64;
  /** Views of every image, in file order (also what iterating the file gives). */
  views(): IterableIterator<RoaringBitmap64>;
  /**
   * Releases the file now; every view of it throws "RoaringBitmap64 view - the file of this view was closed" from
   * then on. Closing twice does nothing.
   */
  close(): void;
  /** "RoaringBitmap64File". */
  readonly [Symbol.toStringTag]: string;
}

/**
 * What the Set methods of bitmaps (and of the language's `Set`) accept as `other`, the same shape as TypeScript's
 * `ReadonlySetLike` (lib `esnext.collection`), declared here so that it needs no particular lib setting. A bitmap is
 * one.
 */
export interface RoaringBitmap32SetLike<T> {
  /** The number of values; a number that is not negative (`Infinity` is allowed). */
  readonly size: number;
  /** Whether `value` is a member. */
  has(value: T): boolean;
  /** An iterator over the members. */
  keys(): Iterator<T>;
}

/** The `RoaringBitmap32` class: callable with `new`, without `new`, and as `RoaringBitmap32.from`. */
export interface RoaringBitmap32Constructor {
  /**
   * A new bitmap, empty or filled from `values` (a copy when `values` is another bitmap).
   * @throws {TypeError} "Uint32Array, RoaringBitmap32 or Iterable<number> expected" for a primitive such as a number.
   */
  new (values?: RoaringBitmap32Values | null): RoaringBitmap32;

  /** The same as `new RoaringBitmap32(values)`. */
  (values?: RoaringBitmap32Values | null): RoaringBitmap32;

  readonly prototype: RoaringBitmap32;

  /** The class itself: `RoaringBitmap32.from(values)` is `RoaringBitmap32(values)`. */
  from(values?: RoaringBitmap32Values | null): RoaringBitmap32;

  /** The class itself (a hidden property). */
  readonly default: RoaringBitmap32Constructor;

  /** The class itself (a hidden property). */
  readonly RoaringBitmap32: RoaringBitmap32Constructor;

  /**
   * A new bitmap holding start, start + step, start + 2·step, … below `end`. Bounds are clamped to 0 to 4294967296
   * and cut toward zero; a missing, zero or invalid step is 1; an empty or invalid range gives an empty bitmap.
   */
  fromRange(start: number, end: number, step?: number): RoaringBitmap32;

  /**
   * Builds a bitmap from values on the thread pool. `null`, `undefined` and primitives give an empty bitmap.
   * @throws {TypeError} "RoaringBitmap32::fromArrayAsync cannot be called with a RoaringBitmap32 instance".
   */
  fromArrayAsync(values?: Uint32Array | Int32Array | Iterable<number> | ArrayLike<number> | null): Promise<RoaringBitmap32>;
  fromArrayAsync(
    values: Uint32Array | Int32Array | Iterable<number> | ArrayLike<number> | null | undefined,
    callback: RoaringBitmap32Callback<RoaringBitmap32>,
  ): void;
  /** Builds an empty bitmap on the thread pool and passes it to the callback. */
  fromArrayAsync(callback: RoaringBitmap32Callback<RoaringBitmap32>): void;

  /**
   * A new bitmap decoded from `bytes` (see the instance {@link RoaringBitmap32.deserialize} for the forms and messages).
   * @param portable `true` to read the portable form; anything else reads the native form.
   */
  deserialize(bytes: RoaringBitmap32Bytes, portable?: boolean): RoaringBitmap32;

  /**
   * Decodes `bytes` on the thread pool. The Promise rejects with an `Error` carrying the deserialize message when the
   * bytes are malformed.
   * @throws {TypeError} "RoaringBitmap32::deserializeAsync - first argument must be Uint8Array or Buffer".
   */
  deserializeAsync(bytes: RoaringBitmap32Bytes, portable?: boolean): Promise<RoaringBitmap32>;
  deserializeAsync(bytes: RoaringBitmap32Bytes, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  deserializeAsync(bytes: RoaringBitmap32Bytes, portable: boolean, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  deserializeAsync(bytes: RoaringBitmap32Bytes, callback: RoaringBitmap32Callback<RoaringBitmap32>, portable: boolean): void;

  /**
   * Decodes many byte arrays in parallel on the thread pool, one new bitmap per element, in order; `null` and
   * `undefined` elements give empty bitmaps. One malformed element fails the whole job with its message.
   * @throws {TypeError} "RoaringBitmap32::deserializeParallelAsync requires an array as first argument",
   * "RoaringBitmap32::deserializeParallelAsync - array too big" (more than 33554431 elements) or
   * "RoaringBitmap32::deserializeParallelAsync - Array must contains only Uint8Array or Buffer elements".
   */
  deserializeParallelAsync(array: readonly (RoaringBitmap32Bytes | null | undefined)[], portable?: boolean): Promise<RoaringBitmap32[]>;
  deserializeParallelAsync(
    array: readonly (RoaringBitmap32Bytes | null | undefined)[],
    callback: RoaringBitmap32Callback<RoaringBitmap32[]>,
  ): void;
  deserializeParallelAsync(
    array: readonly (RoaringBitmap32Bytes | null | undefined)[],
    portable: boolean,
    callback: RoaringBitmap32Callback<RoaringBitmap32[]>,
  ): void;
  deserializeParallelAsync(
    array: readonly (RoaringBitmap32Bytes | null | undefined)[],
    callback: RoaringBitmap32Callback<RoaringBitmap32[]>,
    portable: boolean,
  ): void;

  /**
   * A new bitmap holding the values in both `a` and `b`.
   * @throws {TypeError} "RoaringBitmap32::and expects 2 arguments", "RoaringBitmap32::and first argument must be a
   * RoaringBitmap32" or "RoaringBitmap32::and second argument must be a RoaringBitmap32".
   */
  and(a: RoaringBitmap32, b: RoaringBitmap32): RoaringBitmap32;

  /**
   * A new bitmap holding the values in `a` or `b`.
   * @throws {TypeError} "RoaringBitmap32::or expects 2 arguments" and the first/second argument messages.
   */
  or(a: RoaringBitmap32, b: RoaringBitmap32): RoaringBitmap32;

  /**
   * A new bitmap holding the values in exactly one of `a` and `b`.
   * @throws {TypeError} "RoaringBitmap32::xor expects 2 arguments" and the first/second argument messages.
   */
  xor(a: RoaringBitmap32, b: RoaringBitmap32): RoaringBitmap32;

  /**
   * A new bitmap holding the values of `a` that are not in `b`.
   * @throws {TypeError} "RoaringBitmap32::andnot expects 2 arguments" and the first/second argument messages (which
   * name the operation "andnot").
   */
  andNot(a: RoaringBitmap32, b: RoaringBitmap32): RoaringBitmap32;

  /**
   * A new bitmap, the union of all inputs, given as separate arguments or as one array; none gives an empty bitmap.
   * @throws {TypeError} "RoaringBitmap32::orMany accepts only RoaringBitmap32 instances".
   */
  orMany(bitmaps: readonly RoaringBitmap32[]): RoaringBitmap32;
  orMany(...bitmaps: RoaringBitmap32[]): RoaringBitmap32;

  /**
   * A new bitmap of the values found in an odd number of the inputs, given as separate arguments or as one array.
   * @throws {TypeError} "RoaringBitmap32::xorMany accepts only RoaringBitmap32 instances".
   */
  xorMany(bitmaps: readonly RoaringBitmap32[]): RoaringBitmap32;
  xorMany(...bitmaps: RoaringBitmap32[]): RoaringBitmap32;

  /**
   * Exchanges the contents of two bitmaps in constant time.
   * @throws {TypeError} "RoaringBitmap32::swap expects 2 arguments", "RoaringBitmap32::swap first argument must be a
   * RoaringBitmap32" or "RoaringBitmap32::swap second argument must be a RoaringBitmap32".
   */
  swap(a: RoaringBitmap32, b: RoaringBitmap32): void;

  /**
   * How many bytes the image at the start of `bytes` occupies, read from its header and container descriptions
   * without decoding it; 0 when the bytes there are not a complete image of that form. Walks a file of many images:
   * `at += RoaringBitmap32.serializedSizeOf(file.subarray(at), portable)`. The containers' contents are checked only
   * by `deserialize`, so a non-zero answer does not promise that decoding succeeds.
   * @param portable `true` for the portable form; anything else for the native form, as in `deserialize`.
   * @throws {TypeError} when `bytes` is not a `Buffer`, `Uint8Array`, `Int8Array` or `Uint8ClampedArray`.
   */
  serializedSizeOf(bytes: RoaringBitmap32Bytes, portable?: boolean): number;

  /**
   * A new bitmap of the values in every input, given as separate arguments or as one array, in one native call:
   * from the smallest input up, stopping once the partial result is empty. None gives an empty bitmap. (The static
   * `and` takes exactly two.)
   * @throws {TypeError} "RoaringBitmap32::andMany accepts only RoaringBitmap32 instances".
   */
  andMany(bitmaps: readonly RoaringBitmap32[]): RoaringBitmap32;
  andMany(...bitmaps: RoaringBitmap32[]): RoaringBitmap32;

  /**
   * A frozen bitmap over the portable image at the start of `bytes`, reading its containers where they lie. The
   * header is checked now; the containers are checked, as strictly as `deserialize` checks them, at the first read of
   * the view, which throws the decoder's error for a damaged one. The bytes are taken over (the buffer is detached,
   * no copy) when `bytes` spans the whole of a non-shared, detachable, non-resizable `ArrayBuffer` and the image fills
   * it, or `handOver` is `true`; otherwise (a `SharedArrayBuffer`, a slice of Node.js's pool or of any larger buffer,
   * a WebAssembly memory) the image is copied. Either way later writes to `bytes` never reach the view.
   * @throws {TypeError} when `bytes` is not a `Buffer`, `Uint8Array`, `Int8Array` or `Uint8ClampedArray`.
   * @throws {Error} "RoaringBitmap32::deserialize - portable deserialization failed" for a damaged header.
   */
  view(bytes: RoaringBitmap32Bytes, handOver?: boolean): RoaringBitmap32;

  /**
   * Maps a file of portable images (written one after the other, e.g. with `serializeInto`) read-only and gives its
   * images as frozen views. Reads only the images' headers now.
   * @throws {TypeError} when `path` is not a string or a file URL, or holds a NUL character.
   * @throws {Error} "RoaringBitmap32.openFile: cannot map the file: ..." or "RoaringBitmap32.openFile: the bytes at
   * offset N are not a portable image".
   */
  openFile(path: string | URL): RoaringBitmap32File;
  /**
   * A new bitmap of the intersection of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  andAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<RoaringBitmap32>;
  /** `andAsync` answering through a Node.js-style callback; returns undefined. */
  andAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the union of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  orAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<RoaringBitmap32>;
  /** `orAsync` answering through a Node.js-style callback; returns undefined. */
  orAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the values in exactly one of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  xorAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<RoaringBitmap32>;
  /** `xorAsync` answering through a Node.js-style callback; returns undefined. */
  xorAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the values of `a` not in `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  andNotAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<RoaringBitmap32>;
  /** `andNotAsync` answering through a Node.js-style callback; returns undefined. */
  andNotAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the intersection of all the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap32 instances.
   */
  andManyAsync(bitmaps: Iterable<RoaringBitmap32>): Promise<RoaringBitmap32>;
  /** `andManyAsync` answering through a Node.js-style callback; returns undefined. */
  andManyAsync(bitmaps: Iterable<RoaringBitmap32>, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the union of all the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap32 instances.
   */
  orManyAsync(bitmaps: Iterable<RoaringBitmap32>): Promise<RoaringBitmap32>;
  /** `orManyAsync` answering through a Node.js-style callback; returns undefined. */
  orManyAsync(bitmaps: Iterable<RoaringBitmap32>, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * A new bitmap of the values found in an odd number of the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap32 instances.
   */
  xorManyAsync(bitmaps: Iterable<RoaringBitmap32>): Promise<RoaringBitmap32>;
  /** `xorManyAsync` answering through a Node.js-style callback; returns undefined. */
  xorManyAsync(bitmaps: Iterable<RoaringBitmap32>, callback: RoaringBitmap32Callback<RoaringBitmap32>): void;
  /**
   * The size of the intersection of `a` and `b`, counted on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  andCardinalityAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<number>;
  /** `andCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  andCardinalityAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the union of `a` and `b`, counted on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap32.
   */
  orCardinalityAsync(a: RoaringBitmap32, b: RoaringBitmap32): Promise<number>;
  /** `orCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  orCardinalityAsync(a: RoaringBitmap32, b: RoaringBitmap32, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the intersection of all the bitmaps (0 for none), given as an array or any iterable, counted on the thread pool from the inputs as
   * they are at the call; a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap32 instances.
   */
  andManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap32>): Promise<number>;
  /** `andManyCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  andManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap32>, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the union of all the bitmaps (0 for none), given as an array or any iterable, counted on the thread pool from the inputs as
   * they are at the call; a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap32 instances.
   */
  orManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap32>): Promise<number>;
  /** `orManyCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  orManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap32>, callback: RoaringBitmap32Callback<number>): void;
}

/** The bitmap class. */
export declare const RoaringBitmap32: RoaringBitmap32Constructor;

/** The class of the files `RoaringBitmap32.openFile` opens; made only by `openFile`. */
export declare const RoaringBitmap32File: Function & { readonly prototype: RoaringBitmap32File };
/** The class of the objects `RoaringBitmap64.openFile` returns; a hidden property of the exports object. */
export declare const RoaringBitmap64File: Function & { readonly prototype: RoaringBitmap64File };

/**
 * Walks a bitmap in ascending order, batch by batch, writing the values into a caller's `Uint32Array`.
 *
 * ```js
 * const buffer = new Uint32Array(256);
 * const it = new RoaringBitmap32BufferedIterator(bitmap, buffer);
 * for (let n = it.n; n !== 0; n = it.fill()) {
 *   for (let i = 0; i < n; i++) use(buffer[i]);
 * }
 * ```
 */
export declare class RoaringBitmap32BufferedIterator {
  /**
   * Starts a walk and writes the first batch into `buffer`; its count is {@link n}.
   * @throws {TypeError} "RoaringBitmap32BufferedIterator::ctor - needs to be called with new", "... - needs two
   * arguments", "... - first argument must be of type RoaringBitmap32", "... - second argument must be of type
   * Uint32Array" or "... - invalid Uint32Array buffer" (an empty array).
   */
  constructor(bitmap: RoaringBitmap32, buffer: Uint32Array);

  /** How many values the constructor wrote into the buffer (0 for an empty bitmap). `fill` does not update it. */
  n: number;

  /**
   * Overwrites the buffer from element 0 with the next batch and returns its count; 0 at the end and ever after.
   * @throws {Error} "RoaringBitmap32 iterator - bitmap changed while iterating" when the bitmap changed since the
   * walk began.
   */
  fill(): number;
}

/**
 * A 64-bit value as RoaringBitmap64 takes it: a `bigint` from 0 to 2^64 - 1, or a `number` that is a safe integer
 * >= 0. Anything else is refused with a `TypeError` (another type) or a `RangeError` (outside those ranges), whose
 * message names the method.
 */
export type RoaringBitmap64Value = bigint | number;

/** What RoaringBitmap64's constructor, `from`, `addMany` and `removeMany` take. */
export type RoaringBitmap64Values = RoaringBitmap64 | BigUint64Array | Iterable<RoaringBitmap64Value>;

/**
 * A compressed set of unsigned 64-bit integers: values grouped by their high 32 bits, each group a 32-bit Roaring
 * bitmap. Values come out as `bigint`s, in ascending order.
 */
export interface RoaringBitmap64 extends Iterable<bigint> {
  /**
   * The number of values. Exact up to 2^53; above that it is the nearest `number` (a double), which may differ from
   * the true count by up to its rounding step. `rangeCardinality`, `rank` and the cardinalities round the same way.
   */
  readonly size: number;
  /** `true` when the set holds no value. */
  readonly isEmpty: boolean;
  /** Whether the value is in the set. */
  has(value: RoaringBitmap64Value): boolean;
  /** Adds the value; returns this bitmap. */
  add(value: RoaringBitmap64Value): this;
  /** Adds the value; `true` when it was not there before. */
  tryAdd(value: RoaringBitmap64Value): boolean;
  /** Removes the value; `true` when it was there. */
  delete(value: RoaringBitmap64Value): boolean;
  /** Removes the value. */
  remove(value: RoaringBitmap64Value): void;
  /** Removes every value; `true` when there was any. */
  clear(): boolean;
  /** Adds every value given (all are checked before any is added); returns this bitmap. */
  addMany(values: RoaringBitmap64Values): this;
  /** Removes every value given; returns this bitmap. */
  removeMany(values: RoaringBitmap64Values): this;
  /**
   * Adds [start, end), end up to 2^64; start >= end changes nothing. Returns this bitmap.
   * @throws {RangeError} for a range of more than 2^36 values (each 2^16 values may need a container of their own).
   */
  addRange(start: RoaringBitmap64Value, end: RoaringBitmap64Value): this;
  /** Removes [start, end), end up to 2^64; returns this bitmap. */
  removeRange(start: RoaringBitmap64Value, end: RoaringBitmap64Value): this;
  /** Whether every value of [start, end) is in the set; `false` for an empty range, as for RoaringBitmap32. */
  hasRange(start: RoaringBitmap64Value, end: RoaringBitmap64Value): boolean;
  /** How many values of [start, end) are in the set. */
  rangeCardinality(start: RoaringBitmap64Value, end: RoaringBitmap64Value): number;
  /** Keeps only the values also in other; returns this bitmap. */
  andInPlace(other: RoaringBitmap64): this;
  /** Adds the values of other; returns this bitmap. */
  orInPlace(other: RoaringBitmap64): this;
  /** Keeps the values in exactly one of the two; returns this bitmap. */
  xorInPlace(other: RoaringBitmap64): this;
  /** Removes the values of other; returns this bitmap. */
  andNotInPlace(other: RoaringBitmap64): this;
  /** The size of the intersection, without building it. */
  andCardinality(other: RoaringBitmap64): number;
  /** The size of the union, without building it. */
  orCardinality(other: RoaringBitmap64): number;
  /** The size of the symmetric difference, without building it. */
  xorCardinality(other: RoaringBitmap64): number;
  /** The size of this minus other, without building it. */
  andNotCardinality(other: RoaringBitmap64): number;
  /** Intersection size over union size; `NaN` when both are empty. */
  jaccardIndex(other: RoaringBitmap64): number;
  /** Whether every value is also in other. */
  isSubset(other: RoaringBitmap64): boolean;
  /** Whether every value is also in other and other holds more. */
  isStrictSubset(other: RoaringBitmap64): boolean;
  /** Whether both hold the same values. */
  isEqual(other: RoaringBitmap64): boolean;
  /** Whether the two share a value. */
  intersects(other: RoaringBitmap64): boolean;
  /** The number of values <= value. */
  rank(value: RoaringBitmap64Value): number;
  /** The value of the given 0-based rank, or `undefined` when rank >= size. */
  select(rank: RoaringBitmap64Value): bigint | undefined;
  /** The smallest value >= value, or `undefined`. */
  nextValue(value: RoaringBitmap64Value): bigint | undefined;
  /** The largest value <= value, or `undefined`. */
  previousValue(value: RoaringBitmap64Value): bigint | undefined;
  /** The smallest value, or `undefined` when empty. */
  minimum(): bigint | undefined;
  /** The largest value, or `undefined` when empty. */
  maximum(): bigint | undefined;
  /**
   * Stores runs of consecutive values as runs where that is smaller; `true` when the set holds a run container
   * afterwards, as RoaringBitmap32's `runOptimize` answers.
   */
  runOptimize(): boolean;
  /** Gives back spare capacity; returns about how many bytes. */
  shrinkToFit(): number;
  /** An independent copy. */
  clone(): RoaringBitmap64;
  /** The values as a new array of bigints, ascending. */
  toArray(): bigint[];
  /** The values as a new BigUint64Array, ascending. */
  toBigUint64Array(): BigUint64Array;
  /** The number of bytes `serialize` writes. */
  getSerializationSizeInBytes(): number;
  /** The portable 64-bit byte form, as CRoaring's Roaring64Map writes it. */
  serialize(): Buffer;
  /** "RoaringBitmap64:" followed by the size. */
  toString(): string;
  /** The values between "[" and "]", comma-separated, cut with "..." once the text reaches maxLength (default 32000). */
  contentToString(maxLength?: number): string;
  /** The values ascending, read in batches; a change to the bitmap during the walk makes the next batch throw. */
  [Symbol.iterator](): RoaringBitmap64Iterator<bigint>;
  /**
   * The values ascending, or those of [start, end) (bigints or safe integer numbers from 0 to 2^64), descending with
   * `reverse`; read in batches, and a change to the bitmap during the walk makes the next batch throw.
   * @throws {TypeError} for options that are not an object, or bounds that are not bigints or numbers.
   * @throws {RangeError} for bounds outside 0 to 2^64, or start > end.
   */
  values(options?: RoaringBitmap64WalkOptions): RoaringBitmap64Iterator<bigint>;
  /** The same as `values`, as for a Set. */
  keys(options?: RoaringBitmap64WalkOptions): RoaringBitmap64Iterator<bigint>;
  /** [value, value] pairs, ascending, as a Set's entries. */
  entries(): RoaringBitmap64Iterator<[bigint, bigint]>;
  /** Calls callback(value, value, bitmap) for every value, ascending, with thisArg as its this. */
  forEach(callback: (value: bigint, key: bigint, bitmap: this) => void, thisArg?: unknown): void;
  /** The smallest value >= value that the set does not hold, or `undefined` when every one up to 2^64 - 1 is held. */
  nextAbsentValue(value: RoaringBitmap64Value): bigint | undefined;
  /** The largest value <= value that the set does not hold, or `undefined` when every one from 0 is held. */
  previousAbsentValue(value: RoaringBitmap64Value): bigint | undefined;
  /** The values of [start, end) (defaults 0 and 2^64), ascending, as a new BigUint64Array, in one native call. */
  rangeBigUint64Array(start?: RoaringBitmap64Value, end?: RoaringBitmap64Value): BigUint64Array;
  /**
   * The values of ranks [startRank, endRank) (defaults 0 and size), ascending, as a new BigUint64Array; ranks past
   * the size give fewer values, or none.
   */
  sliceByRank(startRank?: RoaringBitmap64Value, endRank?: RoaringBitmap64Value): BigUint64Array;
  /**
   * Flips every value of [start, end): present values are removed, absent ones added.
   * @throws {RangeError} for a range of more than 2^36 values, as `addRange`.
   */
  flipRange(start: RoaringBitmap64Value, end: RoaringBitmap64Value): void;
  /**
   * The values as decimal strings, ascending, for `JSON.stringify` (which cannot write a bigint):
   * `new RoaringBitmap64(JSON.parse(text).map(BigInt))` reads them back.
   * @throws {RangeError} before anything is made when the array could not fit in the heap.
   */
  toJSON(): string[];
  /** "RoaringBitmap64", so that `Object.prototype.toString` names the class. */
  readonly [Symbol.toStringTag]: string;
  /** How the set is stored: buckets, containers, values and bytes. */
  statistics(): RoaringBitmap64Statistics;
  /**
   * Writes the portable 64-bit image at the start of `target` and returns its length; the bytes after it are left
   * as they are.
   * @throws {RangeError} when it does not fit (nothing is written then).
   * @throws {TypeError} when `target` is not bytes.
   */
  serializeInto(target: RoaringBitmap32Bytes): number;
  /**
   * A new bitmap of the values in this bitmap or in `other` (a RoaringBitmap64 in one native call, or a set-like of
   * bigints), as `Set.prototype.union`.
   * @throws {TypeError} when `other` is not a set-like object, or yields a value that is not a bigint.
   * @throws {RangeError} when `other.size` is negative or `other` yields a bigint outside 0 to 2^64 - 1.
   */
  union(other: RoaringBitmap64 | RoaringBitmap32SetLike<bigint>): RoaringBitmap64;
  /** The values in both, as `Set.prototype.intersection`; values no bitmap can hold are in no bitmap. */
  intersection(other: RoaringBitmap64 | RoaringBitmap32SetLike<unknown>): RoaringBitmap64;
  /** The values of this bitmap not in `other`, as `Set.prototype.difference`. */
  difference(other: RoaringBitmap64 | RoaringBitmap32SetLike<unknown>): RoaringBitmap64;
  /** The values in exactly one, as `Set.prototype.symmetricDifference`; refuses values as {@link union} does. */
  symmetricDifference(other: RoaringBitmap64 | RoaringBitmap32SetLike<bigint>): RoaringBitmap64;
  /** Whether every value is in `other`, as `Set.prototype.isSubsetOf`. */
  isSubsetOf(other: RoaringBitmap64 | RoaringBitmap32SetLike<unknown>): boolean;
  /** Whether every value of `other` is in this bitmap, as `Set.prototype.isSupersetOf`. */
  isSupersetOf(other: RoaringBitmap64 | RoaringBitmap32SetLike<unknown>): boolean;
  /** Whether the two have no value in common, as `Set.prototype.isDisjointFrom`. */
  isDisjointFrom(other: RoaringBitmap64 | RoaringBitmap32SetLike<unknown>): boolean;

  /**
   * `true` for a frozen bitmap: a view made by {@link RoaringBitmap64Constructor.view}, which reads its image where
   * it lies and never changes. Every mutating member of a frozen bitmap throws a `TypeError` naming the member
   * ("RoaringBitmap64::add - cannot change a frozen bitmap ..."); `clone()` gives an ordinary, mutable copy, and
   * algebra with frozen inputs gives ordinary bitmaps.
   */
  readonly isFrozen: boolean;
}

/**
 * What RoaringBitmap64's `statistics()` gives: the container counts of {@link RoaringBitmap32Statistics} summed over
 * the buckets (exact up to 2^53), with the buckets, the bytes and the extremes of a 64-bit set.
 */
export interface RoaringBitmap64Statistics
  extends Omit<RoaringBitmap32Statistics, 'maxValue' | 'minValue' | 'sumOfAllValues'> {
  /** Buckets (distinct high 32-bit halves). */
  buckets: number;
  /** Buckets of one or two values kept inline (counted as the array containers they stand for). */
  smallBuckets: number;
  /** Native memory held, as reported to the engine. */
  storageBytes: number;
  /** Bytes that `serialize` writes. */
  serializedBytes: number;
  /** The number of values. */
  size: number;
  /** The smallest value, or `undefined` for an empty set. */
  minValue: bigint | undefined;
  /** The largest value, or `undefined` for an empty set. */
  maxValue: bigint | undefined;
}

/** What RoaringBitmap64's `values` and `keys` take; all optional. */
export interface RoaringBitmap64WalkOptions {
  /** The first value of the range, 0 when missing. */
  start?: bigint | number;
  /** The end of the range (not in it), 2^64 when missing. */
  end?: bigint | number;
  /** Descending from end - 1 when true. */
  reverse?: boolean;
}

/**
 * A walk over a RoaringBitmap64, as RoaringBitmap32's: read in batches, inheriting from `%IteratorPrototype%`,
 * tagged "RoaringBitmap64 Iterator".
 */
export interface RoaringBitmap64Iterator<T> extends IterableIterator<T> {
  /** "RoaringBitmap64 Iterator". */
  readonly [Symbol.toStringTag]: string;
}

/** The RoaringBitmap64 class. */
export interface RoaringBitmap64Constructor {
  /** An empty bitmap, or one holding the given values (a RoaringBitmap64 is copied). */
  new (values?: RoaringBitmap64Values): RoaringBitmap64;
  /** The same as `new RoaringBitmap64(values)`. */
  (values?: RoaringBitmap64Values): RoaringBitmap64;
  readonly prototype: RoaringBitmap64;
  /** The same as `new RoaringBitmap64(values)`. */
  from(values?: RoaringBitmap64Values): RoaringBitmap64;
  /** A new bitmap holding the values in both. */
  and(a: RoaringBitmap64, b: RoaringBitmap64): RoaringBitmap64;
  /** A new bitmap holding the values in either. */
  or(a: RoaringBitmap64, b: RoaringBitmap64): RoaringBitmap64;
  /** A new bitmap holding the values in exactly one. */
  xor(a: RoaringBitmap64, b: RoaringBitmap64): RoaringBitmap64;
  /** A new bitmap holding the values of a not in b. */
  andNot(a: RoaringBitmap64, b: RoaringBitmap64): RoaringBitmap64;
  /** A new bitmap holding the values of all the given bitmaps (as arguments or in one array). */
  orMany(...bitmaps: RoaringBitmap64[] | [RoaringBitmap64[]]): RoaringBitmap64;
  /** A new bitmap holding the values in an odd number of the given bitmaps (as arguments or in one array). */
  xorMany(...bitmaps: RoaringBitmap64[] | [RoaringBitmap64[]]): RoaringBitmap64;
  /**
   * A new bitmap holding the values in every one of the given bitmaps (as arguments or in one array), in one native
   * call: from the smallest input up, stopping once the partial result is empty. No input gives an empty bitmap.
   */
  andMany(...bitmaps: RoaringBitmap64[] | [RoaringBitmap64[]]): RoaringBitmap64;
  /**
   * start, start + step, start + 2 * step, ... below end (bounds as the range methods read them; step 1 when
   * missing).
   * @throws {RangeError} for a step of 0 or out of range, a range of more than 2^36 values, or, with a step above 1,
   * more than 2^26 values.
   */
  fromRange(start: RoaringBitmap64Value, end: RoaringBitmap64Value, step?: RoaringBitmap64Value): RoaringBitmap64;
  /**
   * The length of the portable 64-bit image at the start of `bytes`, read from its headers without decoding it; 0
   * when the bytes there are not a complete image. A non-zero answer does not promise that decoding succeeds.
   * @throws {TypeError} when `bytes` is not bytes.
   */
  serializedSizeOf(bytes: RoaringBitmap32Bytes): number;
  /**
   * Decodes Java's `Roaring64NavigableMap.serialize()` layout (its default, legacy one): a byte (1 for a map kept in
   * signed order, else 0), a big-endian bucket count, then per bucket a big-endian high half and a portable 32-bit
   * image. Validated as `deserialize` validates; bytes after the image are ignored.
   * @throws {Error} "RoaringBitmap64::deserializeNavigableMap - invalid Roaring64NavigableMap.serialize() image".
   */
  deserializeNavigableMap(bytes: RoaringBitmap32Bytes): RoaringBitmap64;
  /**
   * Decodes an array of portable 64-bit images on the thread pool, in parallel, into an array of new bitmaps in the
   * same order; `null` and `undefined` elements give empty bitmaps. A Promise, or the callback when one is given.
   */
  deserializeParallelAsync(images: readonly (RoaringBitmap32Bytes | null | undefined)[]): Promise<RoaringBitmap64[]>;
  deserializeParallelAsync(
    images: readonly (RoaringBitmap32Bytes | null | undefined)[],
    callback: RoaringBitmap32Callback<RoaringBitmap64[]>,
  ): void;
  /**
   * A frozen bitmap over the portable 64-bit image at the start of `bytes`, reading each bucket's containers where
   * they lie. The header (the count, the highs and every bucket's 32-bit header) is checked now; the containers are
   * checked, as strictly as `deserialize` checks them, at the first read of the view, which throws the decoder's
   * error for a damaged one. The bytes are taken over or copied as {@link RoaringBitmap32Constructor.view} takes or
   * copies them; later writes to `bytes` never reach the view.
   * @throws {TypeError} "RoaringBitmap64::view - argument must be a Uint8Array or a Buffer".
   * @throws {Error} "RoaringBitmap64::deserialize - invalid portable 64-bit image" (or the message naming one of
   * Java's other layouts) for a damaged header.
   */
  view(bytes: RoaringBitmap32Bytes, handOver?: boolean): RoaringBitmap64;
  /**
   * Maps a file of portable 64-bit images (written one after the other, e.g. with `serializeInto`) read-only and
   * gives its images as frozen views. Reads only the images' headers now.
   * @throws {TypeError} when `path` is not a string or a file URL, or holds a NUL character.
   * @throws {Error} "RoaringBitmap64.openFile: cannot map the file: ..." or "RoaringBitmap64.openFile: the bytes at
   * offset N are not a portable 64-bit image".
   */
  openFile(path: string | URL): RoaringBitmap64File;
  /**
   * Decodes the portable 64-bit byte form (an 8-byte little-endian bucket count, then per bucket in ascending order a
   * 4-byte little-endian high half and a portable 32-bit image). Everything is validated; buckets without values are
   * accepted. Bytes after the image are ignored.
   * @throws {Error} "RoaringBitmap64::deserialize - invalid portable 64-bit image" for bytes that are not one.
   */
  deserialize(bytes: RoaringBitmap32Bytes): RoaringBitmap64;
  /** `deserialize` on the thread pool: a Promise, or the callback when one is given. */
  deserializeAsync(bytes: RoaringBitmap32Bytes): Promise<RoaringBitmap64>;
  deserializeAsync(bytes: RoaringBitmap32Bytes, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the intersection of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  andAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<RoaringBitmap64>;
  /** `andAsync` answering through a Node.js-style callback; returns undefined. */
  andAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the union of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  orAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<RoaringBitmap64>;
  /** `orAsync` answering through a Node.js-style callback; returns undefined. */
  orAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the values in exactly one of `a` and `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  xorAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<RoaringBitmap64>;
  /** `xorAsync` answering through a Node.js-style callback; returns undefined. */
  xorAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the values of `a` not in `b`, computed on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  andNotAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<RoaringBitmap64>;
  /** `andNotAsync` answering through a Node.js-style callback; returns undefined. */
  andNotAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the intersection of all the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap64 instances.
   */
  andManyAsync(bitmaps: Iterable<RoaringBitmap64>): Promise<RoaringBitmap64>;
  /** `andManyAsync` answering through a Node.js-style callback; returns undefined. */
  andManyAsync(bitmaps: Iterable<RoaringBitmap64>, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the union of all the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap64 instances.
   */
  orManyAsync(bitmaps: Iterable<RoaringBitmap64>): Promise<RoaringBitmap64>;
  /** `orManyAsync` answering through a Node.js-style callback; returns undefined. */
  orManyAsync(bitmaps: Iterable<RoaringBitmap64>, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * A new bitmap of the values found in an odd number of the bitmaps (none gives an empty bitmap, one a copy), given as an array or any iterable, computed on the thread pool from the inputs as they
   * are at the call (a large job over several pool threads); a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap64 instances.
   */
  xorManyAsync(bitmaps: Iterable<RoaringBitmap64>): Promise<RoaringBitmap64>;
  /** `xorManyAsync` answering through a Node.js-style callback; returns undefined. */
  xorManyAsync(bitmaps: Iterable<RoaringBitmap64>, callback: RoaringBitmap32Callback<RoaringBitmap64>): void;
  /**
   * The size of the intersection of `a` and `b`, counted on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  andCardinalityAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<number>;
  /** `andCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  andCardinalityAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the union of `a` and `b`, counted on the thread pool from the inputs as they are at the call; a Promise.
   * @throws {TypeError} when an input is not a RoaringBitmap64.
   */
  orCardinalityAsync(a: RoaringBitmap64, b: RoaringBitmap64): Promise<number>;
  /** `orCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  orCardinalityAsync(a: RoaringBitmap64, b: RoaringBitmap64, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the intersection of all the bitmaps (0 for none), given as an array or any iterable, counted on the thread pool from the inputs as
   * they are at the call; a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap64 instances.
   */
  andManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap64>): Promise<number>;
  /** `andManyCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  andManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap64>, callback: RoaringBitmap32Callback<number>): void;
  /**
   * The size of the union of all the bitmaps (0 for none), given as an array or any iterable, counted on the thread pool from the inputs as
   * they are at the call; a Promise.
   * @throws {TypeError} when `bitmaps` is not iterable or holds anything but RoaringBitmap64 instances.
   */
  orManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap64>): Promise<number>;
  /** `orManyCardinalityAsync` answering through a Node.js-style callback; returns undefined. */
  orManyCardinalityAsync(bitmaps: Iterable<RoaringBitmap64>, callback: RoaringBitmap32Callback<number>): void;
}

/** The 64-bit class; a hidden property of the exports object. */
export declare const RoaringBitmap64: RoaringBitmap64Constructor;

/** `true` when the linked CRoaring library was built with SSE4.2 code paths (Debian's build: `false`). */
export declare const SSE42: boolean;

/** `true` when the linked CRoaring library was built with AVX2 code paths (Debian's build: `false`). */
export declare const AVX2: boolean;

/** The instruction set the linked CRoaring library was built for: "AVX2", "SSE42" or "PLAIN" (Debian's build). */
export declare const instructionSet: 'AVX512' | 'AVX2' | 'SSE42' | 'PLAIN';

/** The version of the CRoaring library actually linked, e.g. "0.2.66" with Debian's package. */
export declare const CRoaringVersion: string;

/** The constructors the module calls to make typed arrays, buffers, arrays and sets. */
export interface Bitmap32Types {
  /** Made by `toUint32Array`, and whose `from` converts collections of values. */
  readonly Uint32Array: Uint32ArrayConstructor;
  /** Whose `allocUnsafe` makes the buffers of `serialize`. */
  readonly Buffer: typeof Buffer;
  /** Whose `from` makes the arrays of `toArray` and `toJSON`. */
  readonly Array: ArrayConstructor;
  /** Made by `toSet`. */
  readonly Set: SetConstructor;
}

/** The exports object: what `require('bitmap32')` and the default import give. */
export interface Bitmap32Module {
  /** `true` when the linked CRoaring library was built with SSE4.2 code paths (Debian's build: `false`). */
  readonly SSE42: boolean;
  /** `true` when the linked CRoaring library was built with AVX2 code paths (Debian's build: `false`). */
  readonly AVX2: boolean;
  /** The instruction set the linked CRoaring library was built for: "AVX2", "SSE42" or "PLAIN" (Debian's build). */
  readonly instructionSet: 'AVX512' | 'AVX2' | 'SSE42' | 'PLAIN';
  /** The version of the CRoaring library actually linked, e.g. "0.2.66" with Debian's package. */
  readonly CRoaringVersion: string;
  /** The bitmap class (an ordinary, writable property). */
  RoaringBitmap32: RoaringBitmap32Constructor;
  /** A hidden property. */
  readonly RoaringBitmap32BufferedIterator: typeof RoaringBitmap32BufferedIterator;
  /** The class of the files {@link RoaringBitmap32Constructor.openFile} opens (a hidden property). */
  readonly RoaringBitmap32File: Function & { readonly prototype: RoaringBitmap32File };
  /** The class of the objects `RoaringBitmap64.openFile` returns (hidden). */
  readonly RoaringBitmap64File: Function & { readonly prototype: RoaringBitmap64File };
  /** The 64-bit class (a hidden property, so the enumerable keys are those of the 32-bit module). */
  readonly RoaringBitmap64: RoaringBitmap64Constructor;
  /** The exports object itself (a hidden property). */
  readonly default: Bitmap32Module;
  /**
   * Points the module at the constructors of another global object (another `vm` context, for instance), for the
   * typed arrays, buffers, arrays and sets it makes from then on. A hidden property.
   * @throws {TypeError} when `types` cannot serve; nothing is replaced then.
   */
  _initTypes(types: Bitmap32Types): void;
  /**
   * The kernel level of the addon's own bitset kernels (the process's level, `_kernels.level`) that the linked
   * library's bitset-container routines run on, or `null` where the library runs its own (CRoaring 1.x and later,
   * which vectorise theirs, or a library that binds its calls to itself). Checked once, when the module loads; with
   * a second copy of the addon in the process, the first copy's level (see `_bitsetOverrides`). A hidden property.
   */
  readonly _bitsetKernels: KernelLevel | null;
  /**
   * The kernel level of this process (the best one the CPU runs, or the one `BITMAP32_KERNELS` names when the CPU
   * runs it), the best level, the levels this CPU runs, and the level each kernel family runs. A hidden, frozen
   * property.
   */
  readonly _kernels: KernelReport;
  /**
   * What the load-time check of the library's bitset routines found: which of the ones defined again here the library
   * reaches, in this copy of the addon or in another copy in the process. A hidden, frozen property.
   */
  readonly _bitsetOverrides: BitsetOverrideReport;
}

/** `bitmap32._bitsetOverrides`. */
export interface BitsetOverrideReport {
  /** Whose definitions the library's bitset-container routines run. */
  readonly runsOn: 'this copy' | 'another copy' | 'partly' | 'the library';
  /** The kernel level they run on, as `_bitsetKernels`. */
  readonly level: KernelLevel | null;
  /** The library routines defined again here (none for CRoaring 1.x and later). */
  readonly defined: readonly string[];
  /** Those the library reached in this copy. */
  readonly reached: readonly string[];
  /** Those the library reached in another copy of the addon. */
  readonly reachedInAnotherCopy: readonly string[];
  /** The file of another copy of the addon in the process, or null. */
  readonly anotherCopy: string | null;
}

/** A kernel level, from the baseline instruction set up. */
export type KernelLevel = 'portable' | 'popcnt' | 'avx2' | 'avx512';

/** The kernel levels of this process: `bitmap32._kernels`. */
export interface KernelReport {
  /** The level of this process. */
  readonly level: KernelLevel;
  /** The best level this CPU runs. */
  readonly best: KernelLevel;
  /** The levels this CPU runs, portable first. */
  readonly available: readonly KernelLevel[];
  /** The bitset kernels (which the library's bitset routines run on with CRoaring 0.2.x): every level. */
  readonly bitset: KernelLevel;
  /** Writing values out: portable, avx2 or avx512. */
  readonly extraction: KernelLevel;
  /** The checks of serialized images: every level. */
  readonly validation: KernelLevel;
  /** Ranks and selects within bitsets: portable or popcnt. */
  readonly ranks: KernelLevel;
}

declare const bitmap32: Bitmap32Module;

export default bitmap32;
