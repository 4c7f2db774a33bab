#ifndef BITMAP32_V8COMPAT_H
#define BITMAP32_V8COMPAT_H

// Every difference between the V8 and Node.js APIs of the supported lines, one version test each: Node.js 20
// (V8 11.3), 22 (V8 12.4), 24 (V8 13.6) and 26 (V8 14.6). No other file tests a version: the rest of the addon calls
// these helpers.

#include <dlfcn.h>
#include <node.h>
#include <v8-version.h>
#include <v8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#if V8_MAJOR_VERSION >= 13 && __has_include(<v8-external-memory-accounter.h>)
#include <v8-external-memory-accounter.h>
#elif V8_MAJOR_VERSION >= 13
namespace v8 {
  // Node 24 and 26 export this class but do not ship its header. The declaration is V8's own; the two fields are
  // those of V8 builds with accounting checks, kept here in every build so that such a build's code never writes
  // past the object.
  class V8_EXPORT ExternalMemoryAccounter {
   public:
    ExternalMemoryAccounter() = default;
    ~ExternalMemoryAccounter();
    ExternalMemoryAccounter(ExternalMemoryAccounter &&);
    ExternalMemoryAccounter & operator=(ExternalMemoryAccounter &&);
    ExternalMemoryAccounter(const ExternalMemoryAccounter &) = delete;
    ExternalMemoryAccounter & operator=(const ExternalMemoryAccounter &) = delete;
    void Increase(Isolate * isolate, size_t size);
    void Update(Isolate * isolate, int64_t delta);
    void Decrease(Isolate * isolate, size_t size);

   private:
    size_t amountOfExternalMemory = 0;
    Isolate * isolateOfAccount = nullptr;
  };
}  // namespace v8
#endif

// Fast API calls: optimized code calls a method's C++ function directly instead of its callback. Node.js ships
// no header for them, so the few declarations the addon needs are spelled out here as each line's V8 lays them
// out (checked against the binaries' own fast functions): CTypeInfo is type, sequence kind and flags up to V8 13
// and type and flags from V8 14; CFunctionInfo gains an int64 representation from V8 12, and its constructor is
// the one exported symbol used; the options are {fallback, ...} up to V8 12 and {isolate, data} from V8 13.
namespace v8 {
  class CTypeInfo {
   public:
    enum class Type : uint8_t { kVoid = 0, kBool = 1, kV8Value = 10 };
    static constexpr Type kCallbackOptionsType = Type(255);
    explicit constexpr CTypeInfo(Type type) : type(type) {}

   private:
    Type type;
#if V8_MAJOR_VERSION < 14
    uint8_t sequenceType = 0;
#endif
    uint8_t flags = 0;
  };

  class V8_EXPORT CFunctionInfo {
   public:
#if V8_MAJOR_VERSION >= 12
    enum class Int64Representation : uint8_t { kNumber = 0, kBigInt = 1 };
    CFunctionInfo(const CTypeInfo & returnInfo, unsigned int argCount, const CTypeInfo * argInfo,
      Int64Representation representation);
#else
    CFunctionInfo(const CTypeInfo & returnInfo, unsigned int argCount, const CTypeInfo * argInfo);
#endif

   private:
    const CTypeInfo returnInfo;
#if V8_MAJOR_VERSION >= 12
    const Int64Representation representation;
#endif
    const unsigned int argCount;
    const CTypeInfo * argInfo;
  };

  class CFunction {
   public:
    const void * address;
    const CFunctionInfo * typeInfo;
  };

  struct FastApiCallbackOptions {
#if V8_MAJOR_VERSION >= 13
    Isolate * isolate;
    Local<Value> data;
#else
    bool fallback;
#endif
  };
}  // namespace v8

static_assert(sizeof(v8::CFunctionInfo) == 16 && sizeof(v8::CFunction) == 16, "the layout of V8's fast-call types");

namespace v8compat {

  // ---- Wrapped objects -------------------------------------------------------------------------------------------

  /** The aligned pointer a wrapper keeps in an internal field. */
  inline void * internalPointer(v8::Local<v8::Object> object, int index) {
#if V8_MAJOR_VERSION >= 14  // Node 26: embedder fields carry a type tag
    return object->GetAlignedPointerFromInternalField(index, v8::kEmbedderDataTypeTagDefault);
#else
    return object->GetAlignedPointerFromInternalField(index);
#endif
  }

