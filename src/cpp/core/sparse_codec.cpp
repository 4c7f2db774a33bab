// Both byte forms of the compact form, written straight from the sorted values and read straight into them. The
// bytes are the library's for the same set: its bitmap of these values has one array container per key.
#include <cstring>

#include "bitmap_codec.h"
#include "portable_format.h"
#include "sparse_codec.h"

namespace bitmap32 {

  namespace {

    using portable::storeLE16;
    using portable::storeLE32;

    /** The values an image's header counts, false when a container would not be an array (or no header). */
    bool countArrayValues(const unsigned char * data, size_t length, uint64_t & values) {
      portable::ImageHeader header;
      if (!portable::readHeader(data, length, header)) {
        return false;
      }
      uint64_t total = 0;
      for (uint32_t k = 0; k < header.count; ++k) {
        const uint32_t cardinality = portable::loadOnce16(header.keysAndCardinalities + 4 * static_cast<size_t>(k) + 2) + 1;
        const bool run = header.hasRuns && ((portable::loadOnce8(header.runFlags + k / 8) >> (k % 8)) & 1) != 0;
        if (run || cardinality > portable::arrayMaxCardinality) {
          return false;
        }
        total += cardinality;
      }
      values = total;
      return true;
    }

    /** Packs an image's array containers, at most room values, each 16-bit value read once and checked. */
    template <int width>
    struct PackCollect {
      sparse::PackWriter<width> & out;
      uint32_t room;
      bool begin(uint32_t) { return true; }
      bool container(const portable::Container & c) {
        if (c.kind != portable::ContainerKind::array || c.cardinality > this->room - this->out.count) {
          return false;
        }
        const uint32_t high = static_cast<uint32_t>(c.key) << 16;
        int32_t previous = -1;
        for (uint32_t i = 0; i < c.cardinality; ++i) {
          const uint32_t low = portable::loadOnce16(c.bytes + 2 * i);
          if (static_cast<int32_t>(low) <= previous) {
            return false;
          }
          previous = static_cast<int32_t>(low);
          this->out.put(high | low, 1);
        }
        return true;
      }
    };

    /**
     * The second walk of a portable image into packed storage for count values (what the first walk counted): false
     * when the image refuses, holds another count by now (shared memory), or does not qualify.
     */
    template <int width>
    bool packImage(const unsigned char * data, size_t length, sparse::Packing packing, uint32_t count,
      unsigned char * block, uint32_t & keys, size_t & imageBytes) {
      sparse::PackWriter<width> writer(block, packing);
      PackCollect<width> collect{writer, count};
      if (!portable::walkImage(data, length, collect, &imageBytes) || writer.count != count) {
        return false;
      }
      keys = writer.keys;
      return writer.finish(SparseValues::largestContainer, SparseValues::valuesPerContainer);
    }

