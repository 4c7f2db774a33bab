// Copy-on-write holds (snapshot.h): the library's shared containers, with every reference counted on one thread.
#include "snapshot.h"

#include <cstdlib>
#include <cstring>

#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {

      using internal::container_t;

      constexpr size_t arrayEntryBytes = sizeof(void *) + sizeof(uint16_t) + sizeof(uint8_t);

      /** The references a shared container has: read on the JavaScript thread, the only one that changes it. */
      uint32_t referencesOf(const shared_container_t * shared) {
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 1, 3)
        return shared->counter;
#else
        return croaring_refcount_get(&shared->counter);
#endif
      }

      /** One more reference to container i of ra, wrapping it first when it is plain; null when memory ran out. */
      container_t * shareAt(roaring_array_t & ra, int32_t i) {
        // get_copy_of_container writes the shared typecode through a pointer, so a local takes it
        // and ra is updated only on success; a failure leaves entry i as it was.
        uint8_t type = ra.typecodes[i];
        // A plain container gets a new wrapper whose counter starts at 2, one for ra and one for
        // the caller; one already shared just has its counter raised by one.
        container_t * shared = get_copy_of_container(ra.containers[i], &type, true);
        if (shared != nullptr) {
          ra.containers[i] = shared;
          ra.typecodes[i] = type;
        }
        return shared;
      }

    }  // namespace

    bool Snapshot::take(roaring_bitmap_t & source) {
      // Drops an earlier hold first, so take may be called again on the same object without
      // leaking references or the block.
      this->release();
      roaring_array_t & ra = source.high_low_container;
      const size_t n = static_cast<size_t>(ra.size);
      if (n == 0) {
        return true;
      }
      // One block: the pointer arrays first (aligned), then keys and typecodes.
      this->block = std::malloc(n * (2 * sizeof(void *) + sizeof(uint16_t) + sizeof(uint8_t)));
      if (this->block == nullptr) {
        return false;
      }
      // For n = 3 and 8-byte pointers inner starts at byte 0, wrappers at 24, keys at 48 and types
      // at 54, 57 bytes in all. Widest elements first keeps each array aligned without padding.
      this->inner = static_cast<void **>(this->block);
      this->wrappers = this->inner + n;
      this->keys = reinterpret_cast<uint16_t *>(this->wrappers + n);
      this->types = reinterpret_cast<uint8_t *>(this->keys + n);
      for (size_t i = 0; i < n; ++i) {
        container_t * shared = shareAt(ra, static_cast<int32_t>(i));
        if (shared == nullptr) {
          this->release();
          return false;
        }
        const auto * wrapper = static_cast<const shared_container_t *>(shared);
        this->wrappers[i] = shared;
        // The inner pointer stays good for as long as this reference is held: a library write to
        // source finds the counter above 1 and clones instead of changing the container.
        this->inner[i] = wrapper->container;
        this->types[i] = wrapper->typecode;
        this->keys[i] = ra.keys[i];
        // Raised per entry, so that release at any point drops exactly the references taken.
        this->count = static_cast<int32_t>(i + 1);
      }
      return true;
    }

    void Snapshot::release() {
      for (int32_t i = 0; i < this->count; ++i) {
        // Lowers the counter; the container and its wrapper are freed only when this was the last
        // reference, as when source was freed earlier.
        container_free(static_cast<container_t *>(this->wrappers[i]), internal::sharedType);
      }
      std::free(this->block);
      this->block = nullptr;
      this->count = 0;
      this->keys = nullptr;
      this->inner = nullptr;
      this->wrappers = nullptr;
      this->types = nullptr;
    }

    // Returns count when every key is smaller, and 0 without reading keys when nothing is held.
    // With keys 1, 4, 8 and key 5 low goes to 2, then high to 2, so 2 is returned.
    int32_t Snapshot::lowerBound(uint32_t key) const {
      int32_t low = 0;
      int32_t high = this->count;
      while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (this->keys[middle] < key) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      return low;
    }

    void Snapshot::view(int32_t begin, int32_t end, roaring_bitmap_t & out) const {
      // All zero first: no copy-on-write, not frozen, on every version's layout.
      std::memset(&out, 0, sizeof(out));
      if (end <= begin) {
        return;
      }
      roaring_array_t & ra = out.high_low_container;
      ra.size = end - begin;
      ra.allocation_size = end - begin;
      ra.keys = this->keys + begin;
      // Taken from inner, not wrappers: readers see the plain containers and never reach a
      // counter.
      ra.containers = reinterpret_cast<container_t **>(this->inner + begin);
      ra.typecodes = this->types + begin;
    }

    BitmapPtr sharedCopy(roaring_bitmap_t & source) {
      roaring_array_t & ra = source.high_low_container;
      BitmapPtr copy(roaring_bitmap_create_with_capacity(static_cast<uint32_t>(ra.size)));
      if (!copy) {
        return nullptr;
      }
      roaring_array_t & out = copy->high_low_container;
      for (int32_t i = 0; i < ra.size; ++i) {
        container_t * shared = shareAt(ra, i);
        if (shared == nullptr) {
          return nullptr;  // the copy's references so far are dropped with it
        }
        out.keys[i] = ra.keys[i];
        out.containers[i] = shared;
        out.typecodes[i] = internal::sharedType;
        // Grows with each filled entry, so dropping the copy early releases just the references it
        // has.
        out.size = i + 1;
      }
      return copy;
    }

    BitmapPtr copyBitmap(const roaring_bitmap_t & source) {
      if (!hasSharedContainers(source)) {
        return BitmapPtr(roaring_bitmap_copy(&source));
      }
      const roaring_array_t & ra = source.high_low_container;
      BitmapPtr copy(roaring_bitmap_create_with_capacity(static_cast<uint32_t>(ra.size)));
      if (!copy) {
        return nullptr;
      }
      roaring_array_t & out = copy->high_low_container;
      for (int32_t i = 0; i < ra.size; ++i) {
        uint8_t type = ra.typecodes[i];
        // Replaces type with the wrapped container's typecode when it is shared and leaves a plain
        // one alone, so the clone is made and stored under its real type.
        const container_t * plain = container_unwrap_shared(ra.containers[i], &type);
        container_t * cloned = container_clone(plain, type);
        if (cloned == nullptr) {
          return nullptr;
        }
        out.keys[i] = ra.keys[i];
        out.containers[i] = cloned;
        out.typecodes[i] = type;
        out.size = i + 1;
      }
      return copy;
    }

    bool hasSharedContainers(const roaring_bitmap_t & bitmap) {
      const roaring_array_t & ra = bitmap.high_low_container;
      for (int32_t i = 0; i < ra.size; ++i) {
        if (ra.typecodes[i] == internal::sharedType) {
          return true;
        }
      }
      return false;
    }

    void settleShared(roaring_bitmap_t & bitmap) {
      roaring_array_t & ra = bitmap.high_low_container;
      for (int32_t i = 0; i < ra.size; ++i) {
        if (ra.typecodes[i] != internal::sharedType) {
          continue;
        }
        auto * shared = static_cast<shared_container_t *>(ra.containers[i]);
        // With more than one reference the call below would clone the container, so those are left
        // wrapped. A container wrapped by one take drops from 2 to 1 at release and becomes plain
        // here.
        if (referencesOf(shared) == 1) {
          // The last reference: the library hands back the container itself and frees the wrapper.
          ra.containers[i] = shared_container_extract_copy(shared, &ra.typecodes[i]);
        }
      }
    }

    bool joinByKey(Bitmap * parts, size_t count, const int64_t * sliceBytes, Bitmap & out, int64_t & joinedBytes) {
      size_t total = 0;
      int64_t containerBytes = 0;
      for (size_t p = 0; p < count; ++p) {
        const roaring_array_t & ra = parts[p].get()->high_low_container;
        total += static_cast<size_t>(ra.size);
        // sliceBytes count both containers and arrays; the array part goes by allocation_size, not
        // size. With 8-byte pointers a part of 500 bytes with 2 slots keeps 500 - 22 = 478.
        containerBytes += sliceBytes[p] - static_cast<int64_t>(ra.allocation_size) * static_cast<int64_t>(arrayEntryBytes);
      }
      Bitmap joined(roaring_bitmap_create_with_capacity(static_cast<uint32_t>(total)));
      roaring_array_t & to = joined.get()->high_low_container;
      // Nothing has moved yet, so this is the last point where the parts can be left untouched.
      if (total != 0 && to.allocation_size < static_cast<int32_t>(total)) {
        return false;
      }
      for (size_t p = 0; p < count; ++p) {
        roaring_array_t & from = parts[p].get()->high_low_container;
        const size_t n = static_cast<size_t>(from.size);
        if (n == 0) {
          continue;
        }
        // Appends at to.size, so parts of 2 and 3 containers land at 0..1 and 2..4; the keys stay
        // ascending only when the parts do.
        std::memcpy(to.keys + to.size, from.keys, n * sizeof(uint16_t));
        std::memcpy(to.containers + to.size, from.containers, n * sizeof(void *));
        std::memcpy(to.typecodes + to.size, from.typecodes, n * sizeof(uint8_t));
        to.size += static_cast<int32_t>(n);
        // The containers moved: the part frees only its arrays.
        from.size = 0;
        parts[p].clear();
      }
      joinedBytes = containerBytes + static_cast<int64_t>(to.allocation_size) * static_cast<int64_t>(arrayEntryBytes);
      out = std::move(joined);
      return true;
    }

  }  // namespace engine
}  // namespace bitmap32
