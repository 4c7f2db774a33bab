// The portable rank and select routines of bitset containers: the software popcount of the baseline build.
#include "../ranks.h"

namespace bitmap32 {
  namespace kernels {

    namespace {

      uint32_t selectBitPortable(const uint64_t * words, uint32_t k, uint32_t cardinality) {
        return ranks::selectBitBody(words, k, cardinality);
      }

      uint32_t countBitsPortable(const uint64_t * words, uint32_t low, uint32_t high) {
        return ranks::countBitsBody(words, low, high);
      }

    }  // namespace

    const RankKernels portableRanks = {selectBitPortable, countBitsPortable};

  }  // namespace kernels
}  // namespace bitmap32
