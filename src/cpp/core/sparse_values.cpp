/*
 * Keeps a sorted set of 32-bit values in one block: an offset table by group, then each value's
 * low bytes, the group standing for the high bits left out. Lookups take a group's bounds from the
 * table and search only that slice, while a rank is turned back into a value by searching the
 * table itself. Whole arrays are packed into fresh storage that replaces the old only on success;
 * small sets are also edited in place, which keeps table, counts and low bytes in step. A false
 * answer from building or editing means the set does not qualify, is too large or found no memory,
 * and the caller turns to containers.
 */
#include "sparse_values.h"

#include <algorithm>
#include <cstring>

#include "engine/bulk_values.h"
#include "engine/extract.h"

namespace bitmap32 {

  namespace {

    using sparse::highOf;
    using sparse::loadLow;
    using sparse::lowOf;

    // The upper 16 bits, which number a Roaring container: 0x0003ffff has key 3. The limits on
    // density are counted by these keys, not by the groups of the offset table.
    inline uint32_t keyOf(uint32_t value) { return value >> 16; }

    /** Drops repeats of an ascending array in place; answers the new count. */
    size_t dropRepeats(uint32_t * values, size_t count) {
      // The first value always stays, so values[written - 1] below is readable from the first pass
      // on.
      size_t written = count == 0 ? 0 : 1;
      for (size_t i = 1; i < count; ++i) {
        const uint32_t value = values[i];
        // Written before it is known to be new; a repeat is overwritten by the next value. {3, 3,
        // 5} keeps 3, writes the second 3 at index 1 without counting it, then puts 5 there and
        // answers 2.
        values[written] = value;
        written += value != values[written - 1] ? 1 : 0;
      }
      return written;
    }

    /** The first index in [lo, hi) whose low bytes are target or more (hi when none), by a search without branches. */
    template <int width>
    uint32_t lowerBound(const unsigned char * lows, uint32_t lo, uint32_t hi, uint32_t target) {
      // An empty group has nothing to load: the last line reads lows at base, which may lie past
      // the values.
      if (lo == hi) {
        return lo;
      }
      uint32_t base = lo;
      uint32_t length = hi - lo;
      while (length > 1) {
        const uint32_t half = length / 2;
        // The answer stays within base to base + length. For lows {2, 5, 9, 12} and target 9, base
        // stays 0 as 9 is not below 9, then moves to 1 as 5 is; the last comparison adds one,
        // giving 2.
        base = loadLow<width>(lows, base + half) < target ? base + half : base;
        length -= half;
      }
      return base + (loadLow<width>(lows, base) < target ? 1 : 0);
    }

    // Picks the width once, outside the search, so the loop carries no test of it. A width other
    // than 2 or 3 is taken as 4.
    uint32_t lowerBound(int width, const unsigned char * lows, uint32_t lo, uint32_t hi, uint32_t target) {
      return width == 2 ? lowerBound<2>(lows, lo, hi, target)
             : width == 3 ? lowerBound<3>(lows, lo, hi, target)
                          : lowerBound<4>(lows, lo, hi, target);
    }

    // A group up to this size is scanned whole, with no branch per value; a larger one (a crowded key) is searched.
    constexpr uint32_t scannedGroup = 32;

    // Both ways need the bounds of one group, since equal low bytes in another group belong to a
    // different value.
    template <int width>
    bool groupHolds(const unsigned char * lows, uint32_t first, uint32_t end, uint32_t target) {
      if (end - first <= scannedGroup) {
        bool found = false;
        for (uint32_t i = first; i < end; ++i) {
          found |= loadLow<width>(lows, i) == target;
        }
        return found;
      }
      const uint32_t at = lowerBound<width>(lows, first, end, target);
      // The bound is tested first: at may equal end, where the next group's low bytes, or none,
      // are stored.
      return at != end && loadLow<width>(lows, at) == target;
    }

  }  // namespace

  bool SparseValues::contains(uint32_t value) const {
    // An empty set has no block, so the table must not be read.
    if (this->count == 0) {
      return false;
    }
    const uint32_t group = sparse::groupOf(this->layout, value);
    const uint32_t first = this->table()[group];
    // Readable for the last group too, because the table has one entry more than there are groups,
    // holding the count.
    const uint32_t end = this->table()[group + 1];
    const uint32_t target = lowOf(this->layout, value);
    switch (this->layout.width) {
      case 2:
        return groupHolds<2>(this->lows(), first, end, target);
      case 3:
        return groupHolds<3>(this->lows(), first, end, target);
      default: {
        const uint32_t at = lowerBound<4>(this->lows(), first, end, target);
        return at != end && loadLow<4>(this->lows(), at) == target;
      }
    }
  }

