#ifndef BITMAP32_ROARINGBITMAP32_BULK_H
#define BITMAP32_ROARINGBITMAP32_BULK_H

#include "RoaringBitmap32.h"

/**
 * Adds the values a many-values argument stands for into target: undefined and null (no values), a Uint32Array or
 * Int32Array read in place, another bitmap, or anything Uint32Array.from accepts. Returns false, with target
 * unchanged, for a value that is not an object or when Uint32Array.from threw (its exception is left pending).
 * Values handed to the library are one change of target (RoaringBitmap32::changeContent).
 */
bool RoaringBitmap32_addManyFrom(v8::Isolate * isolate, RoaringBitmap32 & target, v8::Local<v8::Value> value);

#endif