  /**
   * Whether value is a number primitive holding an integer from 0 to 4294967295 (Value::IsUint32), and that integer.
   * A small integer is read from the handle's tagged word, as V8's own inline checks do, without the two calls into
   * V8 that IsUint32 and Uint32::Value cost on each single-value call; any other value asks V8.
   */
  inline bool uint32Value(v8::Local<v8::Value> value, uint32_t & result) {
    using Internals = v8::internal::Internals;
    const v8::internal::Address tagged = v8::internal::ValueHelper::ValueAsAddress(*value);
    if (!Internals::HasHeapObjectTag(tagged)) {
      const int small = Internals::SmiValue(tagged);
      result = static_cast<uint32_t>(small);
      return small >= 0;
    }
    if (!value->IsUint32()) {
      return false;
    }
    result = value.As<v8::Uint32>()->Value();
    return true;
  }

  /** A shallow copy of object: its map, properties and internal fields as they are. */
  inline v8::Local<v8::Object> shallowCopy(v8::Isolate * isolate, v8::Local<v8::Object> object) {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: the form without an isolate is on its way out
    return object->Clone(isolate);
#else
    static_cast<void>(isolate);
    return object->Clone();
#endif
  }

  inline void setInternalPointer(v8::Local<v8::Object> object, int index, void * pointer) {
#if V8_MAJOR_VERSION >= 14  // Node 26: embedder fields carry a type tag
    object->SetAlignedPointerInInternalField(index, pointer, v8::kEmbedderDataTypeTagDefault);
#else
    object->SetAlignedPointerInInternalField(index, pointer);
#endif
  }

  inline v8::Local<v8::External> newExternal(v8::Isolate * isolate, void * pointer) {
#if V8_MAJOR_VERSION >= 14  // Node 26: externals carry a type tag
    return v8::External::New(isolate, pointer, v8::kExternalPointerTypeTagDefault);
#else
    return v8::External::New(isolate, pointer);
#endif
  }

  inline void * externalPointer(v8::Local<v8::External> external) {
#if V8_MAJOR_VERSION >= 14  // Node 26: externals carry a type tag
    return external->Value(v8::kExternalPointerTypeTagDefault);
#else
    return external->Value();
#endif
  }

  /** The object that holds the property a getter serves (the receiver may inherit from it). */
  template <typename T>
  inline v8::Local<v8::Object> propertyHolder(const v8::PropertyCallbackInfo<T> & info) {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: Holder() is gone from property callbacks
    return info.HolderV2();
#else
    return info.Holder();
#endif
  }

  /** The object's [[Prototype]], as Object.getPrototypeOf gives it. */
  inline v8::Local<v8::Value> prototypeOf(v8::Local<v8::Object> object) {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: GetPrototype() is deprecated, then gone
    return object->GetPrototypeV2();
#else
    return object->GetPrototype();
#endif
  }

  // ---- Properties ------------------------------------------------------------------------------------------------

  /**
   * An own property of every instance made from the template whose value the getter computes when read; it reads
   * like a data property with the given attributes, and the getter finds its instance as propertyHolder(info).
   */
  inline void setInstanceAccessor(v8::Local<v8::ObjectTemplate> instanceTemplate, v8::Local<v8::Name> name,
    v8::AccessorNameGetterCallback getter, v8::PropertyAttribute attributes, v8::SideEffectType sideEffect) {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: template accessors are gone; native data properties have HolderV2
    instanceTemplate->SetNativeDataProperty(name, getter, nullptr, v8::Local<v8::Value>(), attributes, sideEffect);
#elif V8_MAJOR_VERSION >= 12  // Node 22: no access-control argument
    instanceTemplate->SetAccessor(name, getter, nullptr, v8::Local<v8::Value>(), attributes, sideEffect);
#else
    instanceTemplate->SetAccessor(name, getter, nullptr, v8::Local<v8::Value>(), v8::DEFAULT, attributes, sideEffect);
#endif
  }

  // ---- Typed arrays and their memory -------------------------------------------------------------------------------

  /** The largest length V8 accepts for a new typed array of elements of type T. */
  template <typename Element>
  constexpr size_t maxTypedArrayLength() {
#if V8_MAJOR_VERSION >= 12  // Node 22 on: the limit is in bytes, per element size
    return v8::TypedArray::kMaxByteLength / sizeof(Element);
#else
    return v8::TypedArray::kMaxLength;
#endif
  }

