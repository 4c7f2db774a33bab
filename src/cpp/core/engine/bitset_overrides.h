#pragma once
// The library's bitset-container routines that this addon defines again over its own kernels (see
// bitset_overrides.cpp for why and where that is done).

namespace bitmap32 {
  namespace kernels {

    /**
     * The name of the kernel level the linked library's bitset routines run on ("avx512", "avx2", "popcnt",
     * "portable"), or null where the library runs its own. Checked once, on first call, by running one of the
     * library's operations and watching whether it reached a definition of ours.
     */
    const char * libraryBitsetKernels();

  }  // namespace kernels
}  // namespace bitmap32
