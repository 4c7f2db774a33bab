// Static combinators: new bitmaps from two or many inputs, and swap. The library's result is adopted by the owning
// bitmap type and moved into a fresh record, its containers never copied.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "../messages.h"
#include "RoaringBitmap32.h"
#include "combinators.h"

#include "../core/engine/many.h"

namespace {

  using BinaryOperation = roaring_bitmap_t * (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);

  using BinaryMessages = messages::BinaryOperationMessages;

  // No handle scope of its own: the engine opens one around every callback, and this one makes a fixed few handles.
  void binaryOperationStatic(const FunctionInfo & info, BinaryOperation operation, bitmap32::sparse::Operation op,
    const BinaryMessages & texts) {
    v8::Isolate * isolate = info.GetIsolate();
    if (info.Length() < 2) {
      return v8utils::throwTypeError(isolate, texts.expectsTwoArguments);
    }
    AddonData * addon = AddonData::from(info);
    const RoaringBitmap32 * first = RoaringBitmap32::tryUnwrap(addon, info[0]);
    if (first == nullptr) {
      return v8utils::throwTypeError(isolate, texts.firstNotBitmap);
    }
    const RoaringBitmap32 * second = RoaringBitmap32::tryUnwrap(addon, info[1]);
    if (second == nullptr) {
      return v8utils::throwTypeError(isolate, texts.secondNotBitmap);
    }

    v8::Local<v8::Object> result;
    RoaringBitmap32 * target = RoaringBitmap32::create(addon, result);
    if (target == nullptr) {
      if (texts.notCreated != nullptr) {
        v8utils::throwTypeError(isolate, texts.notCreated);
      }
      return;
    }

    if (target->combineCompact(op, *first, *second)) {
      return info.GetReturnValue().Set(result);
    }
    roaring_bitmap_t * combined = operation(first->bitmap(), second->bitmap());
    if (combined == nullptr) {
      return v8utils::throwTypeError(isolate, texts.failedMaterialization);
    }
    target->replaceContent(bitmap32::engine::Bitmap(combined));
    info.GetReturnValue().Set(result);
  }

  /**
   * The malloc'ed array of input bitmaps of a many-input operation, released on every way out. It grows as inputs
   * are read, so that what it takes follows the inputs actually given, not the length an array claims.
   */
  class BitmapPointerArray {
   public:
    const roaring_bitmap_t ** items = nullptr;
    size_t count = 0;

    BitmapPointerArray() = default;
    ~BitmapPointerArray() { std::free(static_cast<void *>(this->items)); }

    BitmapPointerArray(const BitmapPointerArray &) = delete;
    BitmapPointerArray & operator=(const BitmapPointerArray &) = delete;

    /** Appends one input; false when memory ran out. */
    bool push(const roaring_bitmap_t * input) {
      if (this->count == this->capacity) {
        const size_t grown = this->capacity < 16 ? 16 : this->capacity * 2;
        void * moved = std::realloc(static_cast<void *>(this->items), grown * sizeof(const roaring_bitmap_t *));
        if (moved == nullptr) {
          return false;
        }
        this->items = static_cast<const roaring_bitmap_t **>(moved);
        this->capacity = grown;
      }
      this->items[this->count++] = input;
      return true;
    }

   private:
    size_t capacity = 0;
  };

  /** Throws name followed directly by suffix. Error paths only. */
  void throwNamedTypeError(v8::Isolate * isolate, const char * name, const char * suffix) {
    char message[128];
    std::snprintf(message, sizeof(message), "%s%s", name, suffix);
    v8utils::throwTypeError(isolate, message);
  }

  /**
   * The engine's key-by-key merge where it applies (no run containers among the inputs), the library's routine
   * otherwise; both give the same containers. A library-allocated bitmap, as the library's own results are.
   */
  template <typename Count>
  roaring_bitmap_t * combineMany(Count count, const roaring_bitmap_t ** inputs, bool exclusive,
    roaring_bitmap_t * (*library)(Count, const roaring_bitmap_t **)) {
    bitmap32::engine::Bitmap merged;
    if (bitmap32::engine::combineMany(static_cast<size_t>(count), inputs, exclusive, *merged)) {
      bitmap32::engine::BitmapPtr released = merged.release();
      if (released) {
        return released.release();
      }
    }
    return library(count, inputs);
  }

}  // namespace

namespace combinators32 {

  roaring_bitmap_t * orMany(unsigned int count, const roaring_bitmap_t ** inputs) {
    return combineMany(count, inputs, false, bitmap32::engine::libraryUnion);
  }

  roaring_bitmap_t * xorMany(unsigned long count, const roaring_bitmap_t ** inputs) {
    return combineMany(count, inputs, true, roaring_bitmap_xor_many);
  }

  roaring_bitmap_t * andMany(unsigned long count, const roaring_bitmap_t ** inputs) {
    if (!bitmap32::engine::orderBySize(count, inputs)) {
      return nullptr;
    }
    return bitmap32::engine::intersectInOrder(count, inputs);
  }

}  // namespace combinators32

using combinators32::andMany;
using combinators32::orMany;
using combinators32::xorMany;

/**
 * orMany, xorMany and andMany: no input gives an empty bitmap, one input (alone or as the only element of an array) a copy
 * made by the constructor, two or more (as arguments or in one array) one many-input combination (see
 * combineMany). Arrays are opened only when they are the only argument.
 */
