/*
 * Builds unions, symmetric differences and intersections of several bitmaps. For the first two,
 * combine groups pointers to the inputs' containers by key with a counting sort, one block of keys
 * at a time, and appends one result container per surviving key in ascending key order. A key
 * found in a single input is cloned; otherwise combineKey sorts a few values or accumulates bits
 * in a scratch bitset shared by all keys, which has to be zero between calls. combineMany owns the
 * partial result until combine succeeds and frees it on failure. Intersections are folds over
 * whole bitmaps, made cheaper by ordering the inputs by size first.
 */
#include "many.h"

#include "internals.h"
#include "scratch_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "../container_format.h"
#include "../portable_validation.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;

    namespace {
      // One per value of the 16-bit key, so a count can be indexed by the key itself.
      constexpr size_t keyCount = 65536;
      // A key whose containers hold fewer values than this in all is merged by sorting them, not through a bitset.
      constexpr uint32_t sortThreshold = 192;
      // Containers are two dependent loads away (struct, then values): request them this many places ahead.
      constexpr size_t prefetchStructs = 32;
      // Smaller than prefetchStructs, so a container's struct has been requested 16 places before
      // its values pointer is read from it.
      constexpr size_t prefetchValues = 16;
      // Has to divide keyCount evenly: the block loops run to block + blockKeys without clamping.
      // Here it gives 16 blocks.
      constexpr uint32_t blockKeys = 4096;

      // Borrows a container from an input, without owning it, so the inputs must stay unchanged
      // while the groups are in use.
      struct Ref {
        const container_t * container;
        uint8_t type;
      };

      // Two cases are enough, because combine turns away inputs with other container types before
      // a Ref is made.
      inline uint32_t cardinalityOf(const Ref & ref) {
        return ref.type == bitsetType
                 ? static_cast<uint32_t>(static_cast<const bitset_container_t *>(ref.container)->cardinality)
                 : static_cast<uint32_t>(static_cast<const array_container_t *>(ref.container)->cardinality);
      }

      /** Requests the struct of a container further on, and the values of a nearer one (whose struct is in). */
      inline void prefetchAhead(const Ref * at, const Ref * refsEnd) {
        // refsEnd is the end of the whole block, not of the key, so requests run on into the
        // containers of the following keys, which are handled next.
        if (refsEnd - at > static_cast<ptrdiff_t>(prefetchStructs)) {
          __builtin_prefetch(at[prefetchStructs].container);
        }
        if (refsEnd - at > static_cast<ptrdiff_t>(prefetchValues)) {
          // Unlike the request above, this really reads the container's struct to find its values,
          // so the bounds check is needed for correctness and not just for speed.
          const Ref & ahead = at[prefetchValues];
          __builtin_prefetch(ahead.type == bitsetType
                               ? static_cast<const void *>(bitsetWords(static_cast<const bitset_container_t *>(ahead.container)))
                               : static_cast<const void *>(static_cast<const array_container_t *>(ahead.container)->array));
        }
      }

      /** Sorted values of one key's arrays, merged: each value once (union) or values held an odd number of times. */
      uint32_t mergeSorted(uint16_t * values, uint32_t count, bool exclusive) {
        // Equal values from different arrays become neighbours, so one pass over runs of equal
        // values is enough.
        std::sort(values, values + count);
        uint32_t written = 0;
        for (uint32_t i = 0; i < count;) {
          uint32_t j = i + 1;
          while (j < count && values[j] == values[i]) {
            ++j;
          }
          // The run length j - i is the number of inputs holding the value. For 3, 3, 5 a union
          // keeps 3 and 5, while exclusive drops 3 (held twice) and keeps 5. Writing in place
          // works because written never passes i.
          if (!exclusive || ((j - i) & 1) != 0) {
            values[written++] = values[i];
          }
          i = j;
        }
        return written;
      }

      /** One key's result from its containers [begin, end), or null (with empty set) when nothing is left. */
      container_t * combineKey(const Ref * begin, const Ref * end, const Ref * refsEnd, bool exclusive, uint64_t * scratch,
        uint16_t * values, uint8_t & type, bool & failed) {
        // The total counts duplicates, so it is an upper bound of the result's size and the exact
        // number of values copied for sorting.
        uint32_t total = 0;
        bool anyBitset = false;
        for (const Ref * r = begin; r != end; ++r) {
          prefetchAhead(r, refsEnd);
          total += cardinalityOf(*r);
          anyBitset = anyBitset || r->type == bitsetType;
        }
        // The strict comparison also keeps the copy below within values, which has room for
        // sortThreshold entries.
        if (!anyBitset && total < sortThreshold) {
          uint32_t n = 0;
          for (const Ref * r = begin; r != end; ++r) {
            // Mostly a value or two each: a loop costs less than a call to memcpy.
            const auto * array = static_cast<const array_container_t *>(r->container);
            for (int32_t i = 0; i < array->cardinality; ++i) {
              values[n++] = array->array[i];
            }
          }
          n = mergeSorted(values, n, exclusive);
          // Reached when an exclusive merge cancels all values, which is not a failure: failed
          // stays false and the key is left out of the result.
          if (n == 0) {
            return nullptr;
          }
          array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(n));
          if (array == nullptr) {
            failed = true;
            return nullptr;
          }
          std::memcpy(array->array, values, n * sizeof(uint16_t));
          array->cardinality = static_cast<int32_t>(n);
          type = arrayType;
          return array;
        }

        // A lazy union (or difference) in the scratch bitset, counted once at the end.
        for (const Ref * r = begin; r != end; ++r) {
          // Relies on scratch being all zero on entry, for the first container as much as for the
          // later ones.
          if (r->type == bitsetType) {
            const uint64_t * words = bitsetWords(static_cast<const bitset_container_t *>(r->container));
            if (exclusive) {
              for (size_t w = 0; w < format::bitsetWords; ++w) scratch[w] ^= words[w];
            } else {
              for (size_t w = 0; w < format::bitsetWords; ++w) scratch[w] |= words[w];
            }
          } else {
            const auto * array = static_cast<const array_container_t *>(r->container);
            const uint16_t * a = array->array;
            const int32_t n = array->cardinality;
            if (exclusive) {
              // The upper bits of a value pick the word and the low six the bit: 70 goes to bit 6
              // of word 1. Toggling leaves set just the values met an odd number of times.
              for (int32_t i = 0; i < n; ++i) scratch[a[i] >> 6] ^= uint64_t{1} << (a[i] & 63);
            } else {
              for (int32_t i = 0; i < n; ++i) scratch[a[i] >> 6] |= uint64_t{1} << (a[i] & 63);
            }
          }
        }
        const uint32_t cardinality = bitsetValueCount(reinterpret_cast<const unsigned char *>(scratch));
        container_t * result = nullptr;
        // The kind follows the final count, not the inputs' kinds: two bitsets whose difference is
        // small give an array, and many arrays can give a bitset.
        if (cardinality > format::arrayMaxCardinality) {
          bitset_container_t * bitset = bitset_container_create();
          if (bitset != nullptr) {
            std::memcpy(bitsetWords(bitset), scratch, format::bitsetWords * sizeof(uint64_t));
            bitset->cardinality = static_cast<int32_t>(cardinality);
            type = bitsetType;
            result = bitset;
          }
        } else if (cardinality > 0) {
          array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
          if (array != nullptr) {
            uint32_t written = 0;
            for (uint32_t w = 0; w < format::bitsetWords; ++w) {
              uint64_t word = scratch[w];
              // Takes the lowest set bit and then clears it, so values come out ascending, as an
              // array container needs. Bit 6 of word 1 gives 64 | 6 = 70.
              while (word != 0) {
                array->array[written++] = static_cast<uint16_t>((w << 6) | static_cast<uint32_t>(__builtin_ctzll(word)));
                word &= word - 1;
              }
            }
            array->cardinality = static_cast<int32_t>(written);
            type = arrayType;
            result = array;
          }
        }
        // A null result has two meanings, told apart here: with cardinality 0 the key vanished,
        // otherwise an allocation failed.
        failed = cardinality > 0 && result == nullptr;
        // Restores the zero state the next key starts from. It is done on failure too, and after
        // the result has been copied out.
        std::memset(scratch, 0, format::bitsetWords * sizeof(uint64_t));
        return result;
      }

      // Fills ra with the merged containers. False can leave ra partly filled, and the caller has
      // to free it. ra must be zeroed beforehand, since some returns come before it is
      // initialised.
      bool combine(size_t count, const roaring_bitmap_t * const * inputs, bool exclusive, roaring_array_t & ra) {
        size_t containers = 0;
        for (size_t i = 0; i < count; ++i) {
          const roaring_array_t & in = inputs[i]->high_low_container;
          for (int32_t c = 0; c < in.size; ++c) {
            // Checked for all inputs before anything is allocated, so an unsupported input costs
            // only this scan.
            if (in.typecodes[c] != arrayType && in.typecodes[c] != bitsetType) {
              return false;
            }
          }
          containers += static_cast<size_t>(in.size);
        }
        if (containers == 0) {
          return true;
        }
        if (containers > UINT32_MAX) {
          return false;  // the grouping's offsets are 32-bit
        }

        // Group the containers by key with a counting sort, keeping the inputs' order within a key. It runs over one
        // block of keys at a time, so that its scattered writes stay within a cache-sized part of the groups.
        ScratchBuffer<uint32_t> counts = allocateScratch<uint32_t>(keyCount, true);
        // For each input, the index of its first container not yet grouped; it carries over from
        // one block to the next.
        ScratchBuffer<uint32_t> cursors = allocateScratch<uint32_t>(count, true);
        // One entry more than there are keys, so the group of key k is [starts[k], starts[k + 1])
        // for the last key too, and the final entry is the block's total.
        ScratchBuffer<uint32_t> starts = allocateScratch<uint32_t>(blockKeys + 1);
        ScratchBuffer<uint32_t> next = allocateScratch<uint32_t>(blockKeys);
        ScratchBuffer<uint64_t> scratch = allocateScratch<uint64_t>(format::bitsetWords, true);
        ScratchBuffer<uint16_t> values = allocateScratch<uint16_t>(sortThreshold);
        if (!counts || !cursors || !starts || !next || !scratch || !values) {
          return false;
        }
        for (size_t i = 0; i < count; ++i) {
          const roaring_array_t & in = inputs[i]->high_low_container;
          for (int32_t c = 0; c < in.size; ++c) ++counts[in.keys[c]];
        }
        // Distinct keys give the result's capacity. It is an upper bound, since an exclusive merge
        // can empty some of them.
        uint32_t keys = 0;
        size_t largestBlock = 0;
        for (size_t block = 0; block < keyCount; block += blockKeys) {
          size_t inBlock = 0;
          for (size_t k = block; k < block + blockKeys; ++k) {
            keys += counts[k] != 0 ? 1 : 0;
            inBlock += counts[k];
          }
          largestBlock = std::max(largestBlock, inBlock);
        }
        // Sized for the fullest block and reused by the others. It cannot be empty, because at
        // least one container exists by now.
        ScratchBuffer<Ref> refs = allocateScratch<Ref>(largestBlock);
        if (!refs || !ra_init_with_capacity(&ra, keys)) {
          return false;
        }

        for (uint32_t block = 0; block < keyCount; block += blockKeys) {
          starts[0] = 0;
          for (uint32_t k = 0; k < blockKeys; ++k) {
            starts[k + 1] = starts[k] + counts[block + k];
          }
          const uint32_t blockTotal = starts[blockKeys];
          if (blockTotal == 0) {
            continue;
          }
          // next advances as containers are placed, while starts must keep the group bounds for
          // the merge below.
          std::memcpy(next.get(), starts.get(), blockKeys * sizeof(uint32_t));
          for (size_t i = 0; i < count; ++i) {
            const roaring_array_t & in = inputs[i]->high_low_container;
            int32_t c = static_cast<int32_t>(cursors[i]);
            // Keys ascend within an input, so the containers of this block are contiguous from the
            // cursor on. With counts 2, 0, 1 for the first keys, their groups start at 0, 2 and 2.
            for (; c < in.size && in.keys[c] < block + blockKeys; ++c) {
              refs[next[in.keys[c] - block]++] = Ref{in.containers[c], in.typecodes[c]};
            }
            cursors[i] = static_cast<uint32_t>(c);
          }

          const Ref * refsEnd = refs.get() + blockTotal;
          for (uint32_t k = 0; k < blockKeys; ++k) {
            const uint32_t begin = starts[k];
            const uint32_t end = starts[k + 1];
            if (begin == end) {
              continue;
            }
            const uint16_t key = static_cast<uint16_t>(block + k);
            // With one container, union and symmetric difference are both that container, so a
            // clone replaces the merge and keeps its kind.
            if (end - begin == 1) {
              prefetchAhead(refs.get() + begin, refsEnd);
              container_t * copy = container_clone(refs[begin].container, refs[begin].type);
              if (copy == nullptr) {
                return false;
              }
              ra_append(&ra, key, copy, refs[begin].type);
              continue;
            }
            uint8_t type = 0;
            bool failed = false;
            container_t * result = combineKey(
              refs.get() + begin, refs.get() + end, refsEnd, exclusive, scratch.get(), values.get(), type, failed);
            if (failed) {
              return false;
            }
            if (result != nullptr) {
              // Keys arrive in ascending order from the two loops, which appending relies on. From
              // here ra owns the container.
              ra_append(&ra, key, result, type);
            }
          }
        }
        return true;
      }

    }  // namespace

    bool combineMany(size_t count, const roaring_bitmap_t * const * inputs, bool exclusive, roaring_bitmap_t & out) {
      roaring_array_t ra;
      // A null containers pointer marks that nothing was allocated yet, which the failure path
      // below tests.
      std::memset(&ra, 0, sizeof(ra));
      if (!combine(count, inputs, exclusive, ra)) {
        if (ra.containers != nullptr) {
          ra_clear(&ra);
        }
        return false;
      }
      // Copies the struct, and with it the ownership of its arrays and containers, so ra must not
      // be cleared after this.
      out.high_low_container = ra;
      return true;
    }

    roaring_bitmap_t * libraryUnion(uint32_t count, const roaring_bitmap_t ** inputs) {
#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)
      if (count >= 2) {
        // The first union makes a new bitmap, so the in-place steps after it change the result and
        // never an input.
        roaring_bitmap_t * result = roaring_bitmap_or(inputs[0], inputs[1]);
        for (uint32_t i = 2; result != nullptr && i < count; ++i) {
          roaring_bitmap_or_inplace(result, inputs[i]);
        }
        return result;
      }
#endif
      return roaring_bitmap_or_many_heap(count, inputs);
    }

    // Cardinalities are computed once into pairs instead of in each comparison. The inputs are
    // rewritten only after the sort, so a failed allocation leaves them as they were.
    bool orderBySize(size_t count, const roaring_bitmap_t ** inputs) {
      std::unique_ptr<std::pair<uint64_t, const roaring_bitmap_t *>[]> bySize(
        new (std::nothrow) std::pair<uint64_t, const roaring_bitmap_t *>[count]);
      if (!bySize) {
        return false;
      }
      for (size_t i = 0; i < count; ++i) {
        bySize[i] = {roaring_bitmap_get_cardinality(inputs[i]), inputs[i]};
      }
      // Stable, so equal sizes keep their given order: cardinalities 5, 2, 5 become 2, then the
      // first 5, then the second.
      std::stable_sort(bySize.get(), bySize.get() + count, [](const auto & a, const auto & b) { return a.first < b.first; });
      for (size_t i = 0; i < count; ++i) {
        inputs[i] = bySize[i].second;
      }
      return true;
    }

    roaring_bitmap_t * intersectInOrder(size_t count, const roaring_bitmap_t * const * inputs) {
      // Reads two inputs unconditionally, hence the minimum count of 2. The result is a new bitmap
      // that later steps shrink in place.
      roaring_bitmap_t * result = roaring_bitmap_and(inputs[0], inputs[1]);
      for (size_t i = 2; i < count && result != nullptr && !roaring_bitmap_is_empty(result); ++i) {
        roaring_bitmap_and_inplace(result, inputs[i]);
      }
      return result;
    }

  }  // namespace engine
}  // namespace bitmap32
