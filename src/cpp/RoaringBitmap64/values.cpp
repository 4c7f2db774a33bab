// Single values. Each method reads its value with input64::readValue, and throws for anything but a bigint from 0
// to 2^64 - 1 or a safe integer number >= 0.
//
// As for the 32-bit class, each body is written once (the Member structs) and reached through the callback and
// through a fast function that optimized code calls directly. A fast call takes a readable value with memory to
// spare; a refused value or a failed allocation throws, which Node 20 and 22 leave to the callback (handed back
// before anything changed) and Node 24 and 26 do in the fast function. Memory reports wait for an ordinary call.
#include <type_traits>

#include "RoaringBitmap64.h"
#include "guards.h"
#include "input.h"

namespace {

  // Each member: its name in errors, what its fast function answers, and its body (false when memory ran out).

  struct Has {
    static constexpr bool changes = false;
    static constexpr const char * name = "has";
    using Fast = bool;
    static bool run(RoaringBitmap64 & self, uint64_t value, bool & answer) {
      answer = self.hasValue(value);
      return true;
    }
  };

  struct Add {
    static constexpr bool changes = true;
    static constexpr const char * name = "add";
    using Fast = void;
    static bool run(RoaringBitmap64 & self, uint64_t value, bool & answer) { return self.addValue(value, answer); }
  };

  struct TryAdd {
    static constexpr bool changes = true;
    static constexpr const char * name = "tryAdd";
    using Fast = bool;
    static bool run(RoaringBitmap64 & self, uint64_t value, bool & answer) { return self.addValue(value, answer); }
  };

  struct Remove {
    static constexpr bool changes = true;
    static constexpr const char * name = "remove";
    using Fast = void;
    static bool run(RoaringBitmap64 & self, uint64_t value, bool & answer) { return self.removeValue(value, answer); }
  };

  struct Delete {
    static constexpr bool changes = true;
    static constexpr const char * name = "delete";
    using Fast = bool;
    static bool run(RoaringBitmap64 & self, uint64_t value, bool & answer) { return self.removeValue(value, answer); }
  };

  /** Runs the member for argument; false after throwing its error. */
  template <typename Member>
  bool call(v8::Isolate * isolate, RoaringBitmap64 & self, v8::Local<v8::Value> argument, bool & answer) {
    uint64_t value;
    const input64::Refusal refusal = input64::readValue(argument, value);
    if (refusal != input64::Refusal::none) {
      input64::throwRefusal(isolate, Member::name, refusal, messages64::valueType, messages64::valueRange);
      return false;
    }
    if (!Member::run(self, value, answer)) {
      input64::throwError(isolate, Member::name, messages64::outOfMemory);
      return false;
    }
    return true;
  }

  /**
   * The guard's work for one receiver and one argument, for a fast call, which has no callback info: a frozen
   * receiver of a change is refused, a view read for the first time is checked. False after throwing.
   */
  bool guardPasses(RoaringBitmap64 & self, bool changes, v8::FunctionCallback guarded) {
    if (self.addon->frozenViews == 0) {
      return true;
    }
    if (changes && self.isFrozen()) {
      guards64::refuseFrozen(self.addon->isolate, guarded);
      return false;
    }
    return changes || guards64::readable(&self);
  }

  /** The fast function of a member whose callback is guarded. */
  template <typename Member, v8::FunctionCallback guarded>
  typename Member::Fast fastCall(v8::Local<v8::Object> receiver, v8::Local<v8::Value> argument, v8compat::fast::Options & options) {
    RoaringBitmap64 & self = *RoaringBitmap64::unwrap(receiver);
    v8compat::ExternalMemory::Deferral deferral(self.addon->externalMemory);
    bool answer = false;
    uint64_t value;
    // While the environment holds a frozen view the guard's work is done first, by the callback where it can be.
    const bool viewsExist = self.addon->frozenViews != 0;
    if (viewsExist || input64::readValue(argument, value) != input64::Refusal::none || !Member::run(self, value, answer)) {
      // Nothing changed: a refused value reached no body, and a body that ran out of memory changed nothing.
      if (v8compat::fast::canFallBack) {
        v8compat::fast::fallBack(options);
        return typename Member::Fast();
      }
      v8::HandleScope scope(v8compat::fast::isolate(options));
      if (guardPasses(self, Member::changes, guarded)) {
        call<Member>(self.addon->isolate, self, argument, answer);
      }
    }
    if constexpr (!std::is_void_v<typename Member::Fast>) {
      return answer;
    }
  }

  template <typename Member, v8::FunctionCallback guarded>
  const v8::CFunction * fastFunction() {
    return v8compat::fast::function<typename Member::Fast, fastCall<Member, guarded>>();
  }

}  // namespace

const v8::CFunction * RoaringBitmap64::fastFunction(v8::FunctionCallback method) {
  if (method == guards64::reads<has>) {
    return ::fastFunction<Has, guards64::reads<has>>();
  }
  if (method == guards64::changes<tryAdd>) {
    return ::fastFunction<TryAdd, guards64::changes<tryAdd>>();
  }
  if (method == guards64::changes<remove>) {
    return ::fastFunction<Remove, guards64::changes<remove>>();
  }
  if (method == guards64::changes<removeChecked>) {
    return ::fastFunction<Delete, guards64::changes<removeChecked>>();
  }
  return nullptr;
}

const v8::CFunction * RoaringBitmap64::fastAdd() {
  return ::fastFunction<Add, guards64::changes<add>>();
}

bool RoaringBitmap64::addValue(uint64_t value, bool & added) {
  added = false;
  if (!this->unpinned() || !this->buckets.add(value, added)) {
    return false;
  }
  if (added) {
    this->change([](bitmap64::Buckets &) { return true; }, 1);
  }
  return true;
}

bool RoaringBitmap64::removeValue(uint64_t value, bool & removed) {
  removed = false;
  this->change([&removed, value](bitmap64::Buckets & b) {
    removed = b.remove(value);
    return true;
  }, 1);
  return true;
}

void RoaringBitmap64::has(const FunctionInfo & info) {
  bool answer;
  if (call<Has>(info.GetIsolate(), *unwrapThis(info), info[0], answer)) {
    info.GetReturnValue().Set(answer);
  }
}

void RoaringBitmap64::add(const FunctionInfo & info) {
  bool answer;
  if (call<Add>(info.GetIsolate(), *unwrapThis(info), info[0], answer)) {
    info.GetReturnValue().Set(info.This());
  }
}

void RoaringBitmap64::tryAdd(const FunctionInfo & info) {
  bool answer;
  if (call<TryAdd>(info.GetIsolate(), *unwrapThis(info), info[0], answer)) {
    info.GetReturnValue().Set(answer);
  }
}

void RoaringBitmap64::removeChecked(const FunctionInfo & info) {
  bool answer;
  if (call<Delete>(info.GetIsolate(), *unwrapThis(info), info[0], answer)) {
    info.GetReturnValue().Set(answer);
  }
}

void RoaringBitmap64::remove(const FunctionInfo & info) {
  bool answer;
  call<Remove>(info.GetIsolate(), *unwrapThis(info), info[0], answer);
}

void RoaringBitmap64::clear(const FunctionInfo & info) {
  RoaringBitmap64 * self = unwrapThis(info);
  if (self->buckets.empty()) {
    return info.GetReturnValue().Set(false);
  }
  self->change([](bitmap64::Buckets & b) {
    b.clear();
    return true;
  });
  info.GetReturnValue().Set(true);
}
