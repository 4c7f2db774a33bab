// Pinned storage for pool jobs (read_pin.h), and the join of results built over disjoint key ranges: both read or
// write the container array directly.
#include "read_pin.h"

#include <cstring>
#include <new>
#include <utility>

#include "internals.h"

namespace bitmap32 {
  namespace engine {

    namespace {
      // What one container costs in the three parallel arrays: pointer, key and typecode, so 8 + 2
      // + 1 = 11 bytes with 8-byte pointers.
      constexpr size_t arrayEntryBytes = sizeof(void *) + sizeof(uint16_t) + sizeof(uint8_t);
    }

    // Frees the storage only when letGo has handed it over. With holder still set the owner has
    // it, and after disown the borrowed flag stops the free although holder is null.
    ReadPin::~ReadPin() {
      if (this->holder == nullptr && !this->borrowed) {
        Bitmap::releaseStorage(this->storage);
      }
    }

    // Binary search over the ascending keys; returns size when every key is smaller. With keys 2,
    // 5, 9 and key 6, middle 1 holds 5 and moves low to 2, then middle 2 holds 9 and moves high to
    // 2: the answer is 2.
    int32_t ReadPin::lowerBound(uint32_t key) const {
      const roaring_array_t & ra = this->storage.high_low_container;
      int32_t low = 0;
      int32_t high = ra.size;
      while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (ra.keys[middle] < key) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      return low;
    }

    void ReadPin::view(int32_t begin, int32_t end, roaring_bitmap_t & out) const {
      // All zero first: no copy-on-write, not frozen, whatever the version's layout.
      std::memset(&out, 0, sizeof(out));
      if (end <= begin) {
        return;
      }
      const roaring_array_t & from = this->storage.high_low_container;
      roaring_array_t & ra = out.high_low_container;
      ra.size = end - begin;
      ra.allocation_size = end - begin;
      ra.keys = from.keys + begin;
      ra.containers = from.containers + begin;
      ra.typecodes = from.typecodes + begin;
    }

    ReadPin * ReadPin::acquire(const roaring_bitmap_t & current, ReadPin *& slot) {
      if (slot == nullptr) {
        ReadPin * pin = new (std::nothrow) ReadPin();
        if (pin == nullptr) {
          return nullptr;
        }
        pin->storage = current;
        pin->holder = &slot;
        slot = pin;
      }
      ++slot->readers;
      return slot;
    }

    void ReadPin::release(ReadPin * pin) {
      if (pin == nullptr || --pin->readers != 0) {
        return;
      }
      // holder itself is left set here, which is what tells the destructor that the owner still
      // frees the storage.
      if (pin->holder != nullptr) {
        *pin->holder = nullptr;  // the owner holds the storage still: it is simply no longer pinned
      }
      delete pin;
    }

    bool ReadPin::letGo(ReadPin *& slot, Bitmap & owned, bool keepContent) {
      ReadPin * pin = slot;
      if (pin == nullptr) {
        return true;
      }
      Bitmap copy;
      // The copy comes first, while nothing has changed yet, so a failure leaves the pin and owned
      // as they were.
      if (keepContent && !copy.copyOf(owned)) {
        return false;
      }
      // The storage is the pin's now (its structure was copied when pinned); owned forgets it without freeing it.
      pin->holder = nullptr;
      slot = nullptr;
      Bitmap forgotten;
      owned.swap(forgotten);
      // After the swap forgotten has the pinned pointers; zeroing them leaves its destruction
      // nothing to free, so the readers' storage survives.
      std::memset(forgotten.get(), 0, sizeof(roaring_bitmap_t));
      owned = std::move(copy);
      return true;
    }

    void ReadPin::disown(ReadPin *& slot) {
      if (slot != nullptr) {
        slot->holder = nullptr;
        slot->borrowed = true;
        slot = nullptr;
      }
    }

    void ReadPin::exchange(ReadPin *& first, ReadPin *& second) {
      std::swap(first, second);
      // Each pin stores its slot's address, so without this step release would null the other
      // owner's field.
      if (first != nullptr) {
        first->holder = &first;
      }
      if (second != nullptr) {
        second->holder = &second;
      }
    }

    bool joinByKey(Bitmap * parts, size_t count, const int64_t * sliceBytes, Bitmap & out, int64_t & joinedBytes) {
      size_t total = 0;
      int64_t containerBytes = 0;
      for (size_t p = 0; p < count; ++p) {
        const roaring_array_t & ra = parts[p].get()->high_low_container;
        total += static_cast<size_t>(ra.size);
        // Takes the part's array share out of its bytes: 1000 bytes with 4 allocated slots of 11
        // leave 956 for containers. The joined arrays' own share is added at the end.
        containerBytes +=
          sliceBytes[p] - static_cast<int64_t>(ra.allocation_size) * static_cast<int64_t>(arrayEntryBytes);
      }
      Bitmap joined(roaring_bitmap_create_with_capacity(static_cast<uint32_t>(total)));
      roaring_array_t & to = joined.get()->high_low_container;
      // Checked before any container moves, so that returning here leaves the parts whole.
      if (total != 0 && to.allocation_size < static_cast<int32_t>(total)) {
        return false;
      }
      for (size_t p = 0; p < count; ++p) {
        roaring_array_t & from = parts[p].get()->high_low_container;
        const size_t n = static_cast<size_t>(from.size);
        if (n == 0) {
          continue;
        }
        // Keys are appended without comparing, so the result is sorted only if the parts come in
        // ascending key order.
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