  // Needs rank below count. Empty groups share their offset with the next one, and taking the last
  // entry not above rank skips them: with offsets {0, 2, 2, 5}, rank 2 gives group 2, not the
  // empty group 1.
  uint32_t SparseValues::groupOfRank(uint32_t rank) const {
    const uint32_t * t = this->table();
    return static_cast<uint32_t>(std::upper_bound(t, t + sparse::groupsOf(this->layout) + 1, rank) - t) - 1;
  }

  uint32_t SparseValues::valueAt(uint32_t rank) const {
    return highOf(this->layout, this->groupOfRank(rank)) | loadLow(this->layout.width, this->lows(), rank);
  }

  // For an absent value the answer is the rank it would take, right for the whole array since
  // lower groups hold only lower values. The set must not be empty; insert and erase check that
  // before calling.
  uint32_t SparseValues::rankOf(uint32_t value, bool & found) const {
    const uint32_t group = sparse::groupOf(this->layout, value);
    const uint32_t end = this->table()[group + 1];
    const uint32_t target = lowOf(this->layout, value);
    const uint32_t at = lowerBound(this->layout.width, this->lows(), this->table()[group], end, target);
    found = at != end && loadLow(this->layout.width, this->lows(), at) == target;
    return at;
  }

  namespace {

    /**
     * Packs ascending values into their low bytes and fills the offset table without a branch per value: each value
     * marks the end of its group (the last one written stands), and a running maximum then gives the empty groups
     * the place of the next one.
     */
    template <int width>
    bool pack(const uint32_t * sorted, size_t n, sparse::Packing packing, unsigned char * block, uint32_t & keys) {
      sparse::PackWriter<width> writer(block, packing);
      for (size_t i = 0; i < n; ++i) {
        writer.put(sorted[i], 1);
      }
      // The key count is handed out even when finish then refuses the values, so it means
      // something only after a true answer.
      keys = writer.keys;
      return writer.finish(SparseValues::largestContainer, SparseValues::valuesPerContainer);
    }

  }  // namespace

  // Everything is packed into new storage and checked there, so a false answer leaves the present
  // content as it was. The values must be ascending and distinct.
  bool SparseValues::encode(const uint32_t * sorted, size_t n) {
    if (n == 0 || n > mostValues) {
      return false;
    }
    const sparse::Packing packing = sparse::packingFor(n);
    const size_t size = sparse::blockBytes(packing, n);
    engine::ScratchBuffer<unsigned char> storage = engine::allocateScratch<unsigned char>(size);
    if (!storage) {
      return false;
    }
    uint32_t found = 0;
    bool qualifying;
    switch (packing.width) {
      case 2:
        qualifying = pack<2>(sorted, n, packing, storage.get(), found);
        break;
      case 3:
        qualifying = pack<3>(sorted, n, packing, storage.get(), found);
        break;
      default:
        qualifying = pack<4>(sorted, n, packing, storage.get(), found);
        break;
    }
    if (!qualifying) {
      return false;
    }
    // Room is exactly n, so the first insert of a new value afterwards has to grow the block.
    this->adoptPacked(storage, packing, static_cast<uint32_t>(n), found, static_cast<uint32_t>(n));
    return true;
  }

  // Takes over storage, which must have been sized by blockBytes for this packing and roomFor
  // values: allocated is worked out again from them, and copyOf copies that many bytes.
  void SparseValues::adoptPacked(
    engine::ScratchBuffer<unsigned char> & storage, sparse::Packing packing, uint32_t n, uint32_t keyCount, uint32_t roomFor) {
    this->release();
    this->block = std::move(storage);
    this->count = n;
    this->keys = keyCount;
    this->room = roomFor;
    this->allocated = static_cast<uint32_t>(sparse::blockBytes(packing, roomFor));
    this->layout = packing;
  }

