/*
 * Implements a bucket that is either a short sorted inline array or an owned library bitmap, with
 * a null bits pointer as the only mark of the small form. Queries branch on that mark and answer
 * from whichever form is present. Growth goes through makeFull, which builds the bitmap and sets
 * the inline count to 0; removals and run optimization end in settle, which returns to the inline
 * form when the serialized images agree. That comparison ties settle to portableSize and
 * writePortable, so the three must change together.
 */
#include "bucket.h"

#include <algorithm>
#include <cstring>

#include "../portable_format.h"

namespace bitmap64 {

  namespace {

    using bitmap32::portable::storeLE16;
    using bitmap32::portable::storeLE32;

    /** Library containers (of 2^16 values each) the sorted lows[0, count) fall into. */
    inline uint32_t containersOf(const uint32_t * lows, uint32_t count) {
      // Counts changes of the upper 16 bits, which works only because the input is sorted: {1, 2}
      // gives 1, {1, 65537} gives 2, and no values give 0. The k == 0 test also keeps lows[k - 1]
      // from being read before the array.
      uint32_t containers = 0;
      for (uint32_t k = 0; k < count; ++k) {
        containers += k == 0 || (lows[k] >> 16) != (lows[k - 1] >> 16) ? 1 : 0;
      }
      return containers;
    }


  }  // namespace

  // The count is not checked against smallCapacity here, so callers must keep to it. A null
  // pointer with a count of 0 copies nothing and gives an empty bucket.
  Bucket::Bucket(uint32_t high, const uint32_t * lows, uint32_t count) : high(high), count(count) {
    std::copy(lows, lows + count, this->lows);
  }

  uint64_t Bucket::cardinality() const {
    return this->isSmall() ? this->count : roaring_bitmap_get_cardinality(this->bits.get());
  }

  bool Bucket::empty() const { return this->isSmall() ? this->count == 0 : roaring_bitmap_is_empty(this->bits.get()); }

  bool Bucket::contains(uint32_t low) const {
    if (!this->isSmall()) {
      return roaring_bitmap_contains(this->bits.get(), low);
    }
    for (uint32_t k = 0; k < this->count; ++k) {
      if (this->lows[k] == low) {
        return true;
      }
    }
    return false;
  }

  uint32_t Bucket::minimum() const { return this->isSmall() ? this->lows[0] : roaring_bitmap_minimum(this->bits.get()); }

  // Needs a non-empty bucket: with a count of 0, count - 1 would wrap and index far outside the
  // inline values.
  uint32_t Bucket::maximum() const {
    return this->isSmall() ? this->lows[this->count - 1] : roaring_bitmap_maximum(this->bits.get());
  }

  uint64_t Bucket::rank(uint32_t low) const {
    if (!this->isSmall()) {
      return roaring_bitmap_rank(this->bits.get(), low);
    }
    uint64_t n = 0;
    // Stops at the first larger value, relying on sorted order. For {4, 9}, rank(3) is 0, rank(8)
    // is 1 and rank(9) is 2.
    while (n < this->count && this->lows[n] <= low) {
      ++n;
    }
    return n;
  }

  bool Bucket::select(uint32_t rank, uint32_t & low) const {
    if (!this->isSmall()) {
      // The engine's select: the library's keeps its running rank in 32 bits and misses the last ranks of a full
      // 32-bit bucket.
      return bitmap32::engine::select(*this->bits, rank, low);
    }
    if (rank >= this->count) {
      return false;
    }
    low = this->lows[rank];
    return true;
  }

  bool Bucket::next(uint32_t low, uint32_t & found) const {
    if (this->isSmall()) {
      for (uint32_t k = 0; k < this->count; ++k) {
        if (this->lows[k] >= low) {
          found = this->lows[k];
          return true;
        }
      }
      return false;
    }
    // The values below low are counted, and the one of that rank is the first at or above low.
    const roaring_bitmap_t * b = this->bits.get();
    // Zero is handled apart because low - 1 would wrap to the largest value and count the whole
    // bitmap. For {4, 9} and low 5, rank(4) is 1, and the value of rank 1 is 9.
    const uint64_t below = low == 0 ? 0 : roaring_bitmap_rank(b, low - 1);
    return below < roaring_bitmap_get_cardinality(b) && bitmap32::engine::select(*b, below, found);
  }

  bool Bucket::previous(uint32_t low, uint32_t & found) const {
    const uint64_t upTo = this->rank(low);
    // The zero test must come first, or upTo - 1 would wrap. For {4, 9} and low 8, upTo is 1 and
    // rank 0 selects 4. A full 32-bit bucket gives at most 2^32 - 1 here, which still fits the
    // cast.
    return upTo > 0 && this->select(static_cast<uint32_t>(upTo - 1), found);
  }

