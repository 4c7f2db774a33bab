// The bitset kernels of each level, and the set of the process's level.
#include "bitset_words.h"

namespace bitmap32 {
  namespace kernels {

    const BitsetKernels * bitsetKernelsAt(KernelLevel level) {
#if BITMAP32_KERNELS_X86
      if (!cpuRuns(level)) {
        return nullptr;
      }
      switch (level) {
        case KernelLevel::portable:
          return &portableKernels;
        case KernelLevel::popcnt:
          return &popcntKernels;
        case KernelLevel::avx2:
          return &avx2Kernels;
        case KernelLevel::avx512:
          return &avx512Kernels;
      }
      return nullptr;
#else
      return level == KernelLevel::portable ? &portableKernels : nullptr;
#endif
    }

    const BitsetKernels & bitsetKernels() {
      // Every level has a set of its own here; the choice is made once (chosenLevel), only ever one the CPU runs.
      static const BitsetKernels * const chosen = bitsetKernelsAt(chosenLevel());
      return *chosen;
    }

  }  // namespace kernels
}  // namespace bitmap32
