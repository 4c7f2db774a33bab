#ifndef BITMAP32_BITMAP_DECODING_H
#define BITMAP32_BITMAP_DECODING_H

// Decoding of both byte forms of a bitmap into a bare roaring_bitmap_t. Needs no V8 or Node.js header, so that the
// fuzz target and the benchmarks can build it on its own together with portable_validation.cpp and libroaring.

#include <roaring/roaring.h>

#include <cstddef>

namespace bitmap32 {

  /** Kind byte of the native form: a count and a flat array of 32-bit values follow. */
  constexpr unsigned char nativeKindArray = 1;
  /** Kind byte of the native form: a portable image follows. */
  constexpr unsigned char nativeKindPortable = 2;

  extern const char * const messagePortableFailed;
  extern const char * const messageNativePortableFailed;
  extern const char * const messageWrongCardinalityHeader;
  extern const char * const messageInvalidHeaderByte;

  /**
   * Decodes data[0, length) into out: the portable form when portable is true, otherwise the native form. out is
   * first set to the empty bitmap; null or empty input gives the empty bitmap. Returns null on success, otherwise
   * one of the fixed messages above, and out then owns no memory. Reads only the given bytes, writes only out,
   * keeps no state: reentrant and safe on any thread. Bytes after a complete image are ignored.
   */
  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, roaring_bitmap_t & out);

  /**
   * The portable decode as decodeBitmap does it: validation (isValidPortableImage), then the library's
   * ra_portable_deserialize. True on success; on failure out is empty and nothing was printed.
   */
  bool decodePortableChecked(const unsigned char * data, size_t length, roaring_bitmap_t & out);

  /**
   * The library's own portable decode alone, without validation: for measuring what the validation costs, and only
   * ever on trusted bytes (the library prints to stderr and trusts the contents).
   */
  bool decodePortableUnchecked(const unsigned char * data, size_t length, roaring_bitmap_t & out);

}  // namespace bitmap32

#endif
