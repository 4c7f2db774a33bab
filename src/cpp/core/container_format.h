#ifndef BITMAP32_CORE_CONTAINER_FORMAT_H
#define BITMAP32_CORE_CONTAINER_FORMAT_H

// The numbers of the Roaring format that every part of the addon shares: the one place they are written down.

#include <cstddef>
#include <cstdint>

namespace bitmap32 {
  namespace format {

    /** An array container holds 1 to this many values; a non-run container with more is a bitset. */
    constexpr uint32_t arrayMaxCardinality = 4096;

    /** A bitset container's 2^16 bits as 64-bit words, and as bytes. */
    constexpr uint32_t bitsetWords = 1024;
    constexpr size_t bitsetBytes = bitsetWords * sizeof(uint64_t);

  }  // namespace format
}  // namespace bitmap32

#endif
