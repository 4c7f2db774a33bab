#ifndef BITMAP32_CORE_VECTOR_H
#define BITMAP32_CORE_VECTOR_H

// The growable array of the core. The addon is built without exceptions, where a std::vector that cannot
// grow ends the process (std::bad_alloc has nowhere to go); this one reports it instead: every operation that may
// allocate returns false (or null) and leaves the array as it was. Elements move with their move constructor, which
// must not fail. Needs no V8 or Node.js header.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace bitmap32 {

  template <typename T>
  class Vector {
   public:
    Vector() = default;
    Vector(Vector && other) noexcept : items(other.items), count(other.count), room(other.room) {
      other.items = nullptr;
      other.count = other.room = 0;
    }
    Vector & operator=(Vector && other) noexcept {
      if (this != &other) {
        this->release();
        this->items = other.items;
        this->count = other.count;
        this->room = other.room;
        other.items = nullptr;
        other.count = other.room = 0;
      }
      return *this;
    }
    Vector(const Vector &) = delete;
    Vector & operator=(const Vector &) = delete;
    ~Vector() { this->release(); }

    size_t size() const { return this->count; }
    size_t capacity() const { return this->room; }
    bool empty() const { return this->count == 0; }
    T * data() { return this->items; }
    const T * data() const { return this->items; }
    T * begin() { return this->items; }
    T * end() { return this->items + this->count; }
    const T * begin() const { return this->items; }
    const T * end() const { return this->items + this->count; }
    T & operator[](size_t i) { return this->items[i]; }
    const T & operator[](size_t i) const { return this->items[i]; }
    T & front() { return this->items[0]; }
    const T & front() const { return this->items[0]; }
    T & back() { return this->items[this->count - 1]; }
    const T & back() const { return this->items[this->count - 1]; }

    void clear() {
      this->destroy(0, this->count);
      this->count = 0;
    }

    void pop_back() {
      this->destroy(this->count - 1, this->count);
      --this->count;
    }

    /** Room for n elements; false (nothing changed) when memory ran out. */
    [[nodiscard]] bool reserve(size_t n) { return n <= this->room || this->moveTo(n); }

    /** Room for extra more elements, growing by doubling (so appends in a loop stay linear); false as reserve. */
    [[nodiscard]] bool makeRoom(size_t extra) {
      if (extra <= this->room - this->count) {
        return true;
      }
      const size_t doubled = this->room == 0 ? 4 : this->room * 2;
      return this->moveTo(doubled > this->count + extra ? doubled : this->count + extra);
    }

    /** Appends; false (nothing changed) when memory ran out. */
    template <typename... Args>
    [[nodiscard]] bool emplace_back(Args &&... args) {
      if (this->count == this->room && !this->grow()) {
        return false;
      }
      new (this->items + this->count) T(std::forward<Args>(args)...);
      ++this->count;
      return true;
    }

    [[nodiscard]] bool push_back(T && value) { return this->emplace_back(std::move(value)); }
    [[nodiscard]] bool push_back(const T & value) { return this->emplace_back(value); }

    /** Inserts before at; the new element, or null (nothing changed) when memory ran out. */
    [[nodiscard]] T * insert(T * at, T && value) {
      const size_t index = static_cast<size_t>(at - this->items);
      if (this->count == this->room && !this->grow()) {
        return nullptr;
      }
      if (index == this->count) {
        new (this->items + this->count) T(std::move(value));
      } else {
        new (this->items + this->count) T(std::move(this->items[this->count - 1]));
        for (size_t i = this->count - 1; i > index; --i) {
          this->items[i] = std::move(this->items[i - 1]);
        }
        this->items[index] = std::move(value);
      }
      ++this->count;
      return this->items + index;
    }

    /** Removes [first, last). */
    void erase(T * first, T * last) {
      T * out = first;
      for (T * in = last; in != this->end(); ++in, ++out) {
        *out = std::move(*in);
      }
      const size_t kept = static_cast<size_t>(out - this->items);
      this->destroy(kept, this->count);
      this->count = kept;
    }

    void erase(T * at) { this->erase(at, at + 1); }

    /** Gives back the room past the elements when memory allows; the elements stay either way. */
    void shrink_to_fit() {
      if (this->count < this->room) {
        if (this->count == 0) {
          this->release();
        } else {
          static_cast<void>(this->moveTo(this->count));
        }
      }
    }

   private:
    T * items = nullptr;
    size_t count = 0;
    size_t room = 0;

    bool grow() { return this->moveTo(this->room == 0 ? 4 : this->room * 2); }

    bool moveTo(size_t n) {
      if (n > static_cast<size_t>(-1) / sizeof(T)) {
        return false;
      }
      T * moved = static_cast<T *>(std::malloc(n * sizeof(T)));
      if (moved == nullptr) {
        return false;
      }
      for (size_t i = 0; i < this->count; ++i) {
        new (moved + i) T(std::move(this->items[i]));
        this->items[i].~T();
      }
      std::free(this->items);
      this->items = moved;
      this->room = n;
      return true;
    }

    void destroy(size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        this->items[i].~T();
      }
    }

    void release() {
      this->clear();
      std::free(this->items);
      this->items = nullptr;
      this->room = 0;
    }
  };

}  // namespace bitmap32

#endif
