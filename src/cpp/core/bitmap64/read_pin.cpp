// Bucket lists pinned for pool jobs (read_pin.h).
#include "read_pin.h"

#include <new>
#include <utility>

namespace bitmap64 {

  // Halves [low, top), keeping every bucket before low below high and every bucket from top on at
  // or above it. With highs 1, 4, 7 and high 5, middle 1 moves low to 2, middle 2 moves top to 2,
  // and 2 is returned.
  size_t ReadPin64::lowerBound(uint64_t high) const {
    size_t low = 0;
    size_t top = this->count;
    while (low < top) {
      const size_t middle = low + (top - low) / 2;
      if (this->first[middle].high < high) {
        low = middle + 1;
      } else {
        top = middle;
      }
    }
    return low;
  }

  ReadPin64 * ReadPin64::acquire(const Buckets & owned, ReadPin64 *& slot) {
    if (slot == nullptr) {
      ReadPin64 * pin = new (std::nothrow) ReadPin64();
      if (pin == nullptr) {
        return nullptr;
      }
      pin->first = owned.list.data();
      pin->count = owned.list.size();
      // The pin keeps the slot's address, so the slot must not move while holder points at it.
      pin->holder = &slot;
      slot = pin;
    }
    ++slot->readers;
    return slot;
  }

  void ReadPin64::release(ReadPin64 * pin) {
    if (pin == nullptr || --pin->readers != 0) {
      return;
    }
    // A holder still set means the owner never let go: its slot is cleared so that the next
    // acquire makes a new pin instead of using a freed one.
    if (pin->holder != nullptr) {
      *pin->holder = nullptr;
    }
    delete pin;
  }

  bool ReadPin64::letGo(ReadPin64 *& slot, Buckets & owned, bool keepContent) {
    ReadPin64 * pin = slot;
    if (pin == nullptr) {
      return true;
    }
    // The copy is made before anything is moved, so a failure leaves slot, pin and owned as they
    // were.
    Buckets copy;
    if (keepContent && !copy.copyFrom(owned)) {
      return false;
    }
    // Moving the vector hands over its block: the buckets the pool reads stay where they are.
    pin->taken = std::move(owned);
    owned = std::move(copy);
    // Without this, the last release would clear a slot that may already hold a newer pin.
    pin->holder = nullptr;
    slot = nullptr;
    return true;
  }

  void ReadPin64::disown(ReadPin64 *& slot) {
    if (slot != nullptr) {
      slot->holder = nullptr;
      slot = nullptr;
    }
  }

  bool PinnedView::viewOf(const Bucket & bucket) {
    const bool added = bucket.isSmall() ? this->buckets.list.emplace_back(bucket.high, bucket.smallLows(), bucket.smallCount())
                                        : this->buckets.list.emplace_back(bucket.high, BitmapPtr(bucket.bitmap()));
    if (!added) {
      this->forget();
    }
    return added;
  }

  bool PinnedView::open(const ReadPin64 & pin, size_t begin, size_t end) {
    this->forget();
    if (!this->buckets.list.reserve(end - begin)) {
      return false;
    }
    for (size_t i = begin; i < end; ++i) {
      if (!this->viewOf(pin.buckets()[i])) {
        return false;
      }
    }
    return true;
  }

  bool PinnedView::openMatching(const ReadPin64 & pin, size_t begin, size_t end, const Buckets & keep) {
    this->forget();
    // Matches cannot outnumber the shorter of the two lists, so that length is room enough.
    if (!this->buckets.list.reserve(keep.list.size() < end - begin ? keep.list.size() : end - begin)) {
      return false;
    }
    size_t at = begin;
    for (const Bucket & wanted : keep.list) {
      // Both lists ascend: each search starts where the last one ended.
      size_t top = end;
      while (at < top) {
        const size_t middle = at + (top - at) / 2;
        if (pin.buckets()[middle].high < wanted.high) {
          at = middle + 1;
        } else {
          top = middle;
        }
      }
      // No pinned high reaches wanted.high, so the later, larger ones cannot match either.
      if (at == end) {
        return true;
      }
      const Bucket & bucket = pin.buckets()[at];
      if (bucket.high != wanted.high) {
        continue;
      }
      if (!this->viewOf(bucket)) {
        return false;
      }
    }
    return true;
  }

  // Full buckets must let go of their pointers before the clear, which would otherwise free
  // bitmaps the pin's readers still use. Calling it again finds an empty list and does nothing.
  void PinnedView::forget() {
    for (Bucket & bucket : this->buckets.list) {
      if (!bucket.isSmall()) {
        bucket.releaseBitmap();
      }
    }
    this->buckets.list.clear();
  }

}  // namespace bitmap64
