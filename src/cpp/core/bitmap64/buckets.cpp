/*
 * Point, bulk and ordered access to a set of 64-bit values, split into a high half that picks a
 * bucket and a low half handled inside it. Lookups go through a binary search over the list, which
 * works only while the highs stay strictly ascending and unique, so insertions go in at the
 * searched position or through a merge. Removals drop buckets they emptied, because minimum,
 * maximum, next and previous read a neighbouring bucket without checking that it has values. Rank
 * and select also need the prefix counts from countBefore, which must be rebuilt after the content
 * changes.
 */
#include "buckets.h"

#include <algorithm>
#include <cstring>

namespace bitmap64 {

  namespace {

    /** Values of a bulk add whose bucket was missing, collected and sorted before new buckets are made. */
    constexpr size_t lowRunCapacity = 1024;

    // Merges two lists sorted by high in linear time, moving the buckets over. No high may occur
    // in both: addMany passes in only highs it did not find in the list. With highs 1 and 5 in
    // list and 3 in added, the result is 1, 3, 5.
    bool mergeNewBuckets(std::vector<Bucket> & list, std::vector<Bucket> & added) {
      if (added.empty()) {
        return true;
      }
      if (list.empty()) {
        list = std::move(added);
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
      total += bucket.cardinality();
    }
    return total;
  }

  // Before lo the highs are below the wanted one, and from hi on they are at or above it. With
  // highs 2, 5, 9 and a search for 6, mid 1 moves lo to 2, mid 2 moves hi to 2, and 2 is returned,
  // the place where 6 would be inserted.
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

  const Bucket * Buckets::find(uint32_t high) const {
    const size_t at = this->lowerBound(high);
    return at < this->list.size() && this->list[at].high == high ? &this->list[at] : nullptr;
  }

  // The reference points into the vector, so a later insertion or erasure can invalidate it. A
  // caller that stores nothing in a new bucket has to drop it again, as add does.
  Bucket & Buckets::findOrInsert(uint32_t high) {
    // Appending in ascending order is the common case of a growing set: no search needed.
    size_t at = this->list.size();
    if (at == 0 || this->list.back().high < high) {
    } else {
      at = this->lowerBound(high);
      // No bounds check is needed: the last high is at least the wanted one here, so the search
      // ends inside the list.
      if (this->list[at].high == high) {
        return this->list[at];
      }
    }
    return *this->list.insert(this->list.begin() + static_cast<std::ptrdiff_t>(at), Bucket(high, nullptr, 0));
  }

