#ifndef BITMAP32_CORE_DEFERRED_FREE_H
#define BITMAP32_CORE_DEFERRED_FREE_H

// Large storage freed off the JavaScript thread. A bitmap whose object the collector finds dead is freed in the
// collector's weak callback, inside its pause: tens of thousands of containers, or bitsets and lists of hundreds of
// megabytes that go back to the system page by page, hold the event loop for tens of milliseconds. Such storage is
// handed to one thread of the process that frees it. The bytes waiting are bounded (256 MiB, or one piece of any
// size alone), so a program that drops large bitmaps faster than they can be freed frees the rest itself, as
// before. Needs no V8 or Node.js header.

#include <cstdint>
#include <new>
#include <utility>

namespace bitmap32 {

  namespace deferred {

    /** One piece of storage to free: its destructor frees it. */
    class Item {
     public:
      explicit Item(int64_t bytes) : bytes(bytes) {}
      Item(const Item &) = delete;
      Item & operator=(const Item &) = delete;
      virtual ~Item() = default;

      const int64_t bytes;
      Item * next = nullptr;
    };

    /**
     * Room in the queue for bytes more, with the freeing thread running (started the first time); false when the
     * thread cannot start or too many bytes already wait.
     */
    bool reserve(int64_t bytes) noexcept;

    /** Gives back room reserved for an item that was not made. */
    void cancel(int64_t bytes) noexcept;

    /** Queues an item whose bytes were reserved; the freeing thread deletes it. */
    void hand(Item * item) noexcept;

    /** Storage of any movable owning type, freed where it is destroyed. */
    template <typename Owner>
    class Owned final : public Item {
     public:
      Owned(Owner && owner, int64_t bytes) : Item(bytes), owner(std::move(owner)) {}

     private:
      Owner owner;
    };

  }  // namespace deferred

  /** Whether storage of this many allocations and bytes takes long enough to free to be worth handing over. */
  inline bool slowToFree(uint64_t allocations, int64_t bytes) {
    return allocations >= 4096 || bytes >= (int64_t{8} << 20);
  }

  /**
   * Frees owner's storage (about bytes of it) on the freeing thread, leaving owner empty. False, with owner
   * unchanged, where it is not handed over (no room in the queue, no thread, no memory for the item): the caller
   * then frees it itself.
   */
  template <typename Owner>
  bool freeLater(Owner & owner, int64_t bytes) {
    if (!deferred::reserve(bytes)) {
      return false;
    }
    // A failed nothrow allocation runs no constructor: owner is then untouched.
    auto * item = new (std::nothrow) deferred::Owned<Owner>(std::move(owner), bytes);
    if (item == nullptr) {
      deferred::cancel(bytes);
      return false;
    }
    deferred::hand(item);
    return true;
  }

}  // namespace bitmap32

#endif
