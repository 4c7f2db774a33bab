/*
 * Turns untrusted-length byte input into a roaring_bitmap_t and reports failure through a fixed
 * message pointer. decodeBitmap settles empty input first, then either hands the bytes to the
 * portable path or switches on the kind byte. Both portable routes go through
 * decodePortableChecked, which validates before the library parses; the flat array form is checked
 * by exact length and then bulk-added. The functions that fill out zero it first, so an early
 * return leaves an empty bitmap.
 */
#include "bitmap_decoding.h"

#include <cstdint>
#include <cstring>

#include "portable_validation.h"

namespace bitmap32 {

  const char * const messagePortableFailed = "RoaringBitmap32::deserialize - portable deserialization failed";
  const char * const messageNativePortableFailed = "RoaringBitmap32::deserialize - deserialization failed";
  const char * const messageWrongCardinalityHeader =
    "RoaringBitmap32::deserialize - corrupted data, wrong cardinality header";
  const char * const messageInvalidHeaderByte = "RoaringBitmap32::deserialize - invalid portable header byte";

  bool decodePortableUnchecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    size_t bytesRead = 0;
    // On failure the library has already released what it built.
    return ra_portable_deserialize(
      &out.high_low_container, reinterpret_cast<const char *>(data), length, &bytesRead);
  }

  bool decodePortableChecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    if (!isValidPortableImage(data, length)) {
      return false;
    }
    return decodePortableUnchecked(data, length, out);
  }

  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    if (data == nullptr || length == 0) {
      return nullptr;
    }
    if (portable) {
      return decodePortableChecked(data, length, out) ? nullptr : messagePortableFailed;
    }
    switch (data[0]) {
      case nativeKindArray: {
        if (length < 5) {
          return messageWrongCardinalityHeader;
        }
        // Each byte is widened before its shift, so a fourth byte of 128 or more cannot run into
        // an int's sign bit.
        const uint64_t count = static_cast<uint64_t>(data[1]) | (static_cast<uint64_t>(data[2]) << 8) |
                               (static_cast<uint64_t>(data[3]) << 16) | (static_cast<uint64_t>(data[4]) << 24);
        // Compared in 64 bits, so the largest count cannot wrap. The length must match exactly: a
        // count of 3 needs 5 + 12 = 17 bytes, and 16 or 18 are refused.
        if (static_cast<uint64_t>(length) != 5 + 4 * count) {
          return messageWrongCardinalityHeader;
        }
        // The values sit at offset 5, unaligned; the library reads them through plain loads, which x86 and the
        // other little-endian targets Node.js runs on allow.
        roaring_bitmap_add_many(&out, static_cast<size_t>(count), reinterpret_cast<const uint32_t *>(data + 5));
        // Run conversion comes first, since it can replace containers; shrinking then trims the
        // capacity of those that remain.
        roaring_bitmap_run_optimize(&out);
        roaring_bitmap_shrink_to_fit(&out);
        return nullptr;
      }
      case nativeKindPortable:
        // The kind byte is skipped, so the validator may be given a length of 0.
        return decodePortableChecked(data + 1, length - 1, out) ? nullptr : messageNativePortableFailed;
      default:
        return messageInvalidHeaderByte;
    }
  }

}  // namespace bitmap32
