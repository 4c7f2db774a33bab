#ifndef BITMAP32_CORE_SPARSE_VALUES_H
#define BITMAP32_CORE_SPARSE_VALUES_H

// The compact form of a very sparse bitmap: its values as one sorted array of 32-bit integers. Spread over the whole
// 32-bit space, a set of n values has about n containers of one or two values each, and every container costs the
// library a key, a pointer, a type code, a container struct and an allocation of its own; here a value costs its
// 4 bytes and the algebra is one merge of two arrays. The form stands for exactly the bitmap the library would hold
// for the same values: one array container per 65536-value key (never a bitset or a run), so that both byte forms
// can be written straight from the array and equal the library's bytes. V8-free: shared by the addon and the fuzz
// target.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "engine/scratch_buffer.h"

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
    const uint32_t * values() const { return this->items.get(); }
    uint32_t minimum() const { return this->items[0]; }
    uint32_t maximum() const { return this->items[this->count - 1]; }

    /** The heap bytes the form holds (the array's capacity). */
    int64_t bytes() const { return static_cast<int64_t>(this->capacity) * 4; }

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
     * Takes over a malloc'ed array of count ascending, distinct values when they qualify (true: the form owns it),
     * otherwise leaves array with the caller.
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
    engine::ScratchBuffer<uint32_t> items;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t keys = 0;

    void take(SparseValues & other) {
      this->items = std::move(other.items);
      this->count = other.count;
      this->capacity = other.capacity;
      this->keys = other.keys;
      other.count = other.capacity = other.keys = 0;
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
