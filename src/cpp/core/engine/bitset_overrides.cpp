// CRoaring 0.2.x's bitset-container routines, defined again over this addon's kernels.
//
// Why here and this way: the 0.2.x library (Debian's 0.2.66 is the one we ship against) is built for the baseline
// instruction set, so its bitset loops count bits in software, and it calls its own container routines through the
// dynamic linker (each call in roaring_bitmap_and, _or, _and_cardinality, ... goes through the PLT, as `objdump -d`
// of libroaring.so.0 shows). A routine of the same name and signature defined in this addon binds ahead of the
// library's own for every call the library makes: the addon comes before its dependency in the lookup scope of the
// dlopen'ed group. So every bitmap-level operation, and every caller of it in this addon, runs these kernels for its
// bitset pairs with nothing else changed: the library still walks the containers, allocates and frees them, and
// handles every other kind of pair. Newer versions (1.x and later) carry their own vector code and dispatch by CPU,
// so nothing is defined again for them. libraryBitsetKernels() checks at run time that the library's calls do land
// here.
//
// Each definition keeps the library's contract exactly: the same result container kind (a bitset holds more than
// 4096 values, an array at most that), the same cardinality field, the same ownership of the inputs. The fuzz target
// fuzz/kernels_fuzzer.cpp compares every one with the library's original. It builds this file with
// BITMAP32_RENAME_OVERRIDES, which gives each definition a prefixed name, so that the library keeps its own routines
// and both can be called side by side.
#include "bitset_overrides.h"

#include <roaring/roaring.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernels/bitset.h"
#include "version.h"

#if BITMAP32_CROARING_VERSION < BITMAP32_CROARING(1, 0, 0)

#ifdef BITMAP32_RENAME_OVERRIDES
#define BITMAP32_OVERRIDE(name) bitmap32_own_##name
#else
#define BITMAP32_OVERRIDE(name) name
#endif

namespace {

  using bitmap32::kernels::arrayMaxCardinality;
  using bitmap32::kernels::bitsetKernels;
  namespace k = bitmap32::kernels;

  /** Set by the first call of the library that reaches us (read-mostly: no cache line moves after that). */
  std::atomic<bool> reached{false};

  inline void noteReached() {
    if (!reached.load(std::memory_order_relaxed)) {
      reached.store(true, std::memory_order_relaxed);
    }
  }

  /** A new array container holding the values of a op b (cardinality already known), or null. */
  array_container_t * arrayOf(int op, const uint64_t * a, const uint64_t * b, uint32_t cardinality) {
    array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
    if (array != nullptr) {
      array->cardinality = static_cast<int32_t>(bitsetKernels().extract[op](a, b, array->array, cardinality));
    }
    return array;
  }

  array_container_t * arrayOfWords(const uint64_t * words, uint32_t cardinality) {
    array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
    if (array != nullptr) {
      array->cardinality = static_cast<int32_t>(bitsetKernels().extractWords(words, array->array, cardinality));
    }
    return array;
  }

  /** Into a new container: a bitset when the result has more than 4096 values, an array otherwise. */
  bool combineIntoNew(int op, const bitset_container_t * src1, const bitset_container_t * src2, void ** dst) {
    const k::BitsetKernels & kernels = bitsetKernels();
    const uint32_t cardinality = kernels.count[op](src1->array, src2->array);
    if (cardinality > arrayMaxCardinality) {
      bitset_container_t * bitset = bitset_container_create();
      *dst = bitset;
      if (bitset != nullptr) {
        kernels.combineWords[op](src1->array, src2->array, bitset->array);
        bitset->cardinality = static_cast<int32_t>(cardinality);
      }
      return true;
    }
    *dst = arrayOf(op, src1->array, src2->array, cardinality);
    return false;
  }

  /**
   * Whether src_1 op src_2 is likely to be an array (4096 values or fewer), judging by the operands' cardinalities as
   * if their values were independent; true when a cardinality is unknown. Only a choice of method: both give the
   * same result.
   */
  bool arrayLikely(int op, const bitset_container_t * src_1, const bitset_container_t * src_2) {
    if (src_1->cardinality == BITSET_UNKNOWN_CARDINALITY || src_2->cardinality == BITSET_UNKNOWN_CARDINALITY) {
      return true;
    }
    const uint64_t c1 = static_cast<uint64_t>(src_1->cardinality);
    const uint64_t c2 = static_cast<uint64_t>(src_2->cardinality);
    const uint64_t both = c1 * c2 / 65536;
    const uint64_t expected = op == k::opAnd ? both : op == k::opAndNot ? c1 - both : c1 + c2 - 2 * both;
    return expected <= arrayMaxCardinality * 3 / 2;
  }

