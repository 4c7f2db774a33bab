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

    namespace {

      const RankKernels & ranksAt(KernelLevel level) {
#if BITMAP32_KERNELS_X86
        if (level != KernelLevel::portable) {
          return popcntRanks;
        }
#endif
        return portableRanks;
      }

      const RankKernels *& active() {
        static const RankKernels * routines = &ranksAt(rankLevel());
        return routines;
      }

    }  // namespace

    const RankKernels & rankKernels() { return *active(); }

    void useRankLevel(KernelLevel level) {
      const KernelLevel limit = rankLevel();
      active() = &ranksAt(static_cast<int>(level) < static_cast<int>(limit) ? level : limit);
    }

  }  // namespace kernels
}  // namespace bitmap32
