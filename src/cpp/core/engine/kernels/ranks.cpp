// The rank and select routines of each level, and the set of the process's level.
#include "ranks.h"

namespace bitmap32 {
  namespace kernels {

    KernelLevel rankLevel() {
      constexpr KernelLevel levels[] = {KernelLevel::portable, KernelLevel::popcnt};
#if BITMAP32_KERNELS_X86
      return highestAtOrBelow(levels, chosenLevel());
#else
      return levels[0];
#endif
    }

    const RankKernels & rankKernels() {
      static const RankKernels * const chosen = [] {
#if BITMAP32_KERNELS_X86
        if (rankLevel() == KernelLevel::popcnt) {
          return &popcntRanks;
        }
#endif
        return &portableRanks;
      }();
      return *chosen;
    }

  }  // namespace kernels
}  // namespace bitmap32
