/*
 * Turns bitmaps into the portable and native byte forms and back. Writing takes two steps: a
 * layout is worked out first, fixing the form and the exact byte count, and the writer then
 * follows it without deciding anything again. In the native form the first byte selects between a
 * flat array of values and a portable image, and both reading routines branch on that byte. Sizing
 * walks only the structure of an image, while decoding builds containers through the engine.
 */
#include "bitmap_codec.h"

#include <cstdint>
#include <cstring>

#include "../messages.h"
#include "portable_format.h"

namespace bitmap32 {

  namespace {
    // The native kind-1 body (count and values) may not be larger than this.
    constexpr uint64_t maxArrayBodyBytes = 0xFFFFFD;
  }  // namespace

  SerializedLayout layoutFor(bool portable, size_t portableBytes, uint64_t cardinality) {
    SerializedLayout layout;
    layout.portable = portable;
    if (portable) {
      layout.bytes = portableBytes;
      return layout;
    }
    layout.cardinality = cardinality;
    // The body is the 4-byte count plus 4 bytes per value, in 64 bits. The cap lets through
    // 4194302 values (16777212 bytes) but not 4194303 (16777216 bytes).
    const uint64_t arrayBody = 4 + 4 * layout.cardinality;
    // A tie goes to the flat array: it is cheaper to write and to read back.
    layout.arrayKind = arrayBody <= maxArrayBodyBytes && static_cast<uint64_t>(portableBytes) >= arrayBody;
    // The extra byte is the kind byte. Three values with a 22-byte portable image give a body of
    // 16, so the array is chosen and 17 bytes are written.
    layout.bytes = layout.arrayKind ? static_cast<size_t>(1 + arrayBody) : portableBytes + 1;
    return layout;
  }

  SerializedLayout layoutOf(const roaring_bitmap_t & bitmap, bool portable) {
    const size_t portableBytes = roaring_bitmap_portable_size_in_bytes(&bitmap);
    // Counting is skipped for the portable form, whose layout keeps cardinality 0.
    return layoutFor(portable, portableBytes, portable ? 0 : roaring_bitmap_get_cardinality(&bitmap));
  }

  void writeSerialized(const roaring_bitmap_t & bitmap, const SerializedLayout & layout, unsigned char * out) {
    if (layout.portable) {
      roaring_bitmap_portable_serialize(&bitmap, reinterpret_cast<char *>(out));
    } else if (!layout.arrayKind) {
      out[0] = nativeKindPortable;
      roaring_bitmap_portable_serialize(&bitmap, reinterpret_cast<char *>(out + 1));
    } else {
      // The narrowing loses nothing, because the array kind is chosen only under the body cap. The
      // count goes out low byte first: 300 becomes 44, 1, 0, 0.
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

  namespace {

    /** Accepts every container: the walk alone checks the structure and finds the end. */
    struct StructureWalk {
      bool begin(uint32_t) { return true; }
      bool container(const portable::Container &) { return true; }
    };

    size_t portableImageBytes(const unsigned char * data, size_t length) {
      StructureWalk walk;
      size_t bytes = 0;
      return portable::walkImage(data, length, walk, &bytes) ? bytes : 0;
    }

  }  // namespace

  uint64_t serializedSizeOf(const unsigned char * data, size_t length, bool portable) {
    if (data == nullptr || length == 0) {
      return 0;
    }
    if (portable) {
      return portableImageBytes(data, length);
    }
    switch (portable::loadOnce8(data)) {
      case nativeKindArray: {
        if (length < 5) {
          return 0;
        }
        // Widened before multiplying: a count of 4294967295 gives 17179869185 here, where 32-bit
        // arithmetic would wrap to a small size and pass the length test.
        const uint64_t bytes = 5 + 4 * static_cast<uint64_t>(portable::loadOnce32(data + 1));
        return bytes <= static_cast<uint64_t>(length) ? bytes : 0;
      }
      case nativeKindPortable: {
        const size_t inner = portableImageBytes(data + 1, length - 1);
        // A failed walk must stay 0; adding the kind byte regardless would report a size of 1.
        return inner == 0 ? 0 : static_cast<uint64_t>(inner) + 1;
      }
      default:
        return 0;
    }
  }

  engine::BitmapPtr decodePortableCheckedNew(const unsigned char * data, size_t length, size_t & imageBytes) {
    engine::Bitmap decoded;
    if (!engine::decodePortableChecked(data, length, decoded, imageBytes)) {
      return nullptr;
    }
    return decoded.release();
  }

  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, engine::Bitmap & out) {
    // Clearing comes before any return, so refused or empty input never leaves old content in out.
    out.clear();
    if (data == nullptr || length == 0) {
      return nullptr;
    }
    if (portable) {
      return engine::decodePortableChecked(data, length, out) ? nullptr : messages::portableFailed;
    }
    switch (portable::loadOnce8(data)) {
      case nativeKindArray: {
        if (length < 5) {
          return messages::wrongCardinalityHeader;
        }
        const uint64_t count = portable::loadOnce32(data + 1);
        // The length must match exactly, while serializedSizeOf accepts a longer buffer: a count
        // of 3 needs 17 bytes, and 18 are refused.
        if (static_cast<uint64_t>(length) != 5 + 4 * count) {
          return messages::wrongCardinalityHeader;
        }
        // The values sit at offset 5, unaligned; the library reads them through plain loads, which x86 and the
        // other little-endian targets Node.js runs on allow.
        roaring_bitmap_add_many(out.get(), static_cast<size_t>(count), reinterpret_cast<const uint32_t *>(data + 5));
        // Run conversion goes first, so that the shrink also trims what the conversion leaves.
        roaring_bitmap_run_optimize(out.get());
        roaring_bitmap_shrink_to_fit(out.get());
        return nullptr;
      }
      case nativeKindPortable:
        return engine::decodePortableChecked(data + 1, length - 1, out) ? nullptr : messages::nativePortableFailed;
      default:
        return messages::invalidHeaderByte;
    }
  }

}  // namespace bitmap32
