#ifndef BITMAP32_CORE_BITMAP64_CODEC_H
#define BITMAP32_CORE_BITMAP64_CODEC_H

// The portable 64-bit byte form: an 8-byte little-endian count of buckets, then for each bucket in ascending order
// its 4-byte little-endian high half and that bucket's portable 32-bit image. Needs no V8 or Node.js header, so the
// fuzz target builds it with the 32-bit codec and libroaring.

#include <cstddef>
#include <cstdint>

#include "buckets.h"

namespace bitmap64 {

  /** Bytes that serialize writes for these buckets. */
  size_t serializedSize(const Buckets & buckets);

  /** Writes the image into out[0, serializedSize(buckets)). */
  void serialize(const Buckets & buckets, unsigned char * out);

  enum class DecodeResult { ok, invalid, outOfMemory };

  /**
   * Decodes the image at the start of data[0, length) into out (which it replaces). Checks everything: the count
   * against the bytes present (every bucket takes at least 12), keys strictly ascending, each bucket through the
   * validated 32-bit decoder. Buckets that hold no value are accepted and dropped. Bytes after the image are
   * ignored; with imageBytes given, it receives the image's length. Reads each byte once, keeps no state: safe on
   * any thread and on bytes that change meanwhile. On failure out is empty and nothing was printed.
   */
  DecodeResult deserialize(const unsigned char * data, size_t length, Buckets & out, size_t * imageBytes = nullptr);

  /**
   * Decodes Java's Roaring64NavigableMap.serialize() layout: one byte (1 when the map kept its buckets in signed
   * 32-bit order, else 0), a big-endian 32-bit bucket count, then per bucket, in the map's order, a big-endian
   * 32-bit high half and that bucket's portable 32-bit image. Validated as deserialize validates the portable form.
   */
  DecodeResult deserializeNavigableMap(const unsigned char * data, size_t length, Buckets & out,
    size_t * imageBytes = nullptr);

  /**
   * The length of the portable 64-bit image at the start of data[0, length), read from the count, the keys and
   * each bucket's header and container descriptions without decoding; 0 when the bytes there are not a complete
   * image. The containers' contents are checked only by deserialize.
   */
  size_t imageSizeOf(const unsigned char * data, size_t length);

  /**
   * Reads a bucket image of at most smallCapacity values, all in array containers, into lows[0, count), with the
   * checks of the validated decoder; false for any other image and for a damaged one.
   */
  bool readSmallImage(const unsigned char * data, size_t length, uint32_t * lows, uint32_t & count);

  /** What bytes that are not a portable 64-bit image look like, for the message that refuses them. */
  enum class Foreign {
    none,
    navigableMap,    // Java's Roaring64NavigableMap.serialize() layout
    signedPortable,  // the portable form with its buckets in signed order (a signedLongs map's serializePortable)
    javaTagged,      // a first byte of 0 or 1, as Java's Roaring64Bitmap.serialize() layout begins
  };
  Foreign recognize(const unsigned char * data, size_t length);

}  // namespace bitmap64

#endif
