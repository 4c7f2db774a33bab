// Static combinators: new bitmaps from two or many inputs, and swap. The library's result structure is moved into
// a fresh record (adoptBitmap), its containers never copied.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "RoaringBitmap32.h"

namespace {

  using BinaryOperation = roaring_bitmap_t * (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);

  struct BinaryMessages {
    const char * expectsTwoArguments;
    const char * firstNotBitmap;
    const char * secondNotBitmap;
    const char * notCreated;  // null: the exception of the failed creation stands
    const char * failedMaterialization;
  };

  constexpr BinaryMessages andMessages = {
    "RoaringBitmap32::and expects 2 arguments",
    "RoaringBitmap32::and first argument must be a RoaringBitmap32",
    "RoaringBitmap32::and second argument must be a RoaringBitmap32",
    "RoaringBitmap32::and failed to create new instance",
    "RoaringBitmap32::and failed materalization",
  };

  constexpr BinaryMessages orMessages = {
    "RoaringBitmap32::or expects 2 arguments",
    "RoaringBitmap32::or first argument must be a RoaringBitmap32",
    "RoaringBitmap32::or second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::or failed materalization",
  };

  constexpr BinaryMessages xorMessages = {
    "RoaringBitmap32::xor expects 2 arguments",
    "RoaringBitmap32::xor first argument must be a RoaringBitmap32",
    "RoaringBitmap32::xor second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::xor failed materalization",
  };

  constexpr BinaryMessages andNotMessages = {
    "RoaringBitmap32::andnot expects 2 arguments",
    "RoaringBitmap32::andnot first argument must be a RoaringBitmap32",
    "RoaringBitmap32::andnot second argument must be a RoaringBitmap32",
    nullptr,
    "RoaringBitmap32::andnot failed materalization",
  };

  void binaryOperationStatic(const FunctionInfo & info, BinaryOperation operation, const BinaryMessages & messages) {
    v8::Isolate * isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    if (info.Length() < 2) {
      return v8utils::throwTypeError(isolate, messages.expectsTwoArguments);
    }
    AddonData * addon = AddonData::from(info);
    const RoaringBitmap32 * first = RoaringBitmap32::tryUnwrap(addon, info[0]);
    if (first == nullptr) {
      return v8utils::throwTypeError(isolate, messages.firstNotBitmap);
    }
    const RoaringBitmap32 * second = RoaringBitmap32::tryUnwrap(addon, info[1]);
    if (second == nullptr) {
      return v8utils::throwTypeError(isolate, messages.secondNotBitmap);
    }

    v8::Local<v8::Object> result;
    if (!RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
      if (messages.notCreated != nullptr) {
        v8utils::throwTypeError(isolate, messages.notCreated);
      }
      return;
    }

    roaring_bitmap_t * combined = operation(&first->roaring, &second->roaring);
    if (combined == nullptr) {
      return v8utils::throwTypeError(isolate, messages.failedMaterialization);
    }
    v8utils::unwrapHolder<RoaringBitmap32>(result)->adoptBitmap(combined);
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

  constexpr const char * ACCEPTS_ONLY_BITMAPS = " accepts only RoaringBitmap32 instances";
  constexpr const char * FAILED_ALLOCATION = " failed allocation";
  constexpr const char * FAILED_ROARING_ALLOCATION = " failed roaring allocation";

}  // namespace

/**
 * orMany and xorMany: no input gives an empty bitmap, one input (alone or as the only element of an array) a copy
 * made by the constructor, two or more (as arguments or in one array) one call of the library's many-input
 * operation. Arrays are opened only when they are the only argument.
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
        return throwNamedTypeError(isolate, name, ACCEPTS_ONLY_BITMAPS);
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
        return throwNamedTypeError(isolate, name, ACCEPTS_ONLY_BITMAPS);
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
      const RoaringBitmap32 * input = nullptr;
      if (array->Get(context, i).ToLocal(&element)) {
        input = RoaringBitmap32::tryUnwrap(addon, element);
      }
      if (input == nullptr) {
        return throwNamedTypeError(isolate, name, ACCEPTS_ONLY_BITMAPS);
      }
      if (!inputs.push(&input->roaring)) {
        return throwNamedTypeError(isolate, name, FAILED_ALLOCATION);
      }
    }
    if (!RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
      return;
    }
    roaring_bitmap_t * combined = operation(static_cast<Count>(length), inputs.items);
    if (combined == nullptr) {
      return throwNamedTypeError(isolate, name, FAILED_ROARING_ALLOCATION);
    }
    v8utils::unwrapHolder<RoaringBitmap32>(result)->adoptBitmap(combined);
    info.GetReturnValue().Set(result);
    return;
  }

  BitmapPointerArray inputs;
  for (int i = 0; i < argumentCount; ++i) {
    const RoaringBitmap32 * input = RoaringBitmap32::tryUnwrap(addon, info[i]);
    if (input == nullptr) {
      return throwNamedTypeError(isolate, name, ACCEPTS_ONLY_BITMAPS);
    }
    if (!inputs.push(&input->roaring)) {
      return throwNamedTypeError(isolate, name, FAILED_ALLOCATION);
    }
  }
  if (!RoaringBitmap32::newInstance(addon).ToLocal(&result)) {
    return;
  }
  roaring_bitmap_t * combined = operation(static_cast<Count>(argumentCount), inputs.items);
  if (combined == nullptr) {
    return throwNamedTypeError(isolate, name, FAILED_ROARING_ALLOCATION);
  }
  v8utils::unwrapHolder<RoaringBitmap32>(result)->adoptBitmap(combined);
  info.GetReturnValue().Set(result);
}

void RoaringBitmap32::andStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_and, andMessages);
}

void RoaringBitmap32::orStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_or, orMessages);
}

void RoaringBitmap32::xorStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_xor, xorMessages);
}

void RoaringBitmap32::andNotStatic(const FunctionInfo & info) {
  binaryOperationStatic(info, roaring_bitmap_andnot, andNotMessages);
}

void RoaringBitmap32::orManyStatic(const FunctionInfo & info) {
  RoaringBitmap32_opManyStatic<unsigned int>("RoaringBitmap32::orMany", roaring_bitmap_or_many_heap, info);
}

void RoaringBitmap32::xorManyStatic(const FunctionInfo & info) {
  RoaringBitmap32_opManyStatic<unsigned long>("RoaringBitmap32::xorMany", roaring_bitmap_xor_many, info);
}

void RoaringBitmap32::swapStatic(const FunctionInfo & info) {
  v8::Isolate * isolate = info.GetIsolate();
  if (info.Length() < 2) {
    return v8utils::throwTypeError(isolate, "RoaringBitmap32::swap expects 2 arguments");
  }
  AddonData * addon = AddonData::from(info);
  RoaringBitmap32 * first = tryUnwrap(addon, info[0]);
  if (first == nullptr) {
    return v8utils::throwTypeError(isolate, "RoaringBitmap32::swap first argument must be a RoaringBitmap32");
  }
  RoaringBitmap32 * second = tryUnwrap(addon, info[1]);
  if (second == nullptr) {
    return v8utils::throwTypeError(isolate, "RoaringBitmap32::swap second argument must be a RoaringBitmap32");
  }
  if (first == second) {
    return;
  }
  std::swap(first->roaring, second->roaring);
  // The figure reported to the engine belongs to the storage, which changed hands; the total stays the same.
  std::swap(first->reportedMemory, second->reportedMemory);
  first->invalidate();
  second->invalidate();
}
