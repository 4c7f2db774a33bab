#ifndef BITMAP32_ROARINGBITMAP64_GUARDS_H
#define BITMAP32_ROARINGBITMAP64_GUARDS_H

// The callbacks of RoaringBitmap64 that JavaScript reaches are registered through these guards (RoaringBitmap64.cpp),
// as RoaringBitmap32's are: a view's containers are checked before the first method reads them, and a method that
// changes its receiver refuses a frozen one with a TypeError naming the method. While the environment holds no
// frozen view a guard costs one test.

#include "RoaringBitmap64.h"

namespace guards64 {

  /** Checks record (null: not a bitmap) before it is read; false after throwing. */
  inline bool readable(RoaringBitmap64 * record) {
    return record == nullptr || record->isReadable() || record->makeReadable();
  }

  /** Checks every RoaringBitmap64 among the arguments before the method reads it; false after throwing. */
  inline bool argumentsReadable(const FunctionInfo & info, AddonData * addon) {
    const int count = info.Length();
    for (int i = 0; i < count; ++i) {
      v8::Local<v8::Value> argument = info[i];
      if (argument->IsObject() && !readable(RoaringBitmap64::tryUnwrap(addon, argument))) {
        return false;
      }
    }
    return true;
  }

  /** A method that reads its receiver and its arguments. */
  template <v8::FunctionCallback method>
  void reads(const FunctionInfo & info) {
    RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    if (self->addon->frozenViews != 0 && (!readable(self) || !argumentsReadable(info, self->addon))) {
      return;
    }
    method(info);
  }

  void refuseFrozen(const FunctionInfo & info, v8::FunctionCallback guarded);
  void refuseFrozen(v8::Isolate * isolate, v8::FunctionCallback guarded);

  /** A method that changes its receiver. */
  template <v8::FunctionCallback method>
  void changes(const FunctionInfo & info) {
    RoaringBitmap64 * self = RoaringBitmap64::unwrapThis(info);
    if (self->addon->frozenViews != 0) {
      if (self->isFrozen()) {
        return refuseFrozen(info, changes<method>);
      }
      if (!argumentsReadable(info, self->addon)) {
        return;
      }
    }
    method(info);
  }

  /** A function of the class (not of an instance) that reads the bitmaps among its arguments. */
  template <v8::FunctionCallback method>
  void readsArguments(const FunctionInfo & info) {
    AddonData * addon = AddonData::from(info);
    if (addon->frozenViews == 0 || argumentsReadable(info, addon)) {
      method(info);
    }
  }

}  // namespace guards64

#endif