  namespace detail {
#if V8_MAJOR_VERSION < 13
    // Spelled out rather than taken from the header, which declares it only from some Node 20 release on.
    using NewUninitializedStore = std::unique_ptr<v8::BackingStore> (*)(v8::Isolate *, size_t);

    /** Node 20 and 22's unzeroed backing store, looked up so that the addon loads on a release without it. */
    inline NewUninitializedStore uninitializedStores() {
      static const NewUninitializedStore found = reinterpret_cast<NewUninitializedStore>(
        dlsym(RTLD_DEFAULT, "_ZN2v811ArrayBuffer25NewBackingStoreForNodeLTSEPNS_7IsolateEm"));
      return found;
    }
#endif
  }  // namespace detail

  /** Whether newUnzeroedStore can make unzeroed memory on this Node.js (otherwise it makes none). */
  inline bool hasUnzeroedStores() {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: an initialisation mode of NewBackingStore
    return true;
#else
    return detail::uninitializedStores() != nullptr;
#endif
  }

  /**
   * A backing store of unzeroed memory with V8's accounting, a collection and a second try before it gives up, and
   * null (not a crash) when it does, or when this Node.js has no such store (see hasUnzeroedStores).
   */
  inline std::unique_ptr<v8::BackingStore> newUnzeroedStore(v8::Isolate * isolate, size_t bytes) {
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: an initialisation mode of NewBackingStore
    return v8::ArrayBuffer::NewBackingStore(isolate, bytes, v8::BackingStoreInitializationMode::kUninitialized,
      v8::BackingStoreOnFailureMode::kReturnNull);
#else
    const detail::NewUninitializedStore newStore = detail::uninitializedStores();
    return newStore == nullptr ? nullptr : newStore(isolate, bytes);
#endif
  }

  // ---- Asynchronous context ------------------------------------------------------------------------------------

  /**
   * The context a continuation carries (where AsyncLocalStorage keeps its stores on lines that run it over async
   * context frames, the default from Node 24 on), captured when a job starts and made current again around the
   * callback that completes it.
   */
  class ContinuationContext {
   public:
    void capture(v8::Isolate * isolate) { this->saved.Reset(isolate, current(isolate)); }

    void reset() { this->saved.Reset(); }

    /** Makes the captured context current until the scope ends, then the one before it again. */
    class Scope {
     public:
      Scope(v8::Isolate * isolate, const ContinuationContext & entered) : isolate(isolate), prior(current(isolate)) {
        if (!entered.saved.IsEmpty()) {
          set(isolate, entered.saved.Get(isolate));
        }
      }
      ~Scope() { set(this->isolate, this->prior); }
      Scope(const Scope &) = delete;
      Scope & operator=(const Scope &) = delete;

     private:
      v8::Isolate * const isolate;
      const v8::Local<v8::Data> prior;
    };

   private:
#if V8_MAJOR_VERSION >= 14  // Node 26: any V8 datum, through the V2 accessors
    static v8::Local<v8::Data> current(v8::Isolate * isolate) {
      return isolate->GetContinuationPreservedEmbedderDataV2();
    }
    static void set(v8::Isolate * isolate, v8::Local<v8::Data> value) {
      isolate->SetContinuationPreservedEmbedderDataV2(value);
    }
#elif V8_MAJOR_VERSION >= 12  // Node 22 and 24: kept by the isolate
    static v8::Local<v8::Data> current(v8::Isolate * isolate) { return isolate->GetContinuationPreservedEmbedderData(); }
    static void set(v8::Isolate * isolate, v8::Local<v8::Data> value) {
      isolate->SetContinuationPreservedEmbedderData(value.As<v8::Value>());
    }
#else  // Node 20: kept by the context
    static v8::Local<v8::Data> current(v8::Isolate * isolate) {
      return isolate->GetCurrentContext()->GetContinuationPreservedEmbedderData();
    }
    static void set(v8::Isolate * isolate, v8::Local<v8::Data> value) {
      isolate->GetCurrentContext()->SetContinuationPreservedEmbedderData(value.As<v8::Value>());
    }
#endif

    v8::Global<v8::Data> saved;
  };

  // ---- Fast calls -------------------------------------------------------------------------------------------------

  namespace fast {
    using Options = v8::FastApiCallbackOptions;

