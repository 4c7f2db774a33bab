#ifndef BITMAP32_ROARINGBITMAP32_GUARDS_H
#define BITMAP32_ROARINGBITMAP32_GUARDS_H

// The callbacks JavaScript reaches are registered through these guards (registration.cpp), so that no method
// has to know about frozen views: a view's containers are checked before the first method reads them, and a method
// that changes its receiver refuses a frozen one with a TypeError naming the method. On an ordinary bitmap a guard
// costs one test while the environment holds no frozen view, and otherwise a test of the receiver's record and, for
// each object argument, the class test the method makes anyway.

#include "RoaringBitmap32.h"

namespace guards {

  /** Checks every RoaringBitmap32 among the arguments before the method reads it; false after throwing. */
  inline bool argumentsReadable(const FunctionInfo & info, AddonData * addon) {
    const int count = info.Length();
    for (int i = 0; i < count; ++i) {
      v8::Local<v8::Value> argument = info[i];
      if (!argument->IsObject()) {
        continue;
      }
      RoaringBitmap32 * record = RoaringBitmap32::tryUnwrap(addon, argument);
      if (record != nullptr && !record->isReadable() && !record->makeReadable()) {
        return false;
      }
    }
    return true;
  }

  inline bool argumentsReadable(const FunctionInfo & info) {
    AddonData * addon = AddonData::from(info);
    return addon->frozenViews == 0 || argumentsReadable(info, addon);
  }

  /** A method that reads its receiver and its arguments. */
  template <v8::FunctionCallback method>
  void reads(const FunctionInfo & info) {
    RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    if (self->addon->frozenViews != 0) {
      if (!self->isReadable() && !self->makeReadable()) {
        return;
      }
      if (!argumentsReadable(info, self->addon)) {
        return;
      }
    }
    method(info);
  }

  void refuseFrozen(const FunctionInfo & info, v8::FunctionCallback guarded);
  void refuseFrozen(v8::Isolate * isolate, v8::FunctionCallback guarded);

  /** A method that changes its receiver; alias tells apart two names of one method. */
  template <v8::FunctionCallback method, int alias = 0>
  void changes(const FunctionInfo & info) {
    RoaringBitmap32 * self = RoaringBitmap32::unwrapThis(info);
    if (self->addon->frozenViews != 0) {
      if (self->isFrozen()) {
        return refuseFrozen(info, changes<method, alias>);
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
    if (argumentsReadable(info)) {
      method(info);
    }
  }

}  // namespace guards

#endif
