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
  v8::Global<v8::Function> Uint32Array_ctor;
  v8::Global<v8::Function> Uint32Array_from;
  v8::Global<v8::Object> Buffer;
  v8::Global<v8::Function> Buffer_allocUnsafe;
  v8::Global<v8::Object> Array;
  v8::Global<v8::Function> Array_from;
  v8::Global<v8::Object> Set;
  v8::Global<v8::Function> Set_ctor;

  /**
   * Fills the cache from the given object (normally the global object). Every entry is looked up and checked before
   * any is replaced: when one is missing or not callable, nothing changes, a TypeError is thrown and false returned.
   */
  bool initJSTypes(v8::Isolate * isolate, v8::Local<v8::Object> source);

  /** A new Buffer of the given size through the cached Buffer.allocUnsafe, or null after throwing. */
  v8::Local<v8::Value> bufferAllocUnsafe(v8::Isolate * isolate, size_t size);

  /** Uint32Array.from(value) through the cache; empty when it threw. */
  v8::MaybeLocal<v8::Value> uint32ArrayFrom(v8::Isolate * isolate, v8::Local<v8::Value> value);

  void reset();
};

#endif