    /** The shape of every fast method here: a receiver, one argument of any type, the options. */
    template <typename Result>
    using Method = Result (*)(v8::Local<v8::Object>, v8::Local<v8::Value>, Options &);

    /**
     * Whether a fast call can hand the call back to the method's callback (Node 20 and 22: a flag in the options,
     * with nothing changed yet). Otherwise (Node 24 and 26) the fast function finishes every call itself, throwing
     * included, through the isolate in the options.
     */
    constexpr bool canFallBack = V8_MAJOR_VERSION < 13;

    inline void fallBack(Options & options) {
#if V8_MAJOR_VERSION < 13
      options.fallback = true;
#else
      static_cast<void>(options);
#endif
    }

    inline v8::Isolate * isolate(Options & options) {
#if V8_MAJOR_VERSION >= 13
      return options.isolate;
#else
      static_cast<void>(options);
      return nullptr;
#endif
    }

    template <typename Result>
    constexpr v8::CTypeInfo::Type typeOf() {
      return std::is_same<Result, bool>::value ? v8::CTypeInfo::Type::kBool : v8::CTypeInfo::Type::kVoid;
    }

    template <typename Result>
    const v8::CFunctionInfo * signature() {
      static const v8::CTypeInfo returnInfo(typeOf<Result>());
      static const v8::CTypeInfo argInfo[] = {v8::CTypeInfo(v8::CTypeInfo::Type::kV8Value),
        v8::CTypeInfo(v8::CTypeInfo::Type::kV8Value), v8::CTypeInfo(v8::CTypeInfo::kCallbackOptionsType)};
#if V8_MAJOR_VERSION >= 12
      static const v8::CFunctionInfo info(returnInfo, 3, argInfo, v8::CFunctionInfo::Int64Representation::kNumber);
#else
      static const v8::CFunctionInfo info(returnInfo, 3, argInfo);
#endif
      return &info;
    }

    /**
     * The declarations above are checked against these V8 versions only (those of Node.js 20, 22, 24 and 26). Any
     * other V8 may lay its types out otherwise, so its methods get ordinary calls, never a fast function.
     */
    constexpr bool layoutKnown = (V8_MAJOR_VERSION == 11 && V8_MINOR_VERSION == 3) ||
      (V8_MAJOR_VERSION == 12 && V8_MINOR_VERSION == 4) || (V8_MAJOR_VERSION == 13 && V8_MINOR_VERSION == 6) ||
      (V8_MAJOR_VERSION == 14 && V8_MINOR_VERSION == 6);

    /** The description V8 takes for a fast method (kept for the process: templates point at it), or none. */
    template <typename Result, Method<Result> method>
    const v8::CFunction * function() {
      if constexpr (!layoutKnown) {
        return nullptr;
      }
      static const v8::CFunction described{reinterpret_cast<const void *>(method), signature<Result>()};
      return &described;
    }
  }  // namespace fast

  // ---- Memory reported to the garbage collector -----------------------------------------------------------------

  /** Native memory kept alive by JavaScript objects, reported so that the collector weighs it. One per isolate. */
  class ExternalMemory {
   public:
    void adjust(v8::Isolate * isolate, int64_t delta) {
      if (this->deferring) {
        this->deferred += delta;
        return;
      }
      delta += this->deferred;
      this->deferred = 0;
      if (delta == 0) {
        return;
      }
#if V8_MAJOR_VERSION >= 13  // Node 24 and 26: the isolate-wide counter is deprecated for an accounter
      this->accounter.Update(isolate, delta);
#else
      isolate->AdjustAmountOfExternalAllocatedMemory(delta);
#endif
    }

    /**
     * While one lives, reports wait for the next one made outside it: a fast call may not enter the collector,
     * which a report can start.
     */
    class Deferral {
     public:
      explicit Deferral(ExternalMemory & memory) : memory(memory), prior(memory.deferring) { memory.deferring = true; }
      ~Deferral() { this->memory.deferring = this->prior; }
      Deferral(const Deferral &) = delete;
      Deferral & operator=(const Deferral &) = delete;

     private:
      ExternalMemory & memory;
      const bool prior;
    };

   private:
    int64_t deferred = 0;
    bool deferring = false;
#if V8_MAJOR_VERSION >= 13
    v8::ExternalMemoryAccounter accounter;
#endif
  };

}  // namespace v8compat

#endif
