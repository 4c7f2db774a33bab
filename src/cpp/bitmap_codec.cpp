#include "bitmap_codec.h"

#include <cstdint>
#include <cstring>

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

  bool decodePortableUnchecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    size_t bytesRead = 0;
    // On failure the library has already released what it built.
    return ra_portable_deserialize(
      &out.high_low_container, reinterpret_cast<const char *>(data), length, &bytesRead);
  }

  namespace {

    // Layout of the portable format.
    constexpr uint32_t cookieWithoutRuns = 12346;  // 32-bit cookie, then a 32-bit container count
    constexpr uint32_t cookieWithRuns = 12347;     // low 16 bits; the high 16 bits hold the container count - 1
    constexpr uint32_t maxContainers = 65536;
    constexpr uint32_t offsetsThreshold = 4;       // run-format images store offsets from this many containers on
    constexpr uint32_t maxArrayCardinality = 4096; // non-run containers above this are bitsets
    constexpr size_t bitsetBytes = 8192;

    // The input may be memory that JavaScript or another thread changes while it is decoded (a job on the thread
    // pool, a SharedArrayBuffer). Each header field is therefore loaded exactly once, through volatile reads the
    // compiler cannot repeat, and every container is copied into its own storage before it is checked, so what is
    // checked is what is kept. Fields are little-endian, as the library writes them on the targets Node.js runs on.
    inline uint32_t loadOnce8(const unsigned char * p) { return *static_cast<const volatile unsigned char *>(p); }

    inline uint32_t loadOnce16(const unsigned char * p) {
      const volatile unsigned char * v = p;
      return static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8);
    }

    inline uint32_t loadOnce32(const unsigned char * p) {
      const volatile unsigned char * v = p;
      return static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) | (static_cast<uint32_t>(v[2]) << 16) |
             (static_cast<uint32_t>(v[3]) << 24);
    }

    /** Copies, checks and builds one container; null when the bytes are short or the contents malformed. */
    void * readContainer(const unsigned char * data, size_t length, size_t & position, bool isRun, uint32_t cardinality,
      uint8_t & typecode) {
      if (isRun) {
        if (length - position < 2) {
          return nullptr;
        }
        const uint32_t runCount = loadOnce16(data + position);
        position += 2;
        const size_t runBytes = static_cast<size_t>(runCount) * 4;
        if (runCount == 0 || length - position < runBytes) {
          return nullptr;
        }
        run_container_t * run = run_container_create_given_capacity(static_cast<int32_t>(runCount));
        if (run == nullptr) {
          return nullptr;
        }
        std::memcpy(run->runs, data + position, runBytes);
        run->n_runs = static_cast<int32_t>(runCount);
        if (!areRunValuesValid(reinterpret_cast<const unsigned char *>(run->runs), runCount, cardinality)) {
          run_container_free(run);
          return nullptr;
        }
        position += runBytes;
        typecode = RUN_CONTAINER_TYPE_CODE;
        return run;
      }
      if (cardinality > maxArrayCardinality) {
        if (length - position < bitsetBytes) {
          return nullptr;
        }
        bitset_container_t * bitset = bitset_container_create();
        if (bitset == nullptr) {
          return nullptr;
        }
        std::memcpy(bitset->array, data + position, bitsetBytes);
        if (bitsetValueCount(reinterpret_cast<const unsigned char *>(bitset->array)) != cardinality) {
          bitset_container_free(bitset);
          return nullptr;
        }
        bitset->cardinality = static_cast<int32_t>(cardinality);
        position += bitsetBytes;
        typecode = BITSET_CONTAINER_TYPE_CODE;
        return bitset;
      }
      const size_t arrayBytes = static_cast<size_t>(cardinality) * 2;
      if (length - position < arrayBytes) {
        return nullptr;
      }
      array_container_t * array = array_container_create_given_capacity(static_cast<int32_t>(cardinality));
      if (array == nullptr) {
        return nullptr;
      }
      std::memcpy(array->array, data + position, arrayBytes);
      if (!areArrayValuesValid(reinterpret_cast<const unsigned char *>(array->array), cardinality)) {
        array_container_free(array);
        return nullptr;
      }
      array->cardinality = static_cast<int32_t>(cardinality);
      position += arrayBytes;
      typecode = ARRAY_CONTAINER_TYPE_CODE;
      return array;
    }

  }  // namespace

  bool decodePortableChecked(const unsigned char * data, size_t length, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    if (data == nullptr || length < 4) {
      return false;
    }
    size_t position = 4;
    const uint32_t cookie = loadOnce32(data);
    bool hasRuns;
    uint32_t count;
    if ((cookie & 0xFFFF) == cookieWithRuns) {
      hasRuns = true;
      count = (cookie >> 16) + 1;  // 1..65536: this layout has no empty bitmap
    } else if (cookie == cookieWithoutRuns) {
      hasRuns = false;
      if (length - position < 4) {
        return false;
      }
      count = loadOnce32(data + position);
      position += 4;
      if (count > maxContainers) {
        return false;
      }
    } else {
      return false;
    }

    const unsigned char * runFlags = nullptr;
    if (hasRuns) {
      const size_t flagBytes = (static_cast<size_t>(count) + 7) / 8;
      if (length - position < flagBytes) {
        return false;
      }
      runFlags = data + position;
      position += flagBytes;
    }
    const size_t headerBytes = static_cast<size_t>(count) * 4;
    if (length - position < headerBytes) {
      return false;
    }
    const unsigned char * keysAndCardinalities = data + position;
    position += headerBytes;
    // The offsets repeat what the sequential layout says; they only have to be inside the bytes.
    if (!hasRuns || count >= offsetsThreshold) {
      if (length - position < headerBytes) {
        return false;
      }
      position += headerBytes;
    }
    if (count == 0) {
      return true;
    }

    roaring_array_t & ra = out.high_low_container;
    if (!ra_init_with_capacity(&ra, count)) {
      std::memset(&out, 0, sizeof(out));
      return false;
    }
    int32_t previousKey = -1;
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t key = static_cast<int32_t>(loadOnce16(keysAndCardinalities + 4 * k));
      const uint32_t cardinality = loadOnce16(keysAndCardinalities + 4 * k + 2) + 1;
      const bool isRun = hasRuns && ((loadOnce8(runFlags + k / 8) >> (k % 8)) & 1) != 0;
      uint8_t typecode = 0;
      void * container =
        key > previousKey ? readContainer(data, length, position, isRun, cardinality, typecode) : nullptr;
      if (container == nullptr) {
        ra_clear(&ra);
        std::memset(&out, 0, sizeof(out));
        return false;
      }
      previousKey = key;
      ra.keys[k] = static_cast<uint16_t>(key);
      ra.containers[k] = container;
      ra.typecodes[k] = typecode;
      ra.size = static_cast<int32_t>(k + 1);
    }
    return true;
  }

  const char * decodeBitmap(const unsigned char * data, size_t length, bool portable, roaring_bitmap_t & out) {
    std::memset(&out, 0, sizeof(out));
    if (data == nullptr || length == 0) {
      return nullptr;
    }
    if (portable) {
      return decodePortableChecked(data, length, out) ? nullptr : messagePortableFailed;
    }
    switch (loadOnce8(data)) {
      case nativeKindArray: {
        if (length < 5) {
          return messageWrongCardinalityHeader;
        }
        const uint64_t count = loadOnce32(data + 1);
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
