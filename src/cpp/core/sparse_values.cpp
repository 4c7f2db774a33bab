#include "sparse_values.h"

#include <algorithm>
#include <cstring>

#include "engine/bulk_values.h"

namespace bitmap32 {

  namespace {

    // Up to this many values a plain search stays in the core's caches and beats the interpolated window.
    constexpr size_t gallopFrom = size_t{1} << 17;

    inline uint32_t keyOf(uint32_t value) { return value >> 16; }

    /** Frees the array when much of it is spare: the form then holds close to 4 bytes per value. */
    void trim(engine::ScratchBuffer<uint32_t> & array, size_t count, size_t & capacity) {
      if (count == 0 || capacity - count <= capacity / 8) {
        return;
      }
      if (engine::reallocateScratch(array, count)) {
        capacity = count;
      }
    }

    /** Drops repeats of an ascending array in place; answers the new count. */
    size_t dropRepeats(uint32_t * values, size_t count) {
      size_t written = count == 0 ? 0 : 1;
      for (size_t i = 1; i < count; ++i) {
        const uint32_t value = values[i];
        values[written] = value;
        written += value != values[written - 1] ? 1 : 0;
      }
      return written;
    }

  }  // namespace

  bool SparseValues::contains(uint32_t value) const {
    const uint32_t * v = this->items.get();
    const size_t n = this->count;
    if (n == 0 || value < v[0] || value > v[n - 1]) {
      return false;
    }
    size_t lo = 0;
    size_t hi = n;
    if (n > gallopFrom) {
      // A large array misses the cache at nearly every step of a search: values spread evenly (hashed ids) sit close
      // to where interpolation puts them, and a window growing from there brackets the value in a few steps. Any
      // other spread costs at most twice the steps of a search.
      const double fraction = static_cast<double>(value - v[0]) / (static_cast<double>(v[n - 1] - v[0]) + 1.0);
      const size_t at = std::min(static_cast<size_t>(fraction * static_cast<double>(n)), n - 1);
      size_t step = 8;
      if (v[at] <= value) {
        for (lo = at;; step *= 2) {
          if (step >= n - lo) {
            break;
          }
          if (v[lo + step] > value) {
            hi = lo + step;
            break;
          }
          lo += step;
        }
      } else {
        for (hi = at;; step *= 2) {
          if (step > hi) {
            break;
          }
          if (v[hi - step] <= value) {
            lo = hi - step;
            break;
          }
          hi -= step;
        }
      }
    }
    // A search without branches over [lo, hi), which holds value if the array does.
    const uint32_t * base = v + lo;
    size_t length = hi - lo;
    while (length > 1) {
      const size_t half = length / 2;
      base = base[half] <= value ? base + half : base;
      length -= half;
    }
    return *base == value;
  }

  bool SparseValues::qualifies(const uint32_t * sorted, size_t count, uint32_t & keys) {
    keys = 0;
    if (count == 0 || count > mostValues) {
      return false;
    }
    uint32_t run = 0;
    uint32_t previous = keyOf(sorted[0]) + 1;  // no key: the first value opens a container
    for (size_t i = 0; i < count; ++i) {
      const uint32_t key = keyOf(sorted[i]);
      if (key != previous) {
        ++keys;
        run = 0;
        previous = key;
      }
      if (++run > largestContainer) {
        return false;
      }
    }
    return count <= valuesPerContainer * keys;
  }

  bool SparseValues::adopt(engine::ScratchBuffer<uint32_t> & array, size_t count, size_t capacity) {
    uint32_t found;
    if (!qualifies(array.get(), count, found)) {
      return false;
    }
    trim(array, count, capacity);
    this->release();
    this->items = std::move(array);
    this->count = static_cast<uint32_t>(count);
    this->capacity = static_cast<uint32_t>(capacity);
    this->keys = found;
    return true;
  }

  bool SparseValues::assignSorted(const uint32_t * sorted, size_t count) {
    uint32_t found;
    if (!qualifies(sorted, count, found)) {
      return false;
    }
    engine::ScratchBuffer<uint32_t> array = engine::allocateScratch<uint32_t>(count);
    if (!array) {
      return false;
    }
    std::memcpy(array.get(), sorted, count * sizeof(uint32_t));
    return this->adopt(array, count, count);
  }

