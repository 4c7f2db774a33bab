#ifndef BITMAP32_PORTABLE_VALIDATION_H
#define BITMAP32_PORTABLE_VALIDATION_H

// Checks a portable Roaring image before the library's decoder sees it. The library's decoder trusts the contents
// of an image (sorted arrays, bitset cardinalities, run order) and prints to stderr when it gives up, so every image
// from outside is checked here first. Needs no V8 or Node.js header.

#include <cstddef>
#include <cstdint>

#include "engine/kernels/levels.h"

namespace bitmap32 {

  /**
   * True when data[0, length) begins with a complete, well-formed portable image: a known cookie, a container count
   * from 1 to 65536 (0 only with the cookie that stores the count), header sections and every container inside the
   * given bytes, keys strictly increasing, array containers strictly increasing, bitset containers holding exactly
   * their stated cardinality, run containers in increasing order, separated, ending at or below 65535 and adding up
   * to their stated cardinality. Bytes after the image are not looked at. Reads nothing outside the given bytes;
   * keeps no state, so it may run on any thread.
   */
  bool isValidPortableImage(const unsigned char * data, size_t length);

  /** The kernel level the checks run (every level has routines of its own here). */
  kernels::KernelLevel validationLevel();

  /**
   * Makes the checks run the given level's routines (at most the process's level) from now on; for the fuzz target,
   * which compares the levels. Not thread-safe: call before any check.
   */
  void useValidationLevel(kernels::KernelLevel level);

  // The container checks on their own, for a decoder that checks each container after copying it.

  /** count 16-bit values, each greater than the one before. */
  bool areArrayValuesValid(const unsigned char * values, uint32_t count);

  /** The number of bits set in the 8192 bytes of a bitset container. */
  uint32_t bitsetValueCount(const unsigned char * words);

  /** count (value, length) runs, increasing, separated, ending at or below 65535, covering cardinality values. */
  bool areRunValuesValid(const unsigned char * runs, uint32_t count, uint32_t cardinality);

}  // namespace bitmap32

#endif