  void Bucket::read(uint64_t offset, size_t n, uint32_t * out) const {
    if (this->isSmall()) {
      std::copy(this->lows + offset, this->lows + offset + n, out);
    } else if (offset == 0 && n == roaring_bitmap_get_cardinality(this->bits.get())) {
      roaring_bitmap_to_uint32_array(this->bits.get(), out);
    } else {
      roaring_bitmap_range_uint32_array(this->bits.get(), static_cast<size_t>(offset), n, out);
    }
  }

  void Bucket::insertSmall(uint32_t low) {
    uint32_t at = this->count;
    // Shifts larger values one place right, from the end so that none is overwritten: adding 4 to
    // {7} moves 7 to index 1 and writes 4 at index 0. Callers rule out duplicates and a full array
    // beforehand.
    while (at > 0 && this->lows[at - 1] > low) {
      this->lows[at] = this->lows[at - 1];
      --at;
    }
    this->lows[at] = low;
    ++this->count;
  }

  bool Bucket::add(uint32_t low, bool & added) {
    added = false;
    if (this->isSmall()) {
      // Duplicates are looked for before capacity, so adding a value already held never converts a
      // bucket of two to a bitmap.
      if (this->contains(low)) {
        return true;
      }
      if (this->count < smallCapacity) {
        this->insertSmall(low);
        added = true;
        return true;
      }
      if (this->makeFull() == nullptr) {
        return false;
      }
    }
    added = roaring_bitmap_add_checked(this->bits.get(), low);
    return true;
  }

  bool Bucket::addMany(const uint32_t * values, size_t n) {
    size_t k = 0;
    for (; k < n && this->isSmall(); ++k) {
      if (this->contains(values[k])) {
        continue;
      }
      if (this->count == smallCapacity) {
        if (this->makeFull() == nullptr) {
          return false;
        }
        // Leaves without advancing k: the value that did not fit is still to be added, and the
        // bulk call below starts with it. With an empty bucket and {5, 1, 5, 8, 9}, k stops at 3
        // and the call adds 8 and 9.
        break;
      }
      this->insertSmall(values[k]);
    }
    if (k < n) {
      roaring_bitmap_add_many(this->bits.get(), n - k, values + k);
    }
    return true;
  }

  bool Bucket::remove(uint32_t low) {
    if (!this->isSmall()) {
      const bool removed = roaring_bitmap_remove_checked(this->bits.get(), low);
      this->settle();
      return removed;
    }
    for (uint32_t k = 0; k < this->count; ++k) {
      if (this->lows[k] == low) {
        // Closes the gap by copying to the left; std::copy allows this overlap because the
        // destination starts before the source.
        std::copy(this->lows + k + 1, this->lows + this->count, this->lows + k);
        --this->count;
        return true;
      }
    }
    return false;
  }

