// The POPCNT rank and select routines of bitset containers: the portable loops compiled for the POPCNT instruction.
#include "../ranks.h"

#if BITMAP32_KERNELS_X86

namespace bitmap32 {
  namespace kernels {

    namespace {

      __attribute__((target("popcnt"))) uint32_t selectBitPopcnt(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        return ranks::selectBitBody(words, k, cardinality);
      }

      __attribute__((target("popcnt"))) uint32_t countBitsPopcnt(const uint64_t * words, uint32_t low, uint32_t high) {
        return ranks::countBitsBody(words, low, high);
      }

    }  // namespace

    const RankKernels popcntRanks = {selectBitPopcnt, countBitsPopcnt};

  }  // namespace kernels
}  // namespace bitmap32

#endif
