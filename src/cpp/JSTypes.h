#ifndef BITMAP32_JSTYPES_H
#define BITMAP32_JSTYPES_H

#include "v8utils.h"

/**
 * The JavaScript constructors and functions the module calls, looked up once per environment instead of being read
 * from the global object on every call.
 */
class JSTypes {
 public:
  v8::Global<v8::Object> Uint32Array;
  v8::Global<v8::Function> Uint32Array_from;
  v8::Global<v8::Object> Buffer;
  v8::Global<v8::Function> Buffer_allocUnsafe;
  v8::Global<v8::Object> Array;
  v8::Global<v8::Function> Array_from;
  v8::Global<v8::Object> Set;

  /**
   * Fills the cache from the given object (normally the global object): Uint32Array, Buffer, Array and Set must be
   * objects, Uint32Array.from, Buffer.allocUnsafe and Array.from functions. Every entry is looked up and checked
   * before any is replaced: when one is missing or of the wrong kind, nothing changes, a TypeError is thrown and
   * false returned. A cached object that cannot do what a call needs (a Set that is no constructor) is refused by
   * that call.
   */
  bool initJSTypes(v8::Isolate * isolate, v8::Local<v8::Object> source);

  /** A new Buffer of the given size through the cached Buffer.allocUnsafe, or null after throwing. */
  v8::Local<v8::Value> bufferAllocUnsafe(v8::Isolate * isolate, size_t size);

  /** new Uint32Array(length) through the cache; empty when it threw (also when Uint32Array is no constructor). */
  v8::MaybeLocal<v8::Object> newUint32Array(v8::Isolate * isolate, v8::Local<v8::Value> length);

  /**
   * new Uint32Array(length) through the cache, for a caller that writes every element before JavaScript can see the
   * array; content views the elements when the result is a Uint32Array and is empty otherwise. Empty after throwing.
   * While the cached constructor is this realm's own Uint32Array, which runs no user code and makes arrays nothing
   * tells apart from one made here, the array is made here over V8's unzeroed memory (counted and collected as any
   * array buffer is).
   */
  v8::MaybeLocal<v8::Object> newUint32ArrayToFill(
    v8::Isolate * isolate, uint64_t length, v8utils::TypedArrayContent<uint32_t> & content);

  /** new Set(values) through the cache; empty when it threw. */
  v8::MaybeLocal<v8::Object> newSet(v8::Isolate * isolate, v8::Local<v8::Value> values);

  /** Uint32Array.from(value) through the cache; empty when it threw. */
  v8::MaybeLocal<v8::Value> uint32ArrayFrom(v8::Isolate * isolate, v8::Local<v8::Value> value);

  void reset();

 private:
  /** Whether Uint32Array is this realm's own constructor; decided whenever the cache is filled. */
  bool uint32ArrayIsOwn = false;
};

#endif