  /**
   * src_1 op= src_2 in src_1's own memory. When the result is a bitset, it is src_1. Otherwise it is an array
   * container that takes over src_1's words for its values (their 8 KiB hold the 4096 values an array can have; the
   * block is shrunk to the values), leaving src_1 without words (array NULL), which bitset_container_free frees as
   * the struct alone; so no new block is allocated (and first touched) and the old one freed for each array result.
   * When an array is likely, one pass combines and extracts (the operand is often cold in the cache); otherwise the
   * words are combined alone and extracted afterwards only if the result is an array after all. False with *dst
   * null when out of memory.
   */
  bool combineInPlace(int op, bitset_container_t * src_1, const bitset_container_t * src_2, void ** dst) {
    const k::BitsetKernels & kernels = bitsetKernels();
    alignas(64) uint16_t values[arrayMaxCardinality + k::combineExtractSlack];
    uint32_t cardinality = 0;
    bool extracted = false;
    if (arrayLikely(op, src_1, src_2)) {
      cardinality = kernels.combineExtract[op](src_1->array, src_2->array, src_1->array, values, arrayMaxCardinality);
      extracted = true;
    } else {
      cardinality = kernels.combine[op](src_1->array, src_2->array, src_1->array);
    }
    src_1->cardinality = static_cast<int32_t>(cardinality);
    if (cardinality > arrayMaxCardinality) {
      *dst = src_1;
      return true;
    }
    if (!extracted) {
      kernels.extractWords(src_1->array, values, cardinality);
    }
    *dst = nullptr;
    auto * array = static_cast<array_container_t *>(std::malloc(sizeof(array_container_t)));
    if (array == nullptr) {
      return false;
    }
    void * storage = src_1->array;
    std::memcpy(storage, values, cardinality * sizeof(uint16_t));
    uint32_t capacity = arrayMaxCardinality;
    if (cardinality == 0) {
      std::free(storage);
      storage = nullptr;
      capacity = 0;
    } else if (cardinality < arrayMaxCardinality) {
      // Shrinking gives the tail back in place; the block keeps its values.
      if (void * shrunk = std::realloc(storage, cardinality * sizeof(uint16_t))) {
        storage = shrunk;
        capacity = cardinality;
      }
    }
    src_1->array = nullptr;
    array->cardinality = static_cast<int32_t>(cardinality);
    array->capacity = static_cast<int32_t>(capacity);
    array->array = static_cast<uint16_t *>(storage);
    *dst = array;
    return false;
  }

  /** combineInPlace for the library's in-place andnot and xor, which free src_1 when the result is another container. */
  bool combineInPlaceConsuming(int op, bitset_container_t * src_1, const bitset_container_t * src_2, void ** dst) {
    const bool isBitset = combineInPlace(op, src_1, src_2, dst);
    if (!isBitset) {
      bitset_container_free(src_1);
    }
    return isBitset;
  }

  int combineCounted(int op, const bitset_container_t * src1, const bitset_container_t * src2,
                     bitset_container_t * dst) {
    dst->cardinality = static_cast<int32_t>(bitsetKernels().combine[op](src1->array, src2->array, dst->array));
    return dst->cardinality;
  }

  int combineUncounted(int op, const bitset_container_t * src1, const bitset_container_t * src2,
                       bitset_container_t * dst) {
    bitsetKernels().combineWords[op](src1->array, src2->array, dst->array);
    dst->cardinality = BITSET_UNKNOWN_CARDINALITY;
    return dst->cardinality;
  }

  int countOnly(int op, const bitset_container_t * src1, const bitset_container_t * src2) {
    return static_cast<int>(bitsetKernels().count[op](src1->array, src2->array));
  }

}  // namespace