    /**
     * Whether the library's run optimisation, which the usual decode of a flat image applies, leaves every array
     * container as it is: it makes a run container of one with r runs of c values when 2 + 4r is less than the
     * array's size, 2c + 2 bytes in some versions and 2c in others, so arrays with 2r >= c stay in all of them.
     */
    bool keepsArrays(const SparseValues & form) {
      // Per key: its values and its runs (a value that does not follow the one before starts one). A key may span
      // two batches.
      uint32_t key = 0x10000;
      uint32_t previous = 0;
      uint32_t cardinality = 0;
      uint32_t runs = 0;
      bool keeps = true;
      form.scan([&](const uint32_t * values, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t value = values[i];
          if (value >> 16 != key) {
            keeps = keeps && 2 * runs >= cardinality;
            key = value >> 16;
            cardinality = 0;
            runs = 0;
          }
          runs += cardinality == 0 || value != previous + 1 ? 1 : 0;
          ++cardinality;
          previous = value;
        }
      });
      return keeps && 2 * runs >= cardinality;
    }

  }  // namespace

  void SparseValues::writePortable(unsigned char * out) const {
    storeLE32(out, portable::cookieWithoutRuns);
    storeLE32(out + 4, this->keys);
    unsigned char * header = out + 8;
    unsigned char * offsets = header + 4 * static_cast<size_t>(this->keys);
    unsigned char * data = offsets + 4 * static_cast<size_t>(this->keys);
    uint32_t offset = static_cast<uint32_t>(data - out);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (this->layout.width == 2) {
      // Each group is one key and its low bytes are the container's values as the image has them: copied whole.
      const uint32_t * table = this->table();
      const unsigned char * lows = this->lows();
      for (uint32_t group = 0; group < sparse::groupsOf(this->layout); ++group) {
        const uint32_t cardinality = table[group + 1] - table[group];
        if (cardinality == 0) {
          continue;
        }
        storeLE16(header, group);
        storeLE16(header + 2, cardinality - 1);
        header += 4;
        storeLE32(offsets, offset);
        offsets += 4;
        offset += 2 * cardinality;
        std::memcpy(data, lows + 2 * static_cast<size_t>(table[group]), 2 * static_cast<size_t>(cardinality));
        data += 2 * static_cast<size_t>(cardinality);
      }
      return;
    }
#endif
    // One pass without a branch per value: each value writes its key's header entry and, in the offset slot for the
    // time being, its own rank (the last one of a key stands); a pass over the keys then turns those into counts
    // and offsets. The data are every value's low 16 bits in order.
    uint32_t k = UINT32_MAX;
    uint32_t previousKey = 0x10000;
    uint32_t rank = 0;
    this->scan([&](const uint32_t * values, uint32_t n) {
      // The state in locals: the byte stores could alias anything the closure refers to.
      uint32_t at = k;
      uint32_t last = previousKey;
      uint32_t r = rank;
      unsigned char * const headerAt = header;
      unsigned char * const offsetsAt = offsets;
      unsigned char * const dataAt = data;
      for (uint32_t i = 0; i < n; ++i, ++r) {
        const uint32_t value = values[i];
        const uint32_t key = value >> 16;
        at += key != last ? 1 : 0;
        last = key;
        storeLE16(headerAt + 4 * static_cast<size_t>(at), key);
        storeLE32(offsetsAt + 4 * static_cast<size_t>(at), r);
        storeLE16(dataAt + 2 * static_cast<size_t>(r), value);
      }
      k = at;
      previousKey = last;
      rank = r;
    });
    uint32_t first = 0;
    for (uint32_t key = 0; key < this->keys; ++key) {
      const unsigned char * slot = offsets + 4 * static_cast<size_t>(key);
      const uint32_t last = static_cast<uint32_t>(slot[0]) | (static_cast<uint32_t>(slot[1]) << 8) |
                            (static_cast<uint32_t>(slot[2]) << 16) | (static_cast<uint32_t>(slot[3]) << 24);
      storeLE16(header + 4 * static_cast<size_t>(key) + 2, last - first);
      storeLE32(offsets + 4 * static_cast<size_t>(key), offset + 2 * first);
      first = last + 1;
    }
  }

  bool SparseValues::decodePortable(const unsigned char * data, size_t length, size_t & imageBytes) {
    // The header's counts give the packing; the walk then packs the values, each 16-bit value read once and checked
    // as read: the bytes may change meanwhile (shared memory), so the walk also checks that count.
    uint64_t values = 0;
    if (!countArrayValues(data, length, values) || values == 0 || values > mostValues) {
      return false;
    }
    const uint32_t n = static_cast<uint32_t>(values);
    const sparse::Packing packing = sparse::packingFor(n);
    engine::ScratchBuffer<unsigned char> storage = engine::allocateScratch<unsigned char>(sparse::blockBytes(packing, n));
    if (!storage) {
      return false;
    }
    uint32_t found = 0;
    bool packed;
    switch (packing.width) {
      case 2:
        packed = packImage<2>(data, length, packing, n, storage.get(), found, imageBytes);
        break;
      case 3:
        packed = packImage<3>(data, length, packing, n, storage.get(), found, imageBytes);
        break;
      default:
        packed = packImage<4>(data, length, packing, n, storage.get(), found, imageBytes);
        break;
    }
    if (!packed) {
      return false;
    }
    this->adoptPacked(storage, packing, n, found, n);
    return true;
  }

  namespace sparse {

    SerializedLayout layoutOf(const SparseValues & values, bool portable) {
      return layoutFor(portable, values.portableBytes(), values.size());
    }

    void writeSerialized(const SparseValues & values, const SerializedLayout & layout, unsigned char * out) {
      if (layout.portable) {
        values.writePortable(out);
      } else if (!layout.arrayKind) {
        out[0] = nativeKindPortable;
        values.writePortable(out + 1);
      } else {
        out[0] = nativeKindArray;
        storeLE32(out + 1, values.size());
        unsigned char * at = out + 5;
        values.scan([&at](const uint32_t * batch, uint32_t n) {
          std::memcpy(at, batch, static_cast<size_t>(n) * sizeof(uint32_t));
          at += static_cast<size_t>(n) * sizeof(uint32_t);
        });
      }
    }

    bool decode(const unsigned char * data, size_t length, bool portable, SparseValues & out) {
      if (data == nullptr || length == 0) {
        return false;
      }
      size_t imageBytes = 0;
      if (portable) {
        return out.decodePortable(data, length, imageBytes);
      }
      switch (portable::loadOnce8(data)) {
        case nativeKindArray: {
          if (length < 5) {
            return false;
          }
          const uint64_t count = portable::loadOnce32(data + 1);
          if (static_cast<uint64_t>(length) != 5 + 4 * count) {
            return false;
          }
          if (!out.assign(data + 5, static_cast<size_t>(count))) {
            return false;
          }
          if (!keepsArrays(out)) {
            out.release();
            return false;
          }
          return true;
        }
        case nativeKindPortable:
          return out.decodePortable(data + 1, length - 1, imageBytes);
        default:
          return false;
      }
    }

  }  // namespace sparse

}  // namespace bitmap32