  void Buckets::dropIfEmpty(size_t index) {
    if (index < this->list.size() && this->list[index].empty()) {
      this->list.erase(this->list.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

  bool Buckets::contains(uint64_t value) const {
    const Bucket * bucket = this->find(highOf(value));
    return bucket != nullptr && bucket->contains(lowOf(value));
  }

  bool Buckets::add(uint64_t value, bool & added) {
    Bucket & bucket = this->findOrInsert(highOf(value));
    const bool ok = bucket.add(lowOf(value), added);
    // A failed add may leave behind the empty bucket just made for it, which must not stay in the
    // list.
    if (!ok && bucket.empty()) {
      this->dropIfEmpty(static_cast<size_t>(&bucket - this->list.data()));
    }
    return ok;
  }

  bool Buckets::remove(uint64_t value) {
    const size_t at = this->lowerBound(highOf(value));
    if (at == this->list.size() || this->list[at].high != highOf(value)) {
      return false;
    }
    const bool removed = this->list[at].remove(lowOf(value));
    this->dropIfEmpty(at);
    return removed;
  }

  // The list keeps its shape during the first pass, since values without a bucket are only
  // collected. A run longer than the buffer is split: 2500 values of one high go in as 1024, 1024
  // and 452, with a new search for each part.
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
        if (!this->list[at].addMany(lows, n)) {
          return false;
        }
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
    // Sized to the new buckets exactly: on values spread over 2^64 that is about one per value, and the list keeps
    // this allocation when it was empty.
    size_t newBuckets = 0;
    for (size_t k = 0; k < homeless.size(); ++k) {
      // Sorting puts equal highs side by side, so a bucket is counted at each change of high:
      // highs 1, 1, 3 give 2.
      newBuckets += k == 0 || highOf(homeless[k]) != highOf(homeless[k - 1]) ? 1 : 0;
    }
    std::vector<Bucket> added;
    added.reserve(newBuckets);
    for (size_t k = 0; k < homeless.size();) {
      const uint32_t high = highOf(homeless[k]);
      Bucket bucket(high, nullptr, 0);
      size_t n = 0;
      bool ok = true;
      while (k < homeless.size() && highOf(homeless[k]) == high) {
        lows[n++] = lowOf(homeless[k++]);
        if (n == lowRunCapacity) {
          ok = bucket.addMany(lows, n) && ok;
          n = 0;
        }
      }
      // Stores the rest of the run; n is 0 here when the run length is a multiple of the buffer
      // size.
      ok = bucket.addMany(lows, n) && ok;
      if (!bucket.empty()) {
        added.push_back(std::move(bucket));
      }
      if (!ok) {
        // Buckets finished before the failure, and whatever the failing one did store, are kept.
        mergeNewBuckets(this->list, added);
        return false;
      }
    }
    return mergeNewBuckets(this->list, added);
  }

  // Emptied buckets stay in place until the end, so one pass erases them together instead of
  // shifting the list for each. Values of the same high in a row share one search.
  void Buckets::removeMany(const uint64_t * values, size_t count) {
    bool emptied = false;
    for (size_t i = 0; i < count;) {
      const uint32_t high = highOf(values[i]);
      const size_t at = this->lowerBound(high);
      Bucket * bucket = at < this->list.size() && this->list[at].high == high ? &this->list[at] : nullptr;
      for (; i < count && highOf(values[i]) == high; ++i) {
        if (bucket != nullptr) {
          bucket->remove(lowOf(values[i]));
        }
      }
      emptied = emptied || (bucket != nullptr && bucket->empty());
    }
    if (emptied) {
      this->list.erase(
        std::remove_if(this->list.begin(), this->list.end(), [](const Bucket & b) { return b.empty(); }),
        this->list.end());
    }
  }

  // Builds the copy aside, so the old content is replaced only once the whole copy exists.
  bool Buckets::copyFrom(const Buckets & other) {
    std::vector<Bucket> copy;
    copy.reserve(other.list.size());
    for (const Bucket & bucket : other.list) {
      copy.emplace_back();
      if (!bucket.copyTo(copy.back())) {
        this->list.clear();
        return false;
      }
    }
    this->list = std::move(copy);
    return true;
  }

  uint64_t Buckets::minimum() const { return join(this->list.front().high, this->list.front().minimum()); }

  uint64_t Buckets::maximum() const { return join(this->list.back().high, this->list.back().maximum()); }

  bool Buckets::countBefore(std::vector<uint64_t> & before) const {
    before.clear();
    before.reserve(this->list.size() + 1);
    uint64_t total = 0;
    before.push_back(0);
    for (const Bucket & bucket : this->list) {
      total += bucket.cardinality();
      before.push_back(total);
    }
    return true;
  }

  uint64_t Buckets::rank(uint64_t value, const std::vector<uint64_t> & before) const {
    const size_t at = this->lowerBound(highOf(value));
    // When the high lies above the last bucket, at equals the list size and this entry is the
    // total.
    uint64_t total = before[at];
    if (at < this->list.size() && this->list[at].high == highOf(value)) {
      total += this->list[at].rank(lowOf(value));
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
    if (!this->list[at].select(static_cast<uint32_t>(rank - before[at]), low)) {
      return false;
    }
    value = join(this->list[at].high, low);
    return true;
  }

  bool Buckets::next(uint64_t value, uint64_t & found) const {
    size_t at = this->lowerBound(highOf(value));
    uint32_t low = 0;
    if (at < this->list.size() && this->list[at].high == highOf(value)) {
      if (this->list[at].next(lowOf(value), low)) {
        found = join(this->list[at].high, low);
        return true;
      }
      // This bucket has only smaller lows, so the answer is the minimum of the following one.
      ++at;
    }
    if (at == this->list.size()) {
      return false;
    }
    found = join(this->list[at].high, this->list[at].minimum());
    return true;
  }

  bool Buckets::previous(uint64_t value, uint64_t & found) const {
    size_t at = this->lowerBound(highOf(value));
    uint32_t low = 0;
    if (at < this->list.size() && this->list[at].high == highOf(value) && this->list[at].previous(lowOf(value), low)) {
      found = join(this->list[at].high, low);
      return true;
    }
    if (at == 0) {
      return false;
    }
    // Buckets before at have smaller highs, so the nearest one's maximum is the answer.
    found = join(this->list[at - 1].high, this->list[at - 1].maximum());
    return true;
  }

  size_t Buckets::read(size_t & bucket, uint64_t & offset, uint64_t * out, size_t capacity) const {
    size_t written = 0;
    while (written < capacity && bucket < this->list.size()) {
      const Bucket & b = this->list[bucket];
      const uint64_t count = b.cardinality();
      const uint64_t left = count - offset;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, capacity - written));
      // The 32-bit values go into the upper half of the span they widen into (see widenLows).
      unsigned char * span = reinterpret_cast<unsigned char *>(out + written);
      // For n = 3 the lows land in bytes 12 to 23 of a 24-byte span, and widening then fills it
      // from byte 0.
      b.read(offset, n, reinterpret_cast<uint32_t *>(span + 4 * n));
      widenLows(span, 4 * n, n, b.high);
      written += n;
      offset += n;
      // Moving on at the end of a bucket leaves a position from which the next call can resume.
      if (offset == count) {
        ++bucket;
        offset = 0;
      }
    }
    return written;
  }

  int64_t Buckets::storageBytes(uint64_t * containers) const {
    uint64_t containerTotal = 0;
    // Counts capacity rather than size, since spare slots take memory too.
    int64_t total = static_cast<int64_t>(this->list.capacity() * sizeof(Bucket));
    for (const Bucket & bucket : this->list) {
      total += bucket.storageBytes(containerTotal);
    }
    if (containers != nullptr) {
      *containers = containerTotal;
    }
    return total;
  }

  bool Buckets::runOptimize() {
    bool changed = false;
    for (Bucket & bucket : this->list) {
      // The call stands first so that it runs even when changed is already true.
      changed = bucket.runOptimize() || changed;
    }
    return changed;
  }

  size_t Buckets::shrinkToFit() {
    // The spare room has to be measured before shrinking, which may remove it.
    size_t saved = (this->list.capacity() - this->list.size()) * sizeof(Bucket);
    this->list.shrink_to_fit();
    for (Bucket & bucket : this->list) {
      saved += bucket.shrinkToFit();
    }
    return saved;
  }

}  // namespace bitmap64
