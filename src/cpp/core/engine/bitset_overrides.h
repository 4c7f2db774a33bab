#pragma once
// The library's bitset-container routines that this addon defines again over its own kernels (see
// bitset_overrides.cpp for why and where that is done), and the load-time probe of which of them the library reaches.

#include <cstdint>

// Every definition the library is to reach keeps default visibility whatever the build's flags (-fvisibility=hidden
// would otherwise take them out of the dynamic symbol table and silently turn them off).
#define BITMAP32_EXPORT __attribute__((visibility("default")))

namespace bitmap32 {
  namespace kernels {

    /** The definitions, one bit each in the probe's masks. */
    enum Override : int {
      orCounted, orUncounted, xorUncounted, andJustCard, computeCardinality, intersect, isSubset, intersection,
      intersectionInPlace, xorNew, xorInPlace, andNotNew, andNotInPlace, arrayFromBitset, overrideCount
    };

    /** The library's name of a definition. */
    const char * overrideName(int which);

    /** Number of definitions built in: overrideCount with CRoaring 0.2.x, none for later versions. */
    int overridesDefined();

    /** Who runs the library's bitset-container routines, as the probe at load found. */
    enum class OverrideRunner {
      thisCopy,     // every definition here is reached
      anotherCopy,  // another copy of the addon in this process defined them first: the library reaches its ones
      partly,       // some definitions are reached, others not
      library,      // none is reached: the library runs its own (or nothing is defined for its version)
    };

    struct OverrideReport {
      OverrideRunner runner = OverrideRunner::library;
      /** The kernel level the library's bitset routines run on (this copy's or the other's), or null. */
      const char * level = nullptr;
      uint32_t reachedHere = 0;       // a bit per Override
      uint32_t reachedElsewhere = 0;  // reached in another copy
      /** The file of the other copy of the addon found in the process (the one reached, if any), or null. */
      const char * otherCopy = nullptr;
    };

    /** Probed once, on first call, by running one library operation per definition and watching which are reached. */
    const OverrideReport & overrideReport();

    /** overrideReport().level: the level the library's bitset routines run on, or null where it runs its own. */
    const char * libraryBitsetKernels();

    /** Makes this copy's definitions record when they are reached (on), or stops it and returns what they recorded. */
    uint32_t watchOverrides(bool on);

  }  // namespace kernels
}  // namespace bitmap32
