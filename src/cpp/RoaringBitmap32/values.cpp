// Single-value operations. An argument counts only when it is a number primitive holding an integer from 0 to
// 4294967295; nothing is coerced.
//
// Each member's body is written once (the Member structs below) and reached two ways: through the callback that
// JavaScript calls, behind its guard (guards.h), and through a fast function that optimized code calls directly
// (v8compat::fast). A fast call takes the common case itself: an environment without frozen views and, for add, a
// valid value. Anything else is what the guard or an exception deals with: Node 20 and 22 hand such a call back
// to the callback before anything has changed, and Node 24 and 26, which cannot, do the guard's work and throw in
// the fast function itself. Memory reports made during a fast call wait for the next ordinary one.
#include "../messages.h"
#include "RoaringBitmap32.h"
#include "guards.h"

namespace {

  // Each member: its result, whether it changes the receiver, whether it throws for an argument that is not a
  // value (only add does), its answer then, and its body.

  struct Has {
    using Result = bool;
    static constexpr bool changes = false;
    static constexpr bool throwsOnInvalid = false;
    static Result invalid() { return false; }
    static Result run(RoaringBitmap32 & self, uint32_t value) { return self.hasValue(value); }
  };

  struct TryAdd {
    using Result = bool;
    static constexpr bool changes = true;
    static constexpr bool throwsOnInvalid = false;
    static Result invalid() { return false; }
    static Result run(RoaringBitmap32 & self, uint32_t value) { return self.tryAddValue(value); }
  };

  struct Remove {
    using Result = void;
    static constexpr bool changes = true;
    static constexpr bool throwsOnInvalid = false;
    static Result invalid() {}
    static Result run(RoaringBitmap32 & self, uint32_t value) { self.removeValue(value); }
  };

  struct Delete {
    using Result = bool;
    static constexpr bool changes = true;
    static constexpr bool throwsOnInvalid = false;
    static Result invalid() { return false; }
    static Result run(RoaringBitmap32 & self, uint32_t value) { return self.removeValueChecked(value); }
  };

  // add answers its receiver, which a fast function cannot: the fast function changes the bitmap and answers
  // nothing, and the prototype's add (index.js) answers the receiver around it.
  struct Add {
    using Result = void;
    static constexpr bool changes = true;
    static constexpr bool throwsOnInvalid = true;
    static Result invalid() {}
    static Result run(RoaringBitmap32 & self, uint32_t value) { self.addValue(value); }
  };

  /** The member's answer for a receiver its guard let through. */
  template <typename Member>
  typename Member::Result call(RoaringBitmap32 & self, v8::Local<v8::Value> argument) {
    uint32_t value;
    if (!v8compat::uint32Value(argument, value)) {
      return Member::invalid();
    }
    return Member::run(self, value);
  }

  /**
   * The guard's work for one receiver and one argument, for a fast call, which has no callback info: a frozen
   * receiver of a change is refused, a view read or passed for the first time is checked. False after throwing.
   */
  bool guardPasses(RoaringBitmap32 & self, v8::Local<v8::Value> argument, bool changes, v8::FunctionCallback guarded) {
    AddonData * addon = self.addon;
    if (addon->frozenViews == 0) {
      return true;
    }
    if (changes && self.isFrozen()) {
      guards::refuseFrozen(addon->isolate, guarded);
      return false;
    }
    if (!changes && !self.isReadable() && !self.makeReadable()) {
      return false;
    }
    RoaringBitmap32 * record = argument->IsObject() ? RoaringBitmap32::tryUnwrap(addon, argument) : nullptr;
    return record == nullptr || record->isReadable() || record->makeReadable();
  }

  /** The fast function of a member whose callback is guarded. */
  template <typename Member, v8::FunctionCallback guarded>
  typename Member::Result fastCall(
    v8::Local<v8::Object> receiver, v8::Local<v8::Value> argument, v8compat::fast::Options & options) {
    RoaringBitmap32 & self = *RoaringBitmap32::unwrap(receiver);
    v8compat::ExternalMemory::Deferral deferral(self.addon->externalMemory);
    const bool throws = Member::throwsOnInvalid && !argument->IsUint32();
    if (self.addon->frozenViews != 0 || throws) {
      if (v8compat::fast::canFallBack) {
        v8compat::fast::fallBack(options);
        return typename Member::Result();
      }
      v8::HandleScope scope(v8compat::fast::isolate(options));
      if (!guardPasses(self, argument, Member::changes, guarded)) {
        return typename Member::Result();
      }
      if (throws) {
        v8utils::throwTypeError(self.addon->isolate, messages::addExpectsUint32);
        return typename Member::Result();
      }
    }
    return call<Member>(self, argument);
  }

  template <typename Member, v8::FunctionCallback guarded>
  const v8::CFunction * fastFunction() {
    return v8compat::fast::function<typename Member::Result, fastCall<Member, guarded>>();
  }

}  // namespace

const v8::CFunction * RoaringBitmap32::fastFunction(v8::FunctionCallback method) {
  if (method == guards::reads<has>) {
    return ::fastFunction<Has, guards::reads<has>>();
  }
  if (method == guards::changes<tryAdd>) {
    return ::fastFunction<TryAdd, guards::changes<tryAdd>>();
  }
  if (method == guards::changes<remove>) {
    return ::fastFunction<Remove, guards::changes<remove>>();
  }
  if (method == guards::changes<removeChecked>) {
    return ::fastFunction<Delete, guards::changes<removeChecked>>();
  }
  return nullptr;
}

const v8::CFunction * RoaringBitmap32::fastAdd() {
  return ::fastFunction<Add, guards::changes<add>>();
}

void RoaringBitmap32::has(const FunctionInfo & info) {
  info.GetReturnValue().Set(call<Has>(*unwrapThis(info), info[0]));
}

void RoaringBitmap32::add(const FunctionInfo & info) {
  v8::Local<v8::Value> argument = info[0];  // undefined when missing
  if (!argument->IsUint32()) {
    return v8utils::throwTypeError(info.GetIsolate(), messages::addExpectsUint32);
  }
  unwrapThis(info)->addValue(argument.As<v8::Uint32>()->Value());
  info.GetReturnValue().Set(info.This());
}

void RoaringBitmap32::tryAdd(const FunctionInfo & info) {
  info.GetReturnValue().Set(call<TryAdd>(*unwrapThis(info), info[0]));
}

void RoaringBitmap32::remove(const FunctionInfo & info) {
  call<Remove>(*unwrapThis(info), info[0]);
}

void RoaringBitmap32::removeChecked(const FunctionInfo & info) {
  info.GetReturnValue().Set(call<Delete>(*unwrapThis(info), info[0]));
}

void RoaringBitmap32::clear(const FunctionInfo & info) {
  RoaringBitmap32 * self = unwrapThis(info);
  if (roaring_bitmap_is_empty(self->bitmap())) {
    return info.GetReturnValue().Set(false);
  }
  self->clearContent();
  info.GetReturnValue().Set(true);
}
