// Queries by value and by rank, and the storage tuning calls. Values come out as bigints; a query with no answer
// gives undefined.
#include "RoaringBitmap64.h"
#include "input.h"

namespace {

  // When nothing was found the return value is left unset, which JavaScript sees as undefined;
  // value is then ignored.
  inline void returnValue(const FunctionInfo & info, bool found, uint64_t value) {
    if (found) {
      info.GetReturnValue().Set(v8::BigInt::NewFromUnsigned(info.GetIsolate(), value));
    }
  }

}  // namespace

void RoaringBitmap64::minimum(const FunctionInfo & info) {
  const RoaringBitmap64 * self = unwrapThis(info);
  // Both arguments are evaluated before the call, so the conditional keeps minimum() from running
  // on empty buckets. The 0 is never returned.
  returnValue(info, !self->buckets.empty(), self->buckets.empty() ? 0 : self->buckets.minimum());
}

void RoaringBitmap64::maximum(const FunctionInfo & info) {
  const RoaringBitmap64 * self = unwrapThis(info);
  returnValue(info, !self->buckets.empty(), self->buckets.empty() ? 0 : self->buckets.maximum());
}

// The argument is checked before countsBefore is called, so a refused value costs no counting.
void RoaringBitmap64::rank(const FunctionInfo & info) {
  uint64_t value;
  if (!input64::valueArgument(info, 0, "rank", value)) {
    return;
  }
  RoaringBitmap64 * self = unwrapThis(info);
  const bitmap64::Vector<uint64_t> & before = self->countsBefore();
  // An empty vector means the counts could not be allocated, not that the bitmap is empty.
  if (before.empty()) {
    return input64::throwError(info.GetIsolate(), "rank", messages64::outOfMemory);
  }
  // Returned as a number, not a bigint: exact up to 2^53, rounded to the nearest double above
  // that.
  info.GetReturnValue().Set(static_cast<double>(self->buckets.rank(value, before)));
}

// The reverse of rank: the argument is a position, read under the same rules as a value, and the
// answer is a bigint. A rank that select does not find gives undefined, not an error.
void RoaringBitmap64::select(const FunctionInfo & info) {
  uint64_t rank;
  if (!input64::valueArgument(info, 0, "select", rank)) {
    return;
  }
  uint64_t value = 0;
  RoaringBitmap64 * self = unwrapThis(info);
  const bitmap64::Vector<uint64_t> & before = self->countsBefore();
  if (before.empty()) {
    return input64::throwError(info.GetIsolate(), "select", messages64::outOfMemory);
  }
  const bool found = self->buckets.select(rank, value, before);
  returnValue(info, found, value);
}

void RoaringBitmap64::nextValue(const FunctionInfo & info) {
  uint64_t from;
  if (!input64::valueArgument(info, 0, "nextValue", from)) {
    return;
  }
  uint64_t value = 0;
  // found is kept apart from value because 0 is a legitimate answer and cannot double as "none".
  const bool found = unwrapThis(info)->buckets.next(from, value);
  returnValue(info, found, value);
}

void RoaringBitmap64::previousValue(const FunctionInfo & info) {
  uint64_t from;
  if (!input64::valueArgument(info, 0, "previousValue", from)) {
    return;
  }
  uint64_t value = 0;
  const bool found = unwrapThis(info)->buckets.previous(from, value);
  returnValue(info, found, value);
}

void RoaringBitmap64::runOptimize(const FunctionInfo & info) {
  bool changed = false;
  // The callback's return value reports success to change, so the actual result leaves through the
  // captured variable. Returning changed instead would make "nothing to optimize" look like a
  // failure.
  unwrapThis(info)->change([&changed](bitmap64::Buckets & b) {
    changed = b.runOptimize();
    return true;
  });
  info.GetReturnValue().Set(changed);
}

void RoaringBitmap64::shrinkToFit(const FunctionInfo & info) {
  size_t saved = 0;
  unwrapThis(info)->change([&saved](bitmap64::Buckets & b) {
    saved = b.shrinkToFit();
    return true;
  });
  // Cast because a size_t can exceed the 32-bit integers a return value takes directly; a double
  // holds it exactly up to 2^53.
  info.GetReturnValue().Set(static_cast<double>(saved));
}
