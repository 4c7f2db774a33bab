// The POPCNT validation routines: the bitset count with the hardware instruction; arrays and runs as portable.
#include "../validation.h"

#if BITMAP32_KERNELS_X86

namespace bitmap32 {
  namespace kernels {

    namespace {

      __attribute__((target("popcnt"))) uint32_t popcountHardware(const unsigned char * words) {
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (size_t i = 0; i < format::bitsetWords; i += 4) {
          a += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8)));
          b += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 8)));
          c += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 16)));
          d += static_cast<uint64_t>(__builtin_popcountll(load64(words + i * 8 + 24)));
        }
        return static_cast<uint32_t>(a + b + c + d);
      }

    }  // namespace

    const ValidationKernels popcntValidation = {popcountHardware, isStrictlyIncreasingPortable, tallyRunsFromStart};

  }  // namespace kernels
}  // namespace bitmap32

#endif
