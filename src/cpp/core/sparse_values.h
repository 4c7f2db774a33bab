#ifndef BITMAP32_CORE_SPARSE_VALUES_H
#define BITMAP32_CORE_SPARSE_VALUES_H

// The compact form of a very sparse bitmap. Spread over the whole 32-bit space, a set of n values has about n
// containers of one or two values each, and every container costs the library a key, a pointer, a type code, a
// container struct and an allocation of its own; here the values are one sorted sequence and the algebra is one merge.
// The form stands for exactly the bitmap the library would hold for the same values: one array container per
// 65536-value key (never a bitset or a run), so that both byte forms can be written straight from the values and equal
// the library's bytes. The storage (sparse_packing.h) groups the values by their top bits under an offset table and
// keeps only their low 3 or 2 bytes, below the 4 bytes of a plain array. V8-free: shared by the addon and the fuzz
// target.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/scratch_buffer.h"
#include "sparse_packing.h"

namespace bitmap32 {

  class SparseValues {
   public:
    /** The form is kept while its containers would hold at most this many values on average. */
    static constexpr uint64_t valuesPerContainer = 32;
    /** ...and no container more than the library keeps in an array container. */
    static constexpr uint32_t largestContainer = 4096;
    /** No set of more values qualifies (every one of the 65536 containers at the average). */
    static constexpr size_t mostValues = valuesPerContainer * 65536;
    /** Single values are inserted into or erased from the array up to this size; larger forms go to containers. */
    static constexpr uint32_t editableValues = 4096;

    SparseValues() = default;
    SparseValues(const SparseValues &) = delete;
    SparseValues & operator=(const SparseValues &) = delete;
    SparseValues(SparseValues && other) noexcept { this->take(other); }
    SparseValues & operator=(SparseValues && other) noexcept {
      if (this != &other) {
        this->release();
        this->take(other);
      }
      return *this;
    }

    /** True while the form holds the set (an empty set is never held in this form). */
    bool active() const { return this->count != 0; }
    uint32_t size() const { return this->count; }
    uint32_t containers() const { return this->keys; }
    uint32_t minimum() const { return this->valueAt(0); }
    uint32_t maximum() const { return this->valueAt(this->count - 1); }

    /** The heap bytes the form holds (offset table, packed values, spare room). */
    int64_t bytes() const { return static_cast<int64_t>(this->allocated); }

    /** The storage's grouping and width (for tests and the fuzz target). */
    sparse::Packing packing() const { return this->layout; }

    bool contains(uint32_t value) const;

    /**
     * Whether a set of these ascending, distinct values qualifies; keys receives its container count. The test is
     * one pass over the values.
     */
    static bool qualifies(const uint32_t * sorted, size_t count, uint32_t & keys);

    /**
     * Takes the set of count 32-bit values at values (any order, repeats allowed, any alignment) when it qualifies:
     * true then. False leaves the form inactive: the set does not qualify, or memory ran out.
     */
    bool assign(const void * values, size_t count);

    /** assign, for values the caller knows to be ascending and distinct. */
    bool assignSorted(const uint32_t * sorted, size_t count);

    /**
     * Takes a malloc'ed array of count ascending, distinct values when they qualify (true: the values are packed and
     * the array freed), otherwise leaves array with the caller. capacity is the array's room (the packing needs only
     * count).
     */
    bool adopt(engine::ScratchBuffer<uint32_t> & array, size_t count, size_t capacity);

    /**
     * Single changes in the array. False when the form cannot make it (too many values to shift, the set would stop
     * qualifying, or memory ran out): the caller then moves the set to containers and changes those.
     */
    bool insert(uint32_t value, bool & changed);
    bool erase(uint32_t value, bool & changed);

    /** Builds the library's containers for the set into bitmap, which holds none; false when memory ran out. */
    bool materialise(roaring_bitmap_t & bitmap) const;

    /** Forgets the set and frees the array. */
    void release();

    /** The statistics of the library's containers for the set (one array container per key). */
    engine::Statistics statistics() const;

    /** The values from rank offset on into out, at most room of them; answers how many were written. */
    uint32_t read(uint32_t offset, uint32_t * out, uint32_t room) const;

    /**
     * Every value in ascending order as one array: the storage itself when it is plain, otherwise decoded into
     * scratch (allocated here). Null when memory ran out.
     */
    const uint32_t * decoded(engine::ScratchBuffer<uint32_t> & scratch) const;

