#include "bitmap_codec.h"

#include <cstdint>
#include <cstring>

#include "portable_validation.h"

namespace bitmap32 {

  const char * const messagePortableFailed = "RoaringBitmap32::deserialize - portable deserialization failed";
  const char * const messageNativePortableFailed = "RoaringBitmap32::deserialize - deserialization failed";
  const char * const messageWrongCardinalityHeader =
    "RoaringBitmap32::deserialize - corrupted data, wrong cardinality header";
  const char * const messageInvalidHeaderByte = "RoaringBitmap32::deserialize - invalid portable header byte";

  namespace {
    // The native kind-1 body (count and values) may not be larger than this.
    constexpr uint64_t maxArrayBodyBytes = 0xFFFFFD;
  }  // namespace

  SerializedLayout layoutOf(const roaring_bitmap_t & bitmap, bool portable) {
    SerializedLayout layout;
    layout.portable = portable;
    const size_t portableBytes = roaring_bitmap_portable_size_in_bytes(&bitmap);
    if (portable) {
      layout.bytes = portableBytes;
      return layout;
    }
    layout.cardinality = roaring_bitmap_get_cardinality(&bitmap);
    const uint64_t arrayBody = 4 + 4 * layout.cardinality;
    // A tie goes to the flat array: it is cheaper to write and to read back.
    layout.arrayKind = arrayBody <= maxArrayBodyBytes && static_cast<uint64_t>(portableBytes) >= arrayBody;
    layout.bytes = layout.arrayKind ? static_cast<size_t>(1 + arrayBody) : portableBytes + 1;
    return layout;
  }

  void writeSerialized(const roaring_bitmap_t & bitmap, const SerializedLayout & layout, unsigned char * out) {
    if (layout.portable) {
      roaring_bitmap_portable_serialize(&bitmap, reinterpret_cast<char *>(out));
    } else if (!layout.arrayKind) {
      out[0] = nativeKindPortable;
      roaring_bitmap_portable_serialize(&bitmap, reinterpret_cast<char *>(out + 1));
    } else {
      const uint32_t count = static_cast<uint32_t>(layout.cardinality);
      out[0] = nativeKindArray;
      out[1] = static_cast<unsigned char>(count);
      out[2] = static_cast<unsigned char>(count >> 8);
      out[3] = static_cast<unsigned char>(count >> 16);
      out[4] = static_cast<unsigned char>(count >> 24);
      // Offset 5 is unaligned; the library writes through plain stores, which every target Node.js runs on allows.
      roaring_bitmap_to_uint32_array(&bitmap, reinterpret_cast<uint32_t *>(out + 5));
    }
  }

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
        const uint64_t count = static_cast<uint64_t>(data[1]) | (static_cast<uint64_t>(data[2]) << 8) |
                               (static_cast<uint64_t>(data[3]) << 16) | (static_cast<uint64_t>(data[4]) << 24);
        if (static_cast<uint64_t>(length) != 5 + 4 * count) {
          return messageWrongCardinalityHeader;
        }
        // The values sit at offset 5, unaligned; the library reads them through plain loads, which x86 and the
        // other little-endian targets Node.js runs on allow.
        roaring_bitmap_add_many(&out, static_cast<size_t>(count), reinterpret_cast<const uint32_t *>(data + 5));
        roaring_bitmap_run_optimize(&out);
        roaring_bitmap_shrink_to_fit(&out);
        return nullptr;
      }
      case nativeKindPortable:
        return decodePortableChecked(data + 1, length - 1, out) ? nullptr : messageNativePortableFailed;
      default:
        return messageInvalidHeaderByte;
    }
  }

}  // namespace bitmap32
