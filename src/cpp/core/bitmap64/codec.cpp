#include "codec.h"

#include "../bitmap_codec.h"
#include "../portable_format.h"
#include "../portable_validation.h"

namespace bitmap64 {

  namespace {

    constexpr size_t countBytes = 8;
    constexpr size_t keyBytes = 4;
    // The smallest portable 32-bit image: the no-run cookie and a count of 0.
    constexpr size_t minimumImageBytes = 8;

    inline void storeLE32(unsigned char * out, uint32_t value) {
      for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<unsigned char>(value >> (8 * k));
      }
    }

    inline void storeLE64(unsigned char * out, uint64_t value) {
      for (int k = 0; k < 8; ++k) {
        out[k] = static_cast<unsigned char>(value >> (8 * k));
      }
    }

    /**
     * Reads a bucket image of no more than smallCapacity values, all in array containers, straight into the inline
     * values: the same walk and the same value checks as the 32-bit decoder, with each container's bytes read once
     * into a copy that is then checked. Any other image stops the walk and goes to the 32-bit decoder, which accepts
     * or refuses it as before.
     */
    struct SmallImage {
      uint32_t lows[smallCapacity] = {};
      uint32_t count = 0;

      bool begin(uint32_t containers) const { return containers <= smallCapacity; }

      bool container(const bitmap32::portable::Container & c) {
        if (c.kind != bitmap32::portable::ContainerKind::array || c.cardinality > smallCapacity - this->count) {
          return false;
        }
        unsigned char copy[2 * smallCapacity];
        for (size_t k = 0; k < c.byteCount; ++k) {
          copy[k] = static_cast<unsigned char>(bitmap32::portable::loadOnce8(c.bytes + k));
        }
        if (!bitmap32::areArrayValuesValid(copy, c.cardinality)) {
          return false;
        }
        for (uint32_t k = 0; k < c.cardinality; ++k) {
          const uint32_t low = static_cast<uint32_t>(copy[2 * k]) | (static_cast<uint32_t>(copy[2 * k + 1]) << 8);
          this->lows[this->count++] = (static_cast<uint32_t>(c.key) << 16) | low;
        }
        return true;
      }
    };

  }  // namespace

  size_t serializedSize(const Buckets & buckets) {
    size_t total = countBytes;
    for (const Bucket & bucket : buckets.list) {
      total += keyBytes + bucket.portableSize();
    }
    return total;
  }

  void serialize(const Buckets & buckets, unsigned char * out) {
    storeLE64(out, buckets.list.size());
    unsigned char * at = out + countBytes;
    for (const Bucket & bucket : buckets.list) {
      storeLE32(at, bucket.high);
      at += keyBytes;
      at += bucket.writePortable(at);
    }
  }

  DecodeResult deserialize(const unsigned char * data, size_t length, Buckets & out, size_t * imageBytes) {
    out.clear();
    if (data == nullptr || length < countBytes) {
      return DecodeResult::invalid;
    }
    const uint64_t count = static_cast<uint64_t>(bitmap32::portable::loadOnce32(data)) |
                           (static_cast<uint64_t>(bitmap32::portable::loadOnce32(data + 4)) << 32);
    // Each bucket takes its key and at least the smallest image, so the bytes present bound the count before any
    // memory is reserved for it.
    if (count > (length - countBytes) / (keyBytes + minimumImageBytes)) {
      return DecodeResult::invalid;
    }
    Buckets decoded;
    if (!decoded.list.reserve(static_cast<size_t>(count))) {
      return DecodeResult::outOfMemory;
    }
    size_t position = countBytes;
    int64_t previousKey = -1;
    for (uint64_t k = 0; k < count; ++k) {
      if (length - position < keyBytes) {
        return DecodeResult::invalid;
      }
      const uint32_t key = bitmap32::portable::loadOnce32(data + position);
      position += keyBytes;
      if (static_cast<int64_t>(key) <= previousKey) {
        return DecodeResult::invalid;
      }
      previousKey = key;
      size_t used = 0;
      SmallImage small;
      if (bitmap32::portable::walkImage(data + position, length - position, small, &used)) {
        position += used;
        if (small.count > 0) {
          static_cast<void>(decoded.list.emplace_back(key, small.lows, small.count));  // within the room reserved
        }
        continue;
      }
      BitmapPtr bits(bitmap32::decodePortableCheckedNew(data + position, length - position, used));
      if (!bits) {
        return DecodeResult::invalid;
      }
      position += used;
      if (!roaring_bitmap_is_empty(bits.get())) {
        static_cast<void>(decoded.list.emplace_back(key, std::move(bits)));
        decoded.list.back().settle();
      }
    }
    out = std::move(decoded);
    if (imageBytes != nullptr) {
      *imageBytes = position;
    }
    return DecodeResult::ok;
  }

}  // namespace bitmap64