template <typename Count>
void RoaringBitmap32_opManyStatic(
  const char * name, roaring_bitmap_t * (*operation)(Count, const roaring_bitmap_t **), const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  AddonData * addon = AddonData::from(info);
  v8::Local<v8::Object> result;
  const int argumentCount = info.Length();

  if (argumentCount == 0) {
    if (RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
      info.GetReturnValue().Set(result);
    }
    return;
  }

  if (argumentCount == 1) {
    v8::Local<v8::Value> argument = info[0];
    if (!argument->IsArray()) {
      if (RoaringBitmap32::tryUnwrap(addon, argument) == nullptr) {
        return throwNamedTypeError(isolate, name, messages::acceptsOnlyBitmaps);
      }
      if (RoaringBitmap32::newInstance(addon, 1, &argument).ToLocal(&result)) {
        info.GetReturnValue().Set(result);
      }
      return;
    }

    v8::Local<v8::Array> array = argument.As<v8::Array>();
    const uint32_t length = array->Length();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    if (length == 0) {
      if (RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
        info.GetReturnValue().Set(result);
      }
      return;
    }
    if (length == 1) {
      v8::Local<v8::Value> element;
      if (!array->Get(context, 0).ToLocal(&element) || RoaringBitmap32::tryUnwrap(addon, element) == nullptr) {
        return throwNamedTypeError(isolate, name, messages::acceptsOnlyBitmaps);
      }
      if (RoaringBitmap32::newInstance(addon, 1, &element).ToLocal(&result)) {
        info.GetReturnValue().Set(result);
      }
      return;
    }

    BitmapPointerArray inputs;
    // The element handles stay in this call's scope, so every wrapper read here outlives the library call.
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element;
      RoaringBitmap32 * input = nullptr;
      if (array->Get(context, i).ToLocal(&element)) {
        input = RoaringBitmap32::tryUnwrap(addon, element);
      }
      if (input == nullptr) {
        return throwNamedTypeError(isolate, name, messages::acceptsOnlyBitmaps);
      }
      // Views inside an array are not among the arguments the guard checked.
      if (!input->isReadable() && !input->makeReadable()) {
        return;
      }
      if (!inputs.push(input->bitmap())) {
        return throwNamedTypeError(isolate, name, messages::failedAllocation);
      }
    }
    if (!RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
      return;
    }
    roaring_bitmap_t * combined = operation(static_cast<Count>(length), inputs.items);
    if (combined == nullptr) {
      return throwNamedTypeError(isolate, name, messages::failedRoaringAllocation);
    }
    RoaringBitmap32::unwrap(result)->replaceContent(bitmap32::engine::Bitmap(combined));
    info.GetReturnValue().Set(result);
    return;
  }

  BitmapPointerArray inputs;
  for (int i = 0; i < argumentCount; ++i) {
    const RoaringBitmap32 * input = RoaringBitmap32::tryUnwrap(addon, info[i]);
    if (input == nullptr) {
      return throwNamedTypeError(isolate, name, messages::acceptsOnlyBitmaps);
    }
    if (!inputs.push(input->bitmap())) {
      return throwNamedTypeError(isolate, name, messages::failedAllocation);
    }
  }
  if (!RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
    return;
  }
  roaring_bitmap_t * combined = operation(static_cast<Count>(argumentCount), inputs.items);
  if (combined == nullptr) {
    return throwNamedTypeError(isolate, name, messages::failedRoaringAllocation);
  }
  RoaringBitmap32::unwrap(result)->replaceContent(bitmap32::engine::Bitmap(combined));
  info.GetReturnValue().Set(result);
}

void RoaringBitmap32::andStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_and, bitmap32::sparse::Operation::intersection, messages::andMessages);
}

void RoaringBitmap32::orStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_or, bitmap32::sparse::Operation::union_, messages::orMessages);
}

void RoaringBitmap32::xorStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_xor, bitmap32::sparse::Operation::symmetricDifference, messages::xorMessages);
}

void RoaringBitmap32::andNotStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_andnot, bitmap32::sparse::Operation::difference, messages::andNotMessages);
}

void RoaringBitmap32::orManyStatic(const FunctionInfo & info) {
  RoaringBitmap32_opManyStatic<unsigned int>(messages::orManyName, orMany, info);
}

void RoaringBitmap32::xorManyStatic(const FunctionInfo & info) {
  RoaringBitmap32_opManyStatic<unsigned long>(messages::xorManyName, xorMany, info);
}

void RoaringBitmap32::andManyStatic(const FunctionInfo & info) {
  RoaringBitmap32_opManyStatic<unsigned long>(messages::andManyName, andMany, info);
}

void RoaringBitmap32::swapStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() < 2) {
    return v8utils::throwTypeError(isolate, messages::swapExpectsTwoArguments);
  }
  AddonData * addon = AddonData::from(info);
  RoaringBitmap32 * first = tryUnwrap(addon, info[0]);
  if (first == nullptr) {
    return v8utils::throwTypeError(isolate, messages::swapFirstNotBitmap);
  }
  RoaringBitmap32 * second = tryUnwrap(addon, info[1]);
  if (second == nullptr) {
    return v8utils::throwTypeError(isolate, messages::swapSecondNotBitmap);
  }
  if (first == second) {
    return;
  }
  if (!first->swapContent(*second)) {
    v8utils::throwTypeError(isolate, messages::swapFrozen);
  }
}