  void Bucket::removeRange(uint32_t first, uint32_t last) {
    if (!this->isSmall()) {
      roaring_bitmap_remove_range_closed(this->bits.get(), first, last);
      // The end is exclusive and widened before adding 1, so a last of 2^32 - 1 gives 2^32 instead
      // of wrapping to 0.
      bitmap32::engine::keepKindRule(*this->bits, first, uint64_t{last} + 1);
      this->settle();
      return;
    }
    // Compacts in place: kept never passes k, so no value is overwritten before it has been read,
    // and the order is preserved.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < this->count; ++k) {
      if (this->lows[k] < first || this->lows[k] > last) {
        this->lows[kept++] = this->lows[k];
      }
    }
    this->count = kept;
  }

  roaring_bitmap_t * Bucket::makeFull() {
    if (this->isSmall()) {
      // Built before any member changes, and while count is still set, since toBitmap reads the
      // inline values.
      BitmapPtr made = this->toBitmap();
      if (!made) {
        return nullptr;  // still small, unchanged
      }
      this->bits = std::move(made);
      this->count = 0;
    }
    return this->bits.get();
  }

  void Bucket::settle() {
    // Asks whether a value of rank 2 exists, that is, a third one. Past this test at most two
    // values remain, so the fixed array below cannot overflow.
    if (this->isSmall() || holdsMoreThan(this->bits.get(), smallCapacity)) {
      return;
    }
    uint32_t values[smallCapacity];
    const uint32_t n = static_cast<uint32_t>(roaring_bitmap_get_cardinality(this->bits.get()));
    roaring_bitmap_to_uint32_array(this->bits.get(), values);
    Bucket small(this->high, values, n);
    // The same image means array containers of the same values: the small form stands for this bitmap exactly.
    const size_t size = small.portableSize();
    // Besides being a quick rejection, the size test bounds the serialize call below: an image of
    // equal size is at most 28 bytes and fits the buffer.
    if (roaring_bitmap_portable_size_in_bytes(this->bits.get()) != size) {
      return;
    }
    unsigned char mine[smallImageCapacity];
    unsigned char library[smallImageCapacity];
    small.writePortable(mine);
    roaring_bitmap_portable_serialize(this->bits.get(), reinterpret_cast<char *>(library));
    if (std::memcmp(mine, library, size) == 0) {
      *this = std::move(small);
    }
  }

  BitmapPtr Bucket::toBitmap() const {
    if (!this->isSmall()) {
      return BitmapPtr(roaring_bitmap_copy(this->bits.get()));
    }
    return BitmapPtr(this->count == 0 ? roaring_bitmap_create() : roaring_bitmap_of_ptr(this->count, this->lows));
  }

  bool Bucket::copyTo(Bucket & out) const {
    if (this->isSmall()) {
      out = Bucket(this->high, this->lows, this->count);
      return true;
    }
    // Copied before out is touched, so a failed allocation leaves out as it was.
    BitmapPtr copy(roaring_bitmap_copy(this->bits.get()));
    if (!copy) {
      return false;
    }
    out = Bucket(this->high, std::move(copy));
    return true;
  }

  size_t Bucket::portableSize() const {
    if (!this->isSmall()) {
      return roaring_bitmap_portable_size_in_bytes(this->bits.get());
    }
    // The cookie and the container count, a key and cardinality pair and an offset per container, 2 bytes a value.
    return 8 + 8 * static_cast<size_t>(containersOf(this->lows, this->count)) + 2 * static_cast<size_t>(this->count);
  }

  size_t Bucket::writePortable(unsigned char * out) const {
    if (!this->isSmall()) {
      return roaring_bitmap_portable_serialize(this->bits.get(), reinterpret_cast<char *>(out));
    }
    // The library's layout for a bitmap without run containers: the no-run cookie, the container count, each
    // container's key and cardinality - 1, each container's offset from the image's start, then the values as
    // 16-bit low halves.
    const uint32_t containers = containersOf(this->lows, this->count);
    storeLE32(out, bitmap32::portable::cookieWithoutRuns);
    storeLE32(out + 4, containers);
    unsigned char * header = out + 8;
    // The sections follow one another, sized by the container count. For {5, 65541} there are two
    // containers: keys at 8, offsets at 16, values at 24. The stored offsets are 24 and 26, and
    // the image is 28 bytes long.
    unsigned char * offsets = header + 4 * containers;
    unsigned char * data = offsets + 4 * containers;
    uint32_t start = static_cast<uint32_t>(data - out);
    for (uint32_t k = 0; k < this->count;) {
      const uint32_t key = this->lows[k] >> 16;
      uint32_t n = 0;
      // Takes the run of values sharing one key, again relying on sorted order. At least one value
      // always matches, so n - 1 cannot wrap and k always advances.
      while (k + n < this->count && (this->lows[k + n] >> 16) == key) {
        storeLE16(data + 2 * (k + n), this->lows[k + n]);
        ++n;
      }
      storeLE16(header, key);
      storeLE16(header + 2, n - 1);
      storeLE32(offsets, start);
      header += 4;
      offsets += 4;
      start += 2 * n;
      k += n;
    }
    return this->portableSize();
  }

  int64_t Bucket::storageBytes(uint64_t & containers) const {
    if (this->isSmall()) {
      return 0;
    }
    // The library-allocated structure, and its container array and containers at their real capacities (a walk
    // over the containers, not over the values).
    containers += bitmap32::engine::containerCount(*this->bits);
    return static_cast<int64_t>(sizeof(roaring_bitmap_t)) + bitmap32::engine::storageBytes(*this->bits);
  }

  bool Bucket::runOptimize() {
    if (this->isSmall()) {
      return false;
    }
    const bool changed = roaring_bitmap_run_optimize(this->bits.get());
    // Optimizing can change container kinds, so the image is compared again. The returned flag is
    // the library's own answer and does not tell whether the bucket became small.
    this->settle();
    return changed;
  }

  size_t Bucket::shrinkToFit() { return this->isSmall() ? 0 : roaring_bitmap_shrink_to_fit(this->bits.get()); }

}  // namespace bitmap64