  bool SparseValues::assign(const void * input, size_t count) {
    // More values than could ever qualify: a set with that many repeats is left to the containers.
    if (count == 0 || count > mostValues) {
      return false;
    }
    engine::ScratchBuffer<uint32_t> array = engine::allocateScratch<uint32_t>(count);
    if (!array) {
      return false;
    }
    // Copied first: the input may sit at any alignment (a native image's values do).
    std::memcpy(array.get(), input, count * sizeof(uint32_t));
    const uint32_t * values = array.get();
    // One pass marks the keys: input with more values than its keys allow goes to the containers unsorted.
    uint64_t seen[1024] = {};
    bool ascending = true;
    uint32_t previous = values[0];
    for (size_t i = 0; i < count; ++i) {
      const uint32_t value = values[i];
      seen[value >> 22] |= uint64_t{1} << ((value >> 16) & 63);
      ascending = ascending && value >= previous;
      previous = value;
    }
    uint64_t keys = 0;
    for (const uint64_t word : seen) {
      keys += static_cast<uint64_t>(__builtin_popcountll(word));
    }
    if (count > valuesPerContainer * keys) {
      return false;
    }
    if (!ascending && !sparse::sortValues(array.get(), count)) {
      return false;
    }
    return this->adopt(array, dropRepeats(array.get(), count), count);
  }

  bool SparseValues::insert(uint32_t value, bool & changed) {
    changed = false;
    uint32_t * v = this->items.get();
    const uint32_t at = static_cast<uint32_t>(std::lower_bound(v, v + this->count, value) - v);
    if (at != this->count && v[at] == value) {
      return true;
    }
    if (this->count >= editableValues) {
      return false;
    }
    const bool newKey = (at == 0 || keyOf(v[at - 1]) != keyOf(value)) &&
                        (at == this->count || keyOf(v[at]) != keyOf(value));
    const uint32_t keysAfter = this->keys + (newKey ? 1 : 0);
    if (this->count + 1 > valuesPerContainer * keysAfter) {
      return false;
    }
    if (this->count == this->capacity) {
      const uint32_t grown = this->capacity < 8 ? 8 : this->capacity * 2;
      if (!engine::reallocateScratch(this->items, grown)) {
        return false;
      }
      this->capacity = grown;
      v = this->items.get();
    }
    std::memmove(v + at + 1, v + at, static_cast<size_t>(this->count - at) * sizeof(uint32_t));
    v[at] = value;
    ++this->count;
    this->keys = keysAfter;
    changed = true;
    return true;
  }

  bool SparseValues::erase(uint32_t value, bool & changed) {
    changed = false;
    uint32_t * v = this->items.get();
    const uint32_t at = static_cast<uint32_t>(std::lower_bound(v, v + this->count, value) - v);
    if (at == this->count || v[at] != value) {
      return true;
    }
    if (this->count > editableValues) {
      return false;
    }
    const bool lastOfKey = (at == 0 || keyOf(v[at - 1]) != keyOf(value)) &&
                           (at + 1 == this->count || keyOf(v[at + 1]) != keyOf(value));
    const uint32_t keysAfter = this->keys - (lastOfKey ? 1 : 0);
    if (this->count - 1 > valuesPerContainer * keysAfter) {
      return false;
    }
    std::memmove(v + at, v + at + 1, static_cast<size_t>(this->count - at - 1) * sizeof(uint32_t));
    --this->count;
    this->keys = keysAfter;
    changed = true;
    if (this->count == 0) {
      this->release();
    }
    return true;
  }

  bool SparseValues::materialise(roaring_bitmap_t & bitmap) const {
    return this->count == 0 || engine::buildFromValues(bitmap, this->items.get(), this->count);
  }

  void SparseValues::release() {
    this->items.reset();
    this->count = 0;
    this->capacity = 0;
    this->keys = 0;
  }

  engine::Statistics SparseValues::statistics() const {
    engine::Statistics stats;
    std::memset(&stats, 0, sizeof(stats));
    stats.minValue = UINT32_MAX;
    if (this->count == 0) {
      return stats;
    }
    stats.containers = this->keys;
    stats.arrayContainers = this->keys;
    stats.valuesInArrayContainers = this->count;
    stats.bytesInArrayContainers = 2 * static_cast<uint64_t>(this->count);
    stats.minValue = this->minimum();
    stats.maxValue = this->maximum();
    for (uint32_t i = 0; i < this->count; ++i) {
      stats.sumOfAllValues += this->items[i];
    }
    stats.cardinality = this->count;
    return stats;
  }

  uint32_t SparseValues::read(uint32_t offset, uint32_t * out, uint32_t room) const {
    if (offset >= this->count) {
      return 0;
    }
    const uint32_t n = std::min(room, this->count - offset);
    std::memcpy(out, this->items.get() + offset, static_cast<size_t>(n) * sizeof(uint32_t));
    return n;
  }

}  // namespace bitmap32
