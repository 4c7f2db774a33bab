#include "bitmap_codec.h"

#include <cstdint>
#include <cstring>

#include "portable_format.h"
#include "portable_validation.h"

// The container headers of this library version declare their functions without C linkage for C++.
extern "C" {
#include <roaring/containers/containers.h>
}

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
        const uint64_t bytes = 5 + 4 * static_cast<uint64_t>(portable::loadOnce32(data + 1));
        return bytes <= static_cast<uint64_t>(length) ? bytes : 0;
      }
      case nativeKindPortable: {
        const size_t inner = portableImageBytes(data + 1, length - 1);
        return inner == 0 ? 0 : static_cast<uint64_t>(inner) + 1;
      }
      default:
        return 0;
    }
  }

  bool decodePortableUnchecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    size_t bytesRead = 0;
    // On failure the library has already released what it built.
    return ra_portable_deserialize(
      &out.high_low_container, reinterpret_cast<const char *>(data), length, &bytesRead);
  }

  namespace {

    /**
     * Builds the containers of an image as the library's decoder does (the same kinds and capacities), copying
     * each container into its own storage before checking the copy, so that what is checked is what is kept even
     * when the bytes change meanwhile.
     */
    struct ImageDecoder {
      roaring_array_t & ra;

      bool begin(uint32_t count) { return count == 0 || ra_init_with_capacity(&this->ra, count); }

      bool container(const portable::Container & c) {
        void * built = nullptr;
        uint8_t typecode = 0;
        switch (c.kind) {
          case portable::ContainerKind::run: {
            run_container_t * run = run_container_create_given_capacity(static_cast<int32_t>(c.runCount));
            if (run == nullptr) {
              return false;
            }
            std::memcpy(run->runs, c.bytes, c.byteCount);
            run->n_runs = static_cast<int32_t>(c.runCount);
            if (!areRunValuesValid(reinterpret_cast<const unsigned char *>(run->runs), c.runCount, c.cardinality)) {
              run_container_free(run);
              return false;
            }
            built = run;
            typecode = RUN_CONTAINER_TYPE_CODE;
            break;
          }
          case portable::ContainerKind::bitset: {
            bitset_container_t * bitset = bitset_container_create();
            if (bitset == nullptr) {
              return false;
            }
            std::memcpy(bitset->array, c.bytes, c.byteCount);
            if (bitsetValueCount(reinterpret_cast<const unsigned char *>(bitset->array)) != c.cardinality) {
              bitset_container_free(bitset);
              return false;
            }
            bitset->cardinality = static_cast<int32_t>(c.cardinality);
            built = bitset;
            typecode = BITSET_CONTAINER_TYPE_CODE;
            break;
          }
          case portable::ContainerKind::array: {
            array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(c.cardinality));
            if (array == nullptr) {
              return false;
            }
            std::memcpy(array->array, c.bytes, c.byteCount);
            if (!areArrayValuesValid(reinterpret_cast<const unsigned char *>(array->array), c.cardinality)) {
              array_container_free(array);
              return false;
            }
            array->cardinality = static_cast<int32_t>(c.cardinality);
            built = array;
            typecode = ARRAY_CONTAINER_TYPE_CODE;
            break;
          }
        }
        const int32_t at = this->ra.size;
        this->ra.keys[at] = c.key;
        this->ra.containers[at] = built;
        this->ra.typecodes[at] = typecode;
        this->ra.size = at + 1;
        return true;
      }
    };

  }  // namespace

  namespace {

    /** ImageDecoder that also notes where the image ends: after its last container, or its 8 bytes when empty. */
    struct SizedImageDecoder {
      ImageDecoder inner;
      const unsigned char * base;
      size_t end = 0;

      bool begin(uint32_t count) {
        this->end = 8;  // an image of no containers is the cookie and the count
        return this->inner.begin(count);
      }

      bool container(const portable::Container & c) {
        this->end = static_cast<size_t>(c.bytes - this->base) + c.byteCount;
        return this->inner.container(c);
      }
    };

  }  // namespace

  bool decodePortableChecked(const unsigned char * data, size_t length, roaring_bitmap_t & out, size_t & imageBytes) {
    std::memset(&out, 0, sizeof(out));
    SizedImageDecoder decoder{ImageDecoder{out.high_low_container}, data};
    if (portable::walkImage(data, length, decoder)) {
      imageBytes = decoder.end;
      return true;
    }
    ra_clear(&out.high_low_container);
    std::memset(&out, 0, sizeof(out));
    imageBytes = 0;
    return false;
  }

  bool decodePortableChecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    size_t imageBytes = 0;
    return decodePortableChecked(data, length, out, imageBytes);
  }

  roaring_bitmap_t * decodePortableCheckedNew(const unsigned char * data, size_t length, size_t & imageBytes) {
    roaring_bitmap_t * bitmap = roaring_bitmap_create();
    if (bitmap == nullptr) {
      return nullptr;
    }
    // The empty bitmap's own storage goes first: the decoder fills the structure from zero.
    ra_clear(&bitmap->high_low_container);
    if (!decodePortableChecked(data, length, *bitmap, imageBytes)) {
      roaring_bitmap_free(bitmap);
      return nullptr;
    }
    return bitmap;
  }

  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    if (data == nullptr || length == 0) {
      return nullptr;
    }
    if (portable) {
      return decodePortableChecked(data, length, out) ? nullptr : messagePortableFailed;
    }
    switch (portable::loadOnce8(data)) {
      case nativeKindArray: {
        if (length < 5) {
          return messageWrongCardinalityHeader;
        }
        const uint64_t count = portable::loadOnce32(data + 1);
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
