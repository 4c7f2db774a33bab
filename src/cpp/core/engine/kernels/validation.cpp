// The validation routines of each level.
#include "validation.h"

namespace bitmap32 {
  namespace kernels {

    const ValidationKernels & validationKernelsAt(KernelLevel level) {
#if BITMAP32_KERNELS_X86
      switch (level) {
        case KernelLevel::avx512:
          return avx512Validation;
        case KernelLevel::avx2:
          return avx2Validation;
        case KernelLevel::popcnt:
          return popcntValidation;
        // Portable leaves the switch for the shared return below, which is also the only answer in
        // a build without the x86 sets, where level goes unread.
        case KernelLevel::portable:
          break;
      }
#endif
      return portableValidation;
    }

  }  // namespace kernels
}  // namespace bitmap32
