#ifndef BITMAP32_ENGINE_READ_PIN_H
#define BITMAP32_ENGINE_READ_PIN_H

// Bitmaps read by pool jobs while JavaScript keeps using them. A job pins the storage its input has when the call is
// made: a copy of the bitmap's structure (the same container array and containers, nothing copied), in O(1). While
// the owner still holds that storage it only reads it; before it changes it, it lets go (letGo): the pin takes the
// storage over and the owner continues on a deep copy, or on nothing when the change replaces the whole content
// (clear, replace, copy from another). So the pool reads storage that nobody changes, and the owner pays a copy only
// when it is changed while a job reads it. The library's copy-on-write containers are not used: their counters are
// plain before 1.1.3 and the library changes them while it copies; here nothing is shared between bitmaps.
//
// Pins are made, released and let go on the JavaScript thread only; pool threads read storage and nothing else.

#include <roaring/roaring.h>

#include <cstdint>

#include "bitmap.h"

namespace bitmap32 {
  namespace engine {

    class ReadPin {
     public:
      /** The owner's structure when it was pinned. */
      roaring_bitmap_t storage;

      /** Any thread while pinned: the number of containers, the key of one, the first at or after a key. */
      int32_t size() const { return this->storage.high_low_container.size; }
      uint16_t keyAt(int32_t index) const { return this->storage.high_low_container.keys[index]; }
      int32_t lowerBound(uint32_t key) const;

      /** A bitmap over containers [begin, end) of storage, owned by no one: only to be read, never freed. */
      void view(int32_t begin, int32_t end, roaring_bitmap_t & out) const;

      /**
       * JavaScript thread: one more reader of current (the owner's storage, as its accessor gives it), pinning it
       * when slot holds no pin yet. slot is the owner's pin field; it points to the pin until the owner lets go.
       * Null when memory ran out.
       */
      static ReadPin * acquire(const roaring_bitmap_t & current, ReadPin *& slot);

      /** JavaScript thread: one reader fewer; the last one frees the pin, and the storage if the owner let go. */
      static void release(ReadPin * pin);

      /**
       * JavaScript thread, before the owner changes owned: when it is pinned, the pin takes the storage over and
       * owned becomes a deep copy (keepContent) or the empty bitmap. False when memory for the copy ran out: owned
       * is then still pinned and must not be changed.
       */
      static bool letGo(ReadPin *& slot, Bitmap & owned, bool keepContent);

      /**
       * JavaScript thread, when an owner whose storage is not its own to free (a frozen view) goes away while
       * pinned: the pin stops pointing at the owner and will free nothing.
       */
      static void disown(ReadPin *& slot);

      /** JavaScript thread: two owners exchanged their storage; their pins (either may be null) follow it. */
      static void exchange(ReadPin *& first, ReadPin *& second);

     private:
      ReadPin() = default;
      ~ReadPin();

      uint32_t readers = 0;
      /** The owner's pin field while the owner holds the storage; null once the storage belongs to the pin. */
      ReadPin ** holder = nullptr;
      /** Set by disown: the storage belongs to neither the pin nor anyone it could hand it to. */
      bool borrowed = false;
    };

    /**
     * Joins bitmaps over ascending, disjoint key ranges into out (which must own nothing), moving their containers
     * (none is copied); the parts are left empty. sliceBytes are their storageBytes; joinedBytes gets out's. False
     * when memory ran out, with the parts untouched.
     */
    bool joinByKey(Bitmap * parts, size_t count, const int64_t * sliceBytes, Bitmap & out, int64_t & joinedBytes);

  }  // namespace engine
}  // namespace bitmap32

#endif
