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
// so nothing is defined again for them. bitset_override_probe.cpp checks at load which definitions the library's
// calls reach.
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

  using Override = bitmap32::kernels::Override;

  // While a probe watches (watchOverrides), each definition the library reaches sets its bit; otherwise each call
  // costs one read of a flag that does not change.
  std::atomic<bool> watching{false};
  std::atomic<uint32_t> reachedMask{0};

  inline void noteReached(Override which) {
    if (watching.load(std::memory_order_relaxed)) {
      reachedMask.fetch_or(1U << which, std::memory_order_relaxed);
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

// Only the forms the library reaches are defined. It calls bitset_container_and, andnot_nocard and the or, xor and
// andnot justcard forms nowhere, and and_nocard, xor and andnot only from its bitset_bitset_container_* routines,
// which are defined again here over the kernels directly (objdump -d of libroaring.so.0: the callers of each
// @plt entry).

#define BITMAP32_DEFINE_COUNTED(name, op, probe)                                                                    \
  BITMAP32_EXPORT int BITMAP32_OVERRIDE(bitset_container_##name)(                                                  \
    const bitset_container_t * src_1, const bitset_container_t * src_2, bitset_container_t * dst) {                \
    noteReached(probe);                                                                                            \
    return combineCounted(op, src_1, src_2, dst);                                                                  \
  }
#define BITMAP32_DEFINE_UNCOUNTED(name, op, probe)                                                                  \
  BITMAP32_EXPORT int BITMAP32_OVERRIDE(bitset_container_##name##_nocard)(                                         \
    const bitset_container_t * src_1, const bitset_container_t * src_2, bitset_container_t * dst) {                \
    noteReached(probe);                                                                                            \
    return combineUncounted(op, src_1, src_2, dst);                                                                \
  }

BITMAP32_DEFINE_COUNTED(or, k::opOr, Override::orCounted)
BITMAP32_DEFINE_UNCOUNTED(or, k::opOr, Override::orUncounted)
BITMAP32_DEFINE_UNCOUNTED(xor, k::opXor, Override::xorUncounted)

#undef BITMAP32_DEFINE_COUNTED
#undef BITMAP32_DEFINE_UNCOUNTED

// ---- the cardinality-only form (serves the library's and/or/xor/andnot cardinalities and Jaccard index) ---------

BITMAP32_EXPORT int BITMAP32_OVERRIDE(bitset_container_and_justcard)(const bitset_container_t * src_1,
                                                                     const bitset_container_t * src_2) {
  noteReached(Override::andJustCard);
  return countOnly(k::opAnd, src_1, src_2);
}

BITMAP32_EXPORT int BITMAP32_OVERRIDE(bitset_container_compute_cardinality)(const bitset_container_t * bitset) {
  noteReached(Override::computeCardinality);
  return static_cast<int>(bitsetKernels().cardinality(bitset->array));
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_container_intersect)(const bitset_container_t * src_1,
                                                   const bitset_container_t * src_2) {
  noteReached(Override::intersect);
  return bitsetKernels().intersects(src_1->array, src_2->array);
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_container_is_subset)(const bitset_container_t * container1,
                                                   const bitset_container_t * container2) {
  noteReached(Override::isSubset);
  // The library's shortcut on known cardinalities; the answer is the same without it.
  if (container1->cardinality != BITSET_UNKNOWN_CARDINALITY &&
      container2->cardinality != BITSET_UNKNOWN_CARDINALITY && container1->cardinality > container2->cardinality) {
    return false;
  }
  return bitsetKernels().isSubset(container1->array, container2->array);
}

// ---- results of either kind -------------------------------------------------------------------------------------

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_intersection)(const bitset_container_t * src_1,
                                                             const bitset_container_t * src_2, void ** dst) {
  noteReached(Override::intersection);
  return combineIntoNew(k::opAnd, src_1, src_2, dst);
}

/**
 * src_1 becomes the result when that is a bitset; otherwise the array result takes over src_1's words (see
 * combineInPlace) and the caller frees src_1 as before. The only caller in the library, roaring_bitmap_and_inplace,
 * frees src_1 whenever the result is another container, so nothing reads it again.
 */
BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_intersection_inplace)(bitset_container_t * src_1,
                                                                     const bitset_container_t * src_2, void ** dst) {
  noteReached(Override::intersectionInPlace);
  return combineInPlace(k::opAnd, src_1, src_2, dst);
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_xor)(const bitset_container_t * src_1,
                                                    const bitset_container_t * src_2, void ** dst) {
  noteReached(Override::xorNew);
  return combineIntoNew(k::opXor, src_1, src_2, dst);
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_ixor)(bitset_container_t * src_1, const bitset_container_t * src_2,
                                                     void ** dst) {
  noteReached(Override::xorInPlace);
  return combineInPlaceConsuming(k::opXor, src_1, src_2, dst);
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_andnot)(const bitset_container_t * src_1,
                                                       const bitset_container_t * src_2, void ** dst) {
  noteReached(Override::andNotNew);
  return combineIntoNew(k::opAndNot, src_1, src_2, dst);
}

BITMAP32_EXPORT bool BITMAP32_OVERRIDE(bitset_bitset_container_iandnot)(bitset_container_t * src_1, const bitset_container_t * src_2,
                                                        void ** dst) {
  noteReached(Override::andNotInPlace);
  return combineInPlaceConsuming(k::opAndNot, src_1, src_2, dst);
}

/** Sized by the words themselves rather than the cardinality field, so that no value is written past the end. */
BITMAP32_EXPORT array_container_t * BITMAP32_OVERRIDE(array_container_from_bitset)(const bitset_container_t * bits) {
  noteReached(Override::arrayFromBitset);
  return arrayOfWords(bits->array, bitsetKernels().cardinality(bits->array));
}

// Another copy of this addon in the process finds these by name (bitset_override_probe.cpp): its probe watches
// whether the library reaches this copy's definitions instead of its own.
BITMAP32_EXPORT uint32_t bitmap32_overrides_watch_v1(int on) { return bitmap32::kernels::watchOverrides(on != 0); }
BITMAP32_EXPORT const char * bitmap32_overrides_level_v1() { return bitmap32::kernels::bitsetKernels().name; }

}  // extern "C"

namespace bitmap32 {
  namespace kernels {

    uint32_t watchOverrides(bool on) {
      if (on) {
        reachedMask.store(0, std::memory_order_relaxed);
        watching.store(true, std::memory_order_seq_cst);
        return 0;
      }
      watching.store(false, std::memory_order_seq_cst);
      return reachedMask.load(std::memory_order_relaxed);
    }

    int overridesDefined() { return overrideCount; }

  }  // namespace kernels
}  // namespace bitmap32

#else

namespace bitmap32 {
  namespace kernels {

    uint32_t watchOverrides(bool) { return 0; }

    int overridesDefined() { return 0; }

  }  // namespace kernels
}  // namespace bitmap32

#endif
