#ifndef BITMAP32_CORE_SHARED_REF_H
#define BITMAP32_CORE_SHARED_REF_H

// Shared ownership that reports running out of memory. The addon is built without exceptions, and a std::shared_ptr
// made from a pointer allocates its control block with a throwing new, which then ends the process; here the count
// lives in the object itself, so the object's own nothrow allocation is the only one. The count is atomic: views on
// the JavaScript thread and jobs on the pool share the same bytes. Needs no V8 or Node.js header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace bitmap32 {

  /** The base of an object owned through SharedRef: made with makeShared, deleted with its last reference. */
  class RefCounted {
   public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted & operator=(const RefCounted &) = delete;
    virtual ~RefCounted() = default;

   private:
    template <typename T>
    friend class SharedRef;

    void retain() const noexcept { this->references.fetch_add(1, std::memory_order_relaxed); }

    void release() const noexcept {
      if (this->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
      }
    }

    // An object starts with the reference that makeShared hands out.
    mutable std::atomic<uint32_t> references{1};
  };

  template <typename T>
  class SharedRef {
    static_assert(std::is_base_of_v<RefCounted, T>, "SharedRef owns RefCounted objects");

   public:
    SharedRef() noexcept = default;
    SharedRef(std::nullptr_t) noexcept {}
    SharedRef(const SharedRef & other) noexcept : object(other.object) { this->retainHeld(); }
    SharedRef(SharedRef && other) noexcept : object(other.object) { other.object = nullptr; }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    SharedRef(const SharedRef<U> & other) noexcept : object(other.object) {
      this->retainHeld();
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    SharedRef(SharedRef<U> && other) noexcept : object(other.object) {
      other.object = nullptr;
    }

    SharedRef & operator=(SharedRef other) noexcept {
      std::swap(this->object, other.object);
      return *this;
    }

    ~SharedRef() { this->reset(); }

    void reset() noexcept {
      if (this->object != nullptr) {
        this->object->release();
        this->object = nullptr;
      }
    }

    T * get() const noexcept { return this->object; }
    T * operator->() const noexcept { return this->object; }
    T & operator*() const noexcept { return *this->object; }
    explicit operator bool() const noexcept { return this->object != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return this->object == nullptr; }

    /** Owns an object just made with new (std::nothrow), null included: it holds its first reference. */
    static SharedRef adopt(T * made) noexcept {
      SharedRef owner;
      owner.object = made;
      return owner;
    }

    /** A new T owned by the reference answered; null when memory ran out. */
    template <typename... Args>
    static SharedRef make(Args &&... args) {
      return adopt(new (std::nothrow) T(std::forward<Args>(args)...));
    }

   private:
    template <typename U>
    friend class SharedRef;

    void retainHeld() const noexcept {
      if (this->object != nullptr) {
        this->object->retain();
      }
    }

    T * object = nullptr;
  };

  template <typename T, typename... Args>
  SharedRef<T> makeShared(Args &&... args) {
    return SharedRef<T>::make(std::forward<Args>(args)...);
  }

}  // namespace bitmap32

#endif