  // Counts a key whenever it differs from the one before, so the values must be ascending, and
  // distinct for run to be a container's size. On false, keys holds only the count reached so far.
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
    // An average over the containers: a crowded one can be made up for by sparse ones, as long as
    // none passes largestContainer.
    return count <= valuesPerContainer * keys;
  }

  // The array is freed only on success. After a refusal the caller still owns it with its values
  // intact, which mergeInto relies on to build containers from the same array.
  bool SparseValues::adopt(engine::ScratchBuffer<uint32_t> & array, size_t count, size_t) {
    if (!this->encode(array.get(), count)) {
      return false;
    }
    array.reset();
    return true;
  }

  bool SparseValues::assignSorted(const uint32_t * sorted, size_t count) { return this->encode(sorted, count); }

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
    // Read through the copy, which is also what gets sorted and stripped of repeats; the caller's
    // input is never written.
    const uint32_t * values = array.get();
    // One pass marks the keys: input with more values than its keys allow goes to the containers unsorted.
    uint64_t seen[1024] = {};
    // Equal neighbours count as ascending, so repeats alone do not cause a sort.
    bool ascending = true;
    uint32_t previous = values[0];
    for (size_t i = 0; i < count; ++i) {
      const uint32_t value = values[i];
      // One bit for each of the 65536 keys: the key's upper ten bits choose the word, its lower
      // six the bit. Key 65 sets bit 1 of word 1.
      seen[value >> 22] |= uint64_t{1} << ((value >> 16) & 63);
      ascending = ascending && value >= previous;
      previous = value;
    }
    uint64_t keys = 0;
    for (const uint64_t word : seen) {
      keys += static_cast<uint64_t>(__builtin_popcountll(word));
    }
    // Repeats are still counted here, so input with many of them may be refused although its
    // distinct values would qualify.
    if (count > valuesPerContainer * keys) {
      return false;
    }
    if (!ascending && !sparse::sortValues(array.get(), count)) {
      return false;
    }
    // Repeats can go only now, as they are neighbours only once the values are sorted.
    return this->adopt(array, dropRepeats(array.get(), count), count);
  }

  // True with changed false means the value was there already. False means nothing was added: the
  // array is too large to edit, the set would become too dense, or memory ran out.
  bool SparseValues::insert(uint32_t value, bool & changed) {
    changed = false;
    if (this->count == 0) {
      changed = this->encode(&value, 1);
      return changed;
    }
    bool found;
    const uint32_t at = this->rankOf(value, found);
    // Comes before the size limit, so adding a value already held succeeds in an array of any
    // size.
    if (found) {
      return true;
    }
    if (this->count >= editableValues) {
      return false;
    }
    // Values of one key are neighbours, so looking at both sides of the gap is enough. This has to
    // happen before the shift, while ranks still match the table.
    const bool newKey = (at == 0 || keyOf(this->valueAt(at - 1)) != keyOf(value)) &&
                        (at == this->count || keyOf(this->valueAt(at)) != keyOf(value));
    const uint32_t keysAfter = this->keys + (newKey ? 1 : 0);
    if (this->count + 1 > valuesPerContainer * keysAfter) {
      return false;
    }
    if (this->count == this->room) {
      // Doubling keeps reallocations few: room 5 becomes 8, then 16. The packing stays the same,
      // so the groups and the width do too.
      const uint32_t grown = this->room < 8 ? 8 : this->room * 2;
      const size_t size = sparse::blockBytes(this->layout, grown);
      if (!engine::reallocateScratch(this->block, size)) {
        return false;
      }
      this->room = grown;
      this->allocated = static_cast<uint32_t>(size);
    }
    const size_t width = this->layout.width;
    // Fetched after the growth, which may have moved the block.
    unsigned char * lows = this->lows();
    // The ranges overlap, hence memmove. With width 2, five values and at 3, the four bytes from
    // offset 6 move to offset 8.
    std::memmove(lows + width * (at + 1), lows + width * at, width * (this->count - at));
    sparse::storeLow(this->layout.width, lows, at, lowOf(this->layout, value));
    uint32_t * table = this->table();
    // Later groups start one place further on, and the last entry, the total, rises with them.
    // Offsets {0, 2, 2, 5} become {0, 2, 3, 6} after an insert into group 1.
    for (uint32_t g = sparse::groupOf(this->layout, value) + 1; g <= sparse::groupsOf(this->layout); ++g) {
      ++table[g];
    }
    ++this->count;
    this->keys = keysAfter;
    changed = true;
    return true;
  }

  // Erasing an absent value succeeds with changed false. False means the value is still there,
  // because the array is too large to edit or would no longer qualify.
  bool SparseValues::erase(uint32_t value, bool & changed) {
    changed = false;
    if (this->count == 0) {
      return true;
    }
    bool found;
    const uint32_t at = this->rankOf(value, found);
    if (!found) {
      return true;
    }
    if (this->count > editableValues) {
      return false;
    }
    const bool lastOfKey = (at == 0 || keyOf(this->valueAt(at - 1)) != keyOf(value)) &&
                           (at + 1 == this->count || keyOf(this->valueAt(at + 1)) != keyOf(value));
    const uint32_t keysAfter = this->keys - (lastOfKey ? 1 : 0);
    // Removing the only value of a key also takes away that key's allowance, so a set can become
    // too dense by losing a value. Removing the last value of all passes, as 0 is not above 0.
    if (this->count - 1 > valuesPerContainer * keysAfter) {
      return false;
    }
    const size_t width = this->layout.width;
    unsigned char * lows = this->lows();
    std::memmove(lows + width * at, lows + width * (at + 1), width * (this->count - at - 1));
    uint32_t * table = this->table();
    for (uint32_t g = sparse::groupOf(this->layout, value) + 1; g <= sparse::groupsOf(this->layout); ++g) {
      --table[g];
    }
    --this->count;
    this->keys = keysAfter;
    changed = true;
    // An empty set holds no block, the state in which insert chooses a packing afresh.
    if (this->count == 0) {
      this->release();
    }
    return true;
  }

  // Null means only that memory ran out; an empty set gives a readable dummy instead. The pointer
  // leads into scratch or, at width 4, into this set's own block, so it lasts only as long as they
  // do unchanged.
  const uint32_t * SparseValues::decoded(engine::ScratchBuffer<uint32_t> & scratch) const {
    static const uint32_t none[1] = {0};
    if (this->count == 0) {
      return none;
    }
    if (this->layout.width == 4) {
      return this->plainValues();
    }
    scratch = engine::allocateScratch<uint32_t>(this->count);
    if (!scratch) {
      return nullptr;
    }
    this->read(0, scratch.get(), this->count);
    return scratch.get();
  }

  // An empty set leaves the bitmap untouched and counts as success. The bitmap is not cleared here
  // on failure; the callers in the merge do that.
  bool SparseValues::materialise(roaring_bitmap_t & bitmap) const {
    if (this->count == 0) {
      return true;
    }
    engine::ScratchBuffer<uint32_t> scratch;
    const uint32_t * values = this->decoded(scratch);
    return values != nullptr && engine::buildFromValues(bitmap, values, this->count);
  }

  bool SparseValues::copyOf(const SparseValues & other) {
    // Without this, release would free the very block about to be copied.
    if (&other == this) {
      return true;
    }
    this->release();
    if (other.count == 0) {
      return true;
    }
    this->block = engine::allocateScratch<unsigned char>(other.allocated);
    // The old content is already gone, so a failed copy leaves this set empty.
    if (!this->block) {
      return false;
    }
    // Copies the spare room as well, so room and allocated hold for the copy too.
    std::memcpy(this->block.get(), other.block.get(), other.allocated);
    this->count = other.count;
    this->keys = other.keys;
    this->room = other.room;
    this->allocated = other.allocated;
    this->layout = other.layout;
    return true;
  }

  void SparseValues::release() {
    this->block.reset();
    this->count = 0;
    this->keys = 0;
    this->room = 0;
    this->allocated = 0;
    this->layout = sparse::Packing{};
  }

  engine::Statistics SparseValues::statistics() const {
    engine::Statistics stats;
    std::memset(&stats, 0, sizeof(stats));
    // An empty set reports this minimum with a maximum of 0.
    stats.minValue = UINT32_MAX;
    if (this->count == 0) {
      return stats;
    }
    // Describes the containers the set would fill, one array container for each key at two bytes a
    // value, not the packed block in use here.
    stats.containers = this->keys;
    stats.arrayContainers = this->keys;
    stats.valuesInArrayContainers = this->count;
    stats.bytesInArrayContainers = 2 * static_cast<uint64_t>(this->count);
    stats.minValue = this->minimum();
    stats.maxValue = this->maximum();
    // 64 bits are enough: even all 2^32 distinct values add up to less than 2^63.
    uint64_t sum = 0;
    this->scan([&sum](const uint32_t * values, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        sum += values[i];
      }
    });
    stats.sumOfAllValues = sum;
    stats.cardinality = this->count;
    return stats;
  }

  // Answers how many values were written, fewer than room at the end and 0 past it, so a caller
  // can advance offset by the answer until it gets 0.
  uint32_t SparseValues::read(uint32_t offset, uint32_t * out, uint32_t room) const {
    if (offset >= this->count) {
      return 0;
    }
    const uint32_t n = std::min(room, this->count - offset);
    if (this->layout.width == 4) {
      std::memcpy(out, this->plainValues() + offset, static_cast<size_t>(n) * sizeof(uint32_t));
      return n;
    }
    // The low bytes do not tell which group they belong to, so the group of the first rank is
    // looked up for the unpacking to start from.
    const engine::PackedRange range{this->table(), this->lows(), this->groupOfRank(offset), offset, offset + n,
      32U - this->layout.groupBits};
    engine::readPacked(this->layout.width, range, out);
    return n;
  }

}  // namespace bitmap32
