#ifndef BITMAP32_BITMAP_CODEC_H
#define BITMAP32_BITMAP_CODEC_H

// Both byte forms of a bitmap: the portable form (the published Roaring format, as the library writes it) and the
// native form (a kind byte, then either a count and a flat array of 32-bit values, or a portable image). Needs no
// V8 or Node.js header, so that the fuzz target and the benchmarks can build it on its own together with the rest
// of this folder and libroaring.

#include <roaring/roaring.h>

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"

namespace bitmap32 {

  /** Kind byte of the native form: a count and a flat array of 32-bit values follow. */
  constexpr unsigned char nativeKindArray = 1;
  /** Kind byte of the native form: a portable image follows. */
  constexpr unsigned char nativeKindPortable = 2;

  /** What serializing a bitmap in one of the forms writes, and how many bytes. */
  struct SerializedLayout {
    bool portable = false;   // the plain portable form
    bool arrayKind = false;  // native form of kind 1 (otherwise kind 2 when not portable)
    uint64_t cardinality = 0;
    size_t bytes = 0;
  };

  /**
   * The layout of bitmap in the portable form (portable true) or in the native form, where kind 1 is chosen while
   * its body (4 + 4 x cardinality bytes) is at most 16777213 bytes and not larger than the portable image.
   */
  SerializedLayout layoutOf(const roaring_bitmap_t & bitmap, bool portable);

  /** The layout of a set of cardinality values whose portable image takes portableBytes, as layoutOf chooses it. */
  SerializedLayout layoutFor(bool portable, size_t portableBytes, uint64_t cardinality);

  inline bool sameLayout(const SerializedLayout & a, const SerializedLayout & b) {
    return a.portable == b.portable && a.arrayKind == b.arrayKind && a.cardinality == b.cardinality &&
           a.bytes == b.bytes;
  }

  /** Writes bitmap as layout (from layoutOf of the same, unchanged bitmap) says into out[0, layout.bytes). */
  void writeSerialized(const roaring_bitmap_t & bitmap, const SerializedLayout & layout, unsigned char * out);

  /**
   * The length of the image at the start of data[0, length) in the portable form (portable true) or the native
   * form, read from its header and container descriptions without decoding the containers; 0 when the bytes there
   * are not a complete image of that form (an unknown header, container descriptions out of order, or a container
   * that does not fit in the bytes). Trusts no length it reads; reads nothing outside the bytes. The contents of
   * the containers are checked only when the image is decoded.
   */
  uint64_t serializedSizeOf(const unsigned char * data, size_t length, bool portable);

  /**
   * Decodes data[0, length) into out: the portable form when portable is true, otherwise the native form. out is
   * first set to the empty bitmap; null or empty input gives the empty bitmap. Returns null on success, otherwise
   * one of the fixed texts of messages.h, and out then owns no memory. Reads only the given bytes, writes only out,
   * keeps no state: reentrant and safe on any thread. Bytes after a complete image are ignored.
   */
  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, engine::Bitmap & out);

  /**
   * The validated portable decode (engine::decodePortableChecked) into a library-allocated bitmap of its own, freed
   * by its owner; imageBytes receives how many bytes the image occupies (bytes after it not counted). Null when the
   * image is refused or memory runs out.
   */
  engine::BitmapPtr decodePortableCheckedNew(const unsigned char * data, size_t length, size_t & imageBytes);

}  // namespace bitmap32

#endif
