#include "buckets.h"

#include <algorithm>
#include <cstring>

namespace bitmap64 {

  namespace {

    BitmapPtr newBitmap() { return BitmapPtr(roaring_bitmap_create()); }

    /** Values of a bulk add whose bucket was missing, collected and sorted before new buckets are made. */
    constexpr size_t lowRunCapacity = 1024;

    bool mergeNewBuckets(std::vector<Bucket> & list, std::vector<Bucket> & added) {
      if (added.empty()) {
        return true;
      }
      std::vector<Bucket> merged;
      merged.reserve(list.size() + added.size());
      size_t i = 0, j = 0;
      while (i < list.size() || j < added.size()) {
        if (j == added.size() || (i < list.size() && list[i].high < added[j].high)) {
          merged.push_back(std::move(list[i++]));
        } else {
          merged.push_back(std::move(added[j++]));
        }
      }
      list = std::move(merged);
      return true;
    }

  }  // namespace

  uint64_t Buckets::cardinality() const {
    uint64_t total = 0;
    for (const Bucket & bucket : this->list) {
      total += roaring_bitmap_get_cardinality(bucket.bits.get());
    }
    return total;
  }

  size_t Buckets::lowerBound(uint32_t high) const {
    size_t lo = 0, hi = this->list.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (this->list[mid].high < high) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  const roaring_bitmap_t * Buckets::find(uint32_t high) const {
    const size_t at = this->lowerBound(high);
    return at < this->list.size() && this->list[at].high == high ? this->list[at].bits.get() : nullptr;
  }

  roaring_bitmap_t * Buckets::findOrInsert(uint32_t high) {
    // Appending in ascending order is the common case of a growing set: no search needed.
    size_t at = this->list.size();
    if (at == 0 || this->list.back().high < high) {
    } else {
      at = this->lowerBound(high);
      if (this->list[at].high == high) {
        return this->list[at].bits.get();
      }
    }
    BitmapPtr bits = newBitmap();
    if (!bits) {
      return nullptr;
    }
    roaring_bitmap_t * raw = bits.get();
    this->list.insert(this->list.begin() + static_cast<std::ptrdiff_t>(at), Bucket{high, std::move(bits)});
    return raw;
  }

  void Buckets::dropIfEmpty(size_t index) {
    if (index < this->list.size() && roaring_bitmap_is_empty(this->list[index].bits.get())) {
      this->list.erase(this->list.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

  bool Buckets::contains(uint64_t value) const {
    const roaring_bitmap_t * bits = this->find(highOf(value));
    return bits != nullptr && roaring_bitmap_contains(bits, lowOf(value));
  }

  bool Buckets::add(uint64_t value, bool & added) {
    roaring_bitmap_t * bits = this->findOrInsert(highOf(value));
    if (bits == nullptr) {
      added = false;
      return false;
    }
    added = roaring_bitmap_add_checked(bits, lowOf(value));
    return true;
  }

  bool Buckets::remove(uint64_t value) {
    const size_t at = this->lowerBound(highOf(value));
    if (at == this->list.size() || this->list[at].high != highOf(value)) {
      return false;
    }
    const bool removed = roaring_bitmap_remove_checked(this->list[at].bits.get(), lowOf(value));
    this->dropIfEmpty(at);
    return removed;
  }

  bool Buckets::addMany(const uint64_t * values, size_t count) {
    uint32_t lows[lowRunCapacity];
    std::vector<uint64_t> homeless;  // values whose bucket does not exist yet
    size_t i = 0;
    while (i < count) {
      const uint32_t high = highOf(values[i]);
      const size_t at = this->lowerBound(high);
      const bool present = at < this->list.size() && this->list[at].high == high;
      size_t n = 0;
      while (i < count && n < lowRunCapacity && highOf(values[i]) == high) {
        lows[n++] = lowOf(values[i++]);
      }
      if (present) {
        roaring_bitmap_add_many(this->list[at].bits.get(), n, lows);
      } else {
        for (size_t k = 0; k < n; ++k) {
          homeless.push_back(join(high, lows[k]));
        }
      }
    }
    if (homeless.empty()) {
      return true;
    }
    std::sort(homeless.begin(), homeless.end());
    std::vector<Bucket> added;
    for (size_t k = 0; k < homeless.size();) {
      const uint32_t high = highOf(homeless[k]);
      BitmapPtr bits = newBitmap();
      if (!bits) {
        return false;
      }
      size_t n = 0;
      while (k < homeless.size() && highOf(homeless[k]) == high) {
        lows[n++] = lowOf(homeless[k++]);
        if (n == lowRunCapacity) {
          roaring_bitmap_add_many(bits.get(), n, lows);
          n = 0;
        }
      }
      roaring_bitmap_add_many(bits.get(), n, lows);
      added.push_back(Bucket{high, std::move(bits)});
    }
    return mergeNewBuckets(this->list, added);
  }

  void Buckets::removeMany(const uint64_t * values, size_t count) {
    bool emptied = false;
    for (size_t i = 0; i < count;) {
      const uint32_t high = highOf(values[i]);
      const size_t at = this->lowerBound(high);
      roaring_bitmap_t * bits = at < this->list.size() && this->list[at].high == high ? this->list[at].bits.get() : nullptr;
      for (; i < count && highOf(values[i]) == high; ++i) {
        if (bits != nullptr) {
          roaring_bitmap_remove(bits, lowOf(values[i]));
        }
      }
      emptied = emptied || (bits != nullptr && roaring_bitmap_is_empty(bits));
    }
    if (emptied) {
      this->list.erase(std::remove_if(this->list.begin(), this->list.end(),
                         [](const Bucket & b) { return roaring_bitmap_is_empty(b.bits.get()); }),
        this->list.end());
    }
  }

  bool Buckets::copyFrom(const Buckets & other) {
    std::vector<Bucket> copy;
    copy.reserve(other.list.size());
    for (const Bucket & bucket : other.list) {
      BitmapPtr bits(roaring_bitmap_copy(bucket.bits.get()));
      if (!bits) {
        this->list.clear();
        return false;
      }
      copy.push_back(Bucket{bucket.high, std::move(bits)});
    }
    this->list = std::move(copy);
    return true;
  }

  uint64_t Buckets::minimum() const { return join(this->list.front().high, roaring_bitmap_minimum(this->list.front().bits.get())); }

  uint64_t Buckets::maximum() const { return join(this->list.back().high, roaring_bitmap_maximum(this->list.back().bits.get())); }

  bool Buckets::countBefore(std::vector<uint64_t> & before) const {
    before.clear();
    before.reserve(this->list.size() + 1);
    uint64_t total = 0;
    before.push_back(0);
    for (const Bucket & bucket : this->list) {
      total += roaring_bitmap_get_cardinality(bucket.bits.get());
      before.push_back(total);
    }
    return true;
  }

  uint64_t Buckets::rank(uint64_t value, const std::vector<uint64_t> & before) const {
    const size_t at = this->lowerBound(highOf(value));
    uint64_t total = before[at];
    if (at < this->list.size() && this->list[at].high == highOf(value)) {
      total += roaring_bitmap_rank(this->list[at].bits.get(), lowOf(value));
    }
    return total;
  }

  bool Buckets::select(uint64_t rank, uint64_t & value, const std::vector<uint64_t> & before) const {
    if (rank >= before.back()) {
      return false;
    }
    // The last bucket whose count-before is <= rank holds it.
    const size_t at = static_cast<size_t>(std::upper_bound(before.begin(), before.end(), rank) - before.begin()) - 1;
    uint32_t low = 0;
    if (!roaring_bitmap_select(this->list[at].bits.get(), static_cast<uint32_t>(rank - before[at]), &low)) {
      return false;
    }
    value = join(this->list[at].high, low);
    return true;
  }

  bool Buckets::next(uint64_t value, uint64_t & found) const {
    size_t at = this->lowerBound(highOf(value));
    if (at < this->list.size() && this->list[at].high == highOf(value)) {
      const roaring_bitmap_t * bits = this->list[at].bits.get();
      // The values below low are counted, and the one of that rank is the first at or above low.
      const uint64_t below = lowOf(value) == 0 ? 0 : roaring_bitmap_rank(bits, lowOf(value) - 1);
      uint32_t low = 0;
      if (below < roaring_bitmap_get_cardinality(bits) && roaring_bitmap_select(bits, static_cast<uint32_t>(below), &low)) {
        found = join(this->list[at].high, low);
        return true;
      }
      ++at;
    }
    if (at == this->list.size()) {
      return false;
    }
    found = join(this->list[at].high, roaring_bitmap_minimum(this->list[at].bits.get()));
    return true;
  }

  bool Buckets::previous(uint64_t value, uint64_t & found) const {
    size_t at = this->lowerBound(highOf(value));
    if (at < this->list.size() && this->list[at].high == highOf(value)) {
      const roaring_bitmap_t * bits = this->list[at].bits.get();
      const uint64_t upTo = roaring_bitmap_rank(bits, lowOf(value));
      uint32_t low = 0;
      if (upTo > 0 && roaring_bitmap_select(bits, static_cast<uint32_t>(upTo - 1), &low)) {
        found = join(this->list[at].high, low);
        return true;
      }
    }
    if (at == 0) {
      return false;
    }
    found = join(this->list[at - 1].high, roaring_bitmap_maximum(this->list[at - 1].bits.get()));
    return true;
  }

  size_t Buckets::read(size_t & bucket, uint64_t & offset, uint64_t * out, size_t capacity) const {
    size_t written = 0;
    while (written < capacity && bucket < this->list.size()) {
      const Bucket & b = this->list[bucket];
      const uint64_t count = roaring_bitmap_get_cardinality(b.bits.get());
      const uint64_t left = count - offset;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, capacity - written));
      // The 32-bit values go into the upper half of the span they widen into; widening front to back then never
      // overwrites a value not read yet (value i is read from bytes 4n + 4i before bytes 8i to 8i + 8 are written).
      unsigned char * span = reinterpret_cast<unsigned char *>(out + written);
      uint32_t * lows = reinterpret_cast<uint32_t *>(span + 4 * n);
      if (offset == 0 && n == count) {
        roaring_bitmap_to_uint32_array(b.bits.get(), lows);
      } else {
        roaring_bitmap_range_uint32_array(b.bits.get(), static_cast<size_t>(offset), n, lows);
      }
      const uint64_t high = static_cast<uint64_t>(b.high) << 32;
      for (size_t k = 0; k < n; ++k) {
        uint32_t low;
        std::memcpy(&low, span + 4 * n + 4 * k, 4);
        const uint64_t value = high | low;
        std::memcpy(span + 8 * k, &value, 8);
      }
      written += n;
      offset += n;
      if (offset == count) {
        ++bucket;
        offset = 0;
      }
    }
    return written;
  }

  int64_t Buckets::storageBytes(uint64_t * containers) const {
    uint64_t containerTotal = 0;
    int64_t total = static_cast<int64_t>(this->list.capacity() * sizeof(Bucket));
    for (const Bucket & bucket : this->list) {
      roaring_statistics_t stats;
      roaring_bitmap_statistics(bucket.bits.get(), &stats);
      // The structure, one slot (pointer, key, typecode) and one container header per container, and the
      // containers' value storage.
      total += static_cast<int64_t>(sizeof(roaring_bitmap_t)) +
               static_cast<int64_t>(stats.n_containers) * static_cast<int64_t>(sizeof(void *) * 3 + 3) +
               static_cast<int64_t>(stats.n_bytes_array_containers) + static_cast<int64_t>(stats.n_bytes_run_containers) +
               static_cast<int64_t>(stats.n_bytes_bitset_containers);
      containerTotal += stats.n_containers;
    }
    if (containers != nullptr) {
      *containers = containerTotal;
    }
    return total;
  }

  bool Buckets::runOptimize() {
    bool changed = false;
    for (Bucket & bucket : this->list) {
      changed = roaring_bitmap_run_optimize(bucket.bits.get()) || changed;
    }
    return changed;
  }

  size_t Buckets::shrinkToFit() {
    size_t saved = (this->list.capacity() - this->list.size()) * sizeof(Bucket);
    this->list.shrink_to_fit();
    for (Bucket & bucket : this->list) {
      saved += roaring_bitmap_shrink_to_fit(bucket.bits.get());
    }
    return saved;
  }

}  // namespace bitmap64
