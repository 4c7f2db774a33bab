#pragma once
// Shared by the two files of the kernel fuzz target: checks, and the addon's renamed definitions.
#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "../src/cpp/core/engine/kernels/bitset.h"
#include "fuzz_support.h"

// The addon's definitions of the library's routines, under the prefixed names bitset_overrides.cpp gets when built
// with BITMAP32_RENAME_OVERRIDES.
extern "C" {
#define KERNELS_FUZZER_DECLARE(name) decltype(name) bitmap32_own_##name;
#define KERNELS_FUZZER_ROUTINES(X)                                                                                   \
  X(bitset_container_or) X(bitset_container_or_nocard) X(bitset_container_xor_nocard)                                \
  X(bitset_container_and_justcard) X(bitset_container_compute_cardinality) X(bitset_container_intersect)             \
  X(bitset_container_is_subset) X(bitset_bitset_container_intersection) X(bitset_bitset_container_intersection_inplace) \
  X(bitset_bitset_container_xor) X(bitset_bitset_container_ixor) X(bitset_bitset_container_andnot)                   \
  X(bitset_bitset_container_iandnot) X(array_container_from_bitset)
KERNELS_FUZZER_ROUTINES(KERNELS_FUZZER_DECLARE)
#undef KERNELS_FUZZER_DECLARE
}

namespace kernels_fuzzer {

  namespace k = bitmap32::kernels;
  constexpr size_t words = k::bitsetWords;
  constexpr uint32_t arrayMaxCardinality = k::arrayMaxCardinality;

  using fuzz::expect;
  using fuzz::fail;
  uint32_t referenceCount(const uint64_t * w);

  /** Every kernel of every level this CPU has, against a plain reference. */
  void runKernelLevels(const uint64_t * a, const uint64_t * b);

  /** Every redefined routine against the library's original, on copies of a and b. */
  void runRoutines(const bitset_container_t * a, const bitset_container_t * b);

}  // namespace kernels_fuzzer
