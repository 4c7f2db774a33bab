// The extraction routines of each level.
#include "extraction.h"

namespace bitmap32 {
  namespace engine {
    namespace extraction {

      Kernels kernelsFor(kernels::KernelLevel level) {
#if BITMAP32_KERNELS_X86
        if (level == kernels::KernelLevel::avx512) {
          return avx512Kernels;
        }
        if (level == kernels::KernelLevel::avx2) {
          return avx2Kernels;
        }
#endif
        return portableKernels;
      }

    }  // namespace extraction
  }  // namespace engine
}  // namespace bitmap32
