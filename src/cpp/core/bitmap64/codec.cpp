#include "codec.h"

#include <algorithm>
#include <climits>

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

  bool readSmallImage(const unsigned char * data, size_t length, uint32_t * lows, uint32_t & count) {
    SmallImage small;
    if (!bitmap32::portable::walkImage(data, length, small)) {
      return false;
    }
    for (uint32_t k = 0; k < small.count; ++k) {
      lows[k] = small.lows[k];
    }
    count = small.count;
    return true;
  }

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

  namespace {

    inline uint32_t loadBE32(const unsigned char * at) {
      const uint32_t le = bitmap32::portable::loadOnce32(at);
      return ((le & 0xFFu) << 24) | ((le & 0xFF00u) << 8) | ((le >> 8) & 0xFF00u) | (le >> 24);
    }

    /**
     * Decodes the bucket image at data[position, length) under key into decoded (dropping it when it holds no
     * value) and moves position past it; false when it is not a valid portable 32-bit image.
     */
    bool decodeBucket(const unsigned char * data, size_t length, size_t & position, uint32_t key, Buckets & decoded) {
      size_t used = 0;
      SmallImage small;
      if (bitmap32::portable::walkImage(data + position, length - position, small, &used)) {
        position += used;
        if (small.count > 0) {
          static_cast<void>(decoded.list.emplace_back(key, small.lows, small.count));  // within the room reserved
        }
        return true;
      }
      BitmapPtr bits(bitmap32::decodePortableCheckedNew(data + position, length - position, used));
      if (!bits) {
        return false;
      }
      position += used;
      if (!roaring_bitmap_is_empty(bits.get())) {
        static_cast<void>(decoded.list.emplace_back(key, std::move(bits)));
        decoded.list.back().settle();
      }
      return true;
    }

    /** A key's place in the order the writer kept: unsigned, or signed 32-bit (the high bit first). */
    inline int64_t orderOf(uint32_t key, bool signedOrder) {
      return signedOrder ? static_cast<int64_t>(static_cast<int32_t>(key)) : static_cast<int64_t>(key);
    }

    /**
     * The buckets of count keys from data[position, length): a key (4 bytes, little- or big-endian) and a portable
     * image each, keys strictly ascending in the writer's order. A signed order is turned into the unsigned one.
     */
    DecodeResult decodeBuckets(const unsigned char * data, size_t length, size_t position, uint64_t count,
      bool bigEndianKeys, bool signedOrder, Buckets & out, size_t * imageBytes) {
      // Each bucket takes its key and at least the smallest image, so the bytes present bound the count before any
      // memory is reserved for it.
      if (count > (length - position) / (keyBytes + minimumImageBytes)) {
        return DecodeResult::invalid;
      }
      Buckets decoded;
      if (!decoded.list.reserve(static_cast<size_t>(count))) {
        return DecodeResult::outOfMemory;
      }
      int64_t previous = INT64_MIN;
      size_t negatives = 0;
      for (uint64_t k = 0; k < count; ++k) {
        if (length - position < keyBytes) {
          return DecodeResult::invalid;
        }
        const uint32_t key = bigEndianKeys ? loadBE32(data + position) : bitmap32::portable::loadOnce32(data + position);
        position += keyBytes;
        const int64_t order = orderOf(key, signedOrder);
        if (order <= previous) {
          return DecodeResult::invalid;
        }
        previous = order;
        const size_t before = decoded.list.size();
        if (!decodeBucket(data, length, position, key, decoded)) {
          return DecodeResult::invalid;
        }
        if (order < 0 && decoded.list.size() != before) {
          ++negatives;
        }
      }
      // Signed order puts the keys with the high bit set first; unsigned order puts them last.
      std::rotate(decoded.list.begin(), decoded.list.begin() + static_cast<std::ptrdiff_t>(negatives), decoded.list.end());
      out = std::move(decoded);
      if (imageBytes != nullptr) {
        *imageBytes = position;
      }
      return DecodeResult::ok;
    }

  }  // namespace

  DecodeResult deserialize(const unsigned char * data, size_t length, Buckets & out, size_t * imageBytes) {
    out.clear();
    if (data == nullptr || length < countBytes) {
      return DecodeResult::invalid;
    }
    const uint64_t count = static_cast<uint64_t>(bitmap32::portable::loadOnce32(data)) |
                           (static_cast<uint64_t>(bitmap32::portable::loadOnce32(data + 4)) << 32);
    return decodeBuckets(data, length, countBytes, count, false, false, out, imageBytes);
  }

  DecodeResult deserializeNavigableMap(const unsigned char * data, size_t length, Buckets & out, size_t * imageBytes) {
    out.clear();
    if (data == nullptr || length < 5) {
      return DecodeResult::invalid;
    }
    const unsigned char flag = static_cast<unsigned char>(bitmap32::portable::loadOnce8(data));
    if (flag > 1) {
      return DecodeResult::invalid;
    }
    return decodeBuckets(data, length, 5, loadBE32(data + 1), true, flag == 1, out, imageBytes);
  }

  size_t imageSizeOf(const unsigned char * data, size_t length) {
    if (data == nullptr || length < countBytes) {
      return 0;
    }
    const uint64_t count = static_cast<uint64_t>(bitmap32::portable::loadOnce32(data)) |
                           (static_cast<uint64_t>(bitmap32::portable::loadOnce32(data + 4)) << 32);
    if (count > (length - countBytes) / (keyBytes + minimumImageBytes)) {
      return 0;
    }
    size_t position = countBytes;
    int64_t previous = -1;
    for (uint64_t k = 0; k < count; ++k) {
      if (length - position < keyBytes) {
        return 0;
      }
      const uint32_t key = bitmap32::portable::loadOnce32(data + position);
      position += keyBytes;
      if (static_cast<int64_t>(key) <= previous) {
        return 0;
      }
      previous = key;
      const uint64_t image = bitmap32::serializedSizeOf(data + position, length - position, true);
      if (image == 0) {
        return 0;
      }
      position += static_cast<size_t>(image);
    }
    return position;
  }

  Foreign recognize(const unsigned char * data, size_t length) {
    Buckets scratch;
    // An empty map's five bytes are also how a damaged portable image of fewer than 256 buckets begins.
    if (length >= 5 && loadBE32(data + 1) != 0 && deserializeNavigableMap(data, length, scratch) == DecodeResult::ok) {
      return Foreign::navigableMap;
    }
    if (length < countBytes) {
      return Foreign::none;
    }
    const uint64_t count = static_cast<uint64_t>(bitmap32::portable::loadOnce32(data)) |
                           (static_cast<uint64_t>(bitmap32::portable::loadOnce32(data + 4)) << 32);
    const bool plausibleCount = count <= (length - countBytes) / (keyBytes + minimumImageBytes);
    if (plausibleCount && decodeBuckets(data, length, countBytes, count, false, true, scratch, nullptr) == DecodeResult::ok) {
      return Foreign::signedPortable;
    }
    // Roaring64Bitmap's layout starts with a tag byte of 0 or 1; read as a portable count, its first bytes promise
    // more buckets than the bytes could hold (a truncated portable image does not).
    if (!plausibleCount && static_cast<unsigned char>(bitmap32::portable::loadOnce8(data)) <= 1) {
      return Foreign::javaTagged;
    }
    return Foreign::none;
  }

}  // namespace bitmap64