    /** Calls visit(values, n) over the whole set in ascending batches; values lives until visit returns. */
    template <typename Visit>
    void scan(Visit && visit) const {
      if (this->count == 0) {
        return;
      }
      if (this->layout.width == 4) {
        visit(this->plainValues(), this->count);
        return;
      }
      uint32_t batch[scanBatch];
      for (uint32_t at = 0; at < this->count;) {
        const uint32_t n = this->read(at, batch, scanBatch);
        visit(static_cast<const uint32_t *>(batch), n);
        at += n;
      }
    }

    /**
     * Takes over a block of the given packing with room for roomFor values, written by sparse::PackWriter, holding n
     * values of keyCount keys that qualify (the caller has checked).
     */
    void adoptPacked(engine::ScratchBuffer<unsigned char> & storage, sparse::Packing packing, uint32_t n,
      uint32_t keyCount, uint32_t roomFor);

    /** Becomes a copy of other (inactive for an inactive other); false when memory ran out (then inactive). */
    bool copyOf(const SparseValues & other);

    // Both byte forms, exactly as the library writes them for the same set.
    size_t portableBytes() const { return 8 + 8 * static_cast<size_t>(this->keys) + 2 * static_cast<size_t>(this->count); }
    void writePortable(unsigned char * out) const;

    /**
     * Decodes a portable image into the form when it qualifies. True: the form holds the image's set and imageBytes
     * its length. False: the form stays inactive; the caller decodes the image as usual, which also gives every
     * refusal its usual error.
     */
    bool decodePortable(const unsigned char * data, size_t length, size_t & imageBytes);

   private:
    static constexpr uint32_t scanBatch = 1024;

    // [offset table: groups + 1 uint32][each value's low bytes, width apiece][sparse::slackBytes]. Group j holds the
    // values whose top groupBits bits are j, at ranks table[j] to table[j + 1].
    engine::ScratchBuffer<unsigned char> block;
    uint32_t count = 0;
    uint32_t keys = 0;
    uint32_t room = 0;  // values the low bytes have room for
    uint32_t allocated = 0;  // bytes of block
    sparse::Packing layout;

    const uint32_t * table() const { return reinterpret_cast<const uint32_t *>(this->block.get()); }
    uint32_t * table() { return reinterpret_cast<uint32_t *>(this->block.get()); }
    const unsigned char * lows() const { return this->block.get() + sparse::tableBytes(this->layout); }
    unsigned char * lows() { return this->block.get() + sparse::tableBytes(this->layout); }
    const uint32_t * plainValues() const { return reinterpret_cast<const uint32_t *>(this->lows()); }

    /** The group that holds rank (table[group] <= rank < table[group + 1]). */
    uint32_t groupOfRank(uint32_t rank) const;
    uint32_t valueAt(uint32_t rank) const;
    /** The rank value has or would have; found says which. */
    uint32_t rankOf(uint32_t value, bool & found) const;

    /**
     * Takes count ascending, distinct values into new storage when they qualify (the test is made in the same pass);
     * false when they do not or memory ran out, the form then as it was.
     */
    bool encode(const uint32_t * sorted, size_t count);

    void take(SparseValues & other) {
      this->block = std::move(other.block);
      this->count = other.count;
      this->keys = other.keys;
      this->room = other.room;
      this->allocated = other.allocated;
      this->layout = other.layout;
      other.count = other.keys = other.room = other.allocated = 0;
      other.layout = sparse::Packing{};
    }
  };

  namespace sparse {
    enum class Operation { intersection, union_, difference, symmetricDifference };

    /**
     * The set algebra of two forms: the result goes into out (another, inactive form) when it qualifies, otherwise
     * into containers (which must hold none); an empty result leaves both empty. False when memory ran out (both
     * then empty).
     */
    bool combine(Operation operation, const SparseValues & a, const SparseValues & b, SparseValues & out,
      roaring_bitmap_t & containers);

    /** The result's cardinality without building it. */
    uint64_t combinedSize(Operation operation, const SparseValues & a, const SparseValues & b);

    /**
     * The values of a that bitmap holds (keep true: a and bitmap) or does not hold (a and not bitmap), into out or
     * containers as combine puts them; false when memory ran out.
     */
    bool filter(const SparseValues & a, const roaring_bitmap_t & bitmap, bool keep, SparseValues & out,
      roaring_bitmap_t & containers);

    /** Sorts count values in place (repeats kept) with scratch of count values; false when memory ran out. */
    bool sortValues(uint32_t * values, size_t count);
  }  // namespace sparse

}  // namespace bitmap32

#endif
