#ifndef BITMAP32_PORTABLE_VALIDATION_H
#define BITMAP32_PORTABLE_VALIDATION_H

// Checks a portable Roaring image before the library's decoder sees it. The library's decoder trusts the contents
// of an image (sorted arrays, bitset cardinalities, run order) and prints to stderr when it gives up, so every image
// from outside is checked here first. Needs no V8 or Node.js header.

#include <cstddef>
#include <cstdint>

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

}  // namespace bitmap32

#endif