extern "C" {

// ---- bitset op bitset into a bitset -----------------------------------------------------------------------------

#define BITMAP32_DEFINE_WORD_ROUTINES(name, op)                                                                     \
  int BITMAP32_OVERRIDE(bitset_container_##name)(                                                                  \
    const bitset_container_t * src_1, const bitset_container_t * src_2, bitset_container_t * dst) {                \
    return combineCounted(op, src_1, src_2, dst);                                                                  \
  }                                                                                                                 \
  int BITMAP32_OVERRIDE(bitset_container_##name##_nocard)(                                                         \
    const bitset_container_t * src_1, const bitset_container_t * src_2, bitset_container_t * dst) {                \
    return combineUncounted(op, src_1, src_2, dst);                                                                \
  }

BITMAP32_DEFINE_WORD_ROUTINES(and, k::opAnd)
BITMAP32_DEFINE_WORD_ROUTINES(or, k::opOr)
BITMAP32_DEFINE_WORD_ROUTINES(xor, k::opXor)
BITMAP32_DEFINE_WORD_ROUTINES(andnot, k::opAndNot)

#undef BITMAP32_DEFINE_WORD_ROUTINES

// ---- cardinality-only forms (and_justcard serves the library's and/or/xor/andnot cardinalities and Jaccard index)

int BITMAP32_OVERRIDE(bitset_container_and_justcard)(const bitset_container_t * src_1,
                                                     const bitset_container_t * src_2) {
  noteReached();
  return countOnly(k::opAnd, src_1, src_2);
}

int BITMAP32_OVERRIDE(bitset_container_or_justcard)(const bitset_container_t * src_1,
                                                    const bitset_container_t * src_2) {
  return countOnly(k::opOr, src_1, src_2);
}

int BITMAP32_OVERRIDE(bitset_container_xor_justcard)(const bitset_container_t * src_1,
                                                     const bitset_container_t * src_2) {
  return countOnly(k::opXor, src_1, src_2);
}

int BITMAP32_OVERRIDE(bitset_container_andnot_justcard)(const bitset_container_t * src_1,
                                                        const bitset_container_t * src_2) {
  return countOnly(k::opAndNot, src_1, src_2);
}

int BITMAP32_OVERRIDE(bitset_container_compute_cardinality)(const bitset_container_t * bitset) {
  return static_cast<int>(bitsetKernels().cardinality(bitset->array));
}

bool BITMAP32_OVERRIDE(bitset_container_intersect)(const bitset_container_t * src_1,
                                                   const bitset_container_t * src_2) {
  return bitsetKernels().intersects(src_1->array, src_2->array);
}

bool BITMAP32_OVERRIDE(bitset_container_is_subset)(const bitset_container_t * container1,
                                                   const bitset_container_t * container2) {
  // The library's shortcut on known cardinalities; the answer is the same without it.
  if (container1->cardinality != BITSET_UNKNOWN_CARDINALITY &&
      container2->cardinality != BITSET_UNKNOWN_CARDINALITY && container1->cardinality > container2->cardinality) {
    return false;
  }
  return bitsetKernels().isSubset(container1->array, container2->array);
}

// ---- results of either kind -------------------------------------------------------------------------------------

bool BITMAP32_OVERRIDE(bitset_bitset_container_intersection)(const bitset_container_t * src_1,
                                                             const bitset_container_t * src_2, void ** dst) {
  return combineIntoNew(k::opAnd, src_1, src_2, dst);
}

/**
 * src_1 becomes the result when that is a bitset; otherwise the array result takes over src_1's words (see
 * combineInPlace) and the caller frees src_1 as before. The only caller in the library, roaring_bitmap_and_inplace,
 * frees src_1 whenever the result is another container, so nothing reads it again.
 */
bool BITMAP32_OVERRIDE(bitset_bitset_container_intersection_inplace)(bitset_container_t * src_1,
                                                                     const bitset_container_t * src_2, void ** dst) {
  return combineInPlace(k::opAnd, src_1, src_2, dst);
}

bool BITMAP32_OVERRIDE(bitset_bitset_container_xor)(const bitset_container_t * src_1,
                                                    const bitset_container_t * src_2, void ** dst) {
  return combineIntoNew(k::opXor, src_1, src_2, dst);
}

bool BITMAP32_OVERRIDE(bitset_bitset_container_ixor)(bitset_container_t * src_1, const bitset_container_t * src_2,
                                                     void ** dst) {
  return combineInPlaceConsuming(k::opXor, src_1, src_2, dst);
}

bool BITMAP32_OVERRIDE(bitset_bitset_container_andnot)(const bitset_container_t * src_1,
                                                       const bitset_container_t * src_2, void ** dst) {
  return combineIntoNew(k::opAndNot, src_1, src_2, dst);
}

bool BITMAP32_OVERRIDE(bitset_bitset_container_iandnot)(bitset_container_t * src_1, const bitset_container_t * src_2,
                                                        void ** dst) {
  return combineInPlaceConsuming(k::opAndNot, src_1, src_2, dst);
}

/** Sized by the words themselves rather than the cardinality field, so that no value is written past the end. */
array_container_t * BITMAP32_OVERRIDE(array_container_from_bitset)(const bitset_container_t * bits) {
  return arrayOfWords(bits->array, bitsetKernels().cardinality(bits->array));
}

}  // extern "C"

namespace bitmap32 {
  namespace kernels {

    const char * libraryBitsetKernels() {
      static const char * const inUse = [] {
#ifdef BITMAP32_RENAME_OVERRIDES
        return static_cast<const char *>(nullptr);
#else
        // Two bitmaps of one bitset container each: their and-cardinality calls bitset_container_and_justcard.
        roaring_bitmap_t * a = roaring_bitmap_create();
        roaring_bitmap_t * b = roaring_bitmap_create();
        if (a != nullptr && b != nullptr) {
          for (uint32_t v = 0; v < 2 * arrayMaxCardinality + 2; v += 2) {
            roaring_bitmap_add(a, v);
            roaring_bitmap_add(b, v);
          }
          roaring_bitmap_and_cardinality(a, b);
        }
        for (roaring_bitmap_t * r : {a, b}) {
          if (r != nullptr) {
            roaring_bitmap_free(r);
          }
        }
        return reached.load(std::memory_order_relaxed) ? bitsetKernels().name : nullptr;
#endif
      }();
      return inUse;
    }

  }  // namespace kernels
}  // namespace bitmap32

#else

namespace bitmap32 {
  namespace kernels {

    const char * libraryBitsetKernels() { return nullptr; }

  }  // namespace kernels
}  // namespace bitmap32

#endif
