#ifndef BITMAP32_PORTABLE_FORMAT_H
#define BITMAP32_PORTABLE_FORMAT_H

// The layout of the portable Roaring format (a cookie, the run flags, key and cardinality pairs, offsets, then the
// containers), walked once for every image that comes in, by the validation and by the decoder alike. Needs no V8
// or Node.js header.

#include <cstddef>
#include <cstdint>

#include "container_format.h"

namespace bitmap32 {

  namespace portable {

    constexpr uint32_t cookieWithoutRuns = 12346;   // 32-bit cookie, then a 32-bit container count
    constexpr uint32_t cookieWithRuns = 12347;      // low 16 bits; the high 16 bits hold the container count - 1
    constexpr uint32_t maxContainers = 65536;
    constexpr uint32_t offsetsThreshold = 4;        // run-format images store offsets from this many containers on
    using format::arrayMaxCardinality;
    using format::bitsetBytes;

    // The bytes may be memory that JavaScript or another thread changes while they are read (a job on the thread
    // pool, a SharedArrayBuffer). Each header field is therefore loaded exactly once, through volatile reads the
    // compiler cannot repeat, so that every decision about a container rests on one reading. Fields are
    // little-endian, as the library writes them on the targets Node.js runs on.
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

    // Writers of the little-endian fields, at any alignment.
    inline void storeLE16(unsigned char * out, uint32_t value) {
      out[0] = static_cast<unsigned char>(value);
      out[1] = static_cast<unsigned char>(value >> 8);
    }

    inline void storeLE32(unsigned char * out, uint32_t value) {
      storeLE16(out, value);
      storeLE16(out + 2, value >> 16);
    }

    enum class ContainerKind { array, bitset, run };

    /** One container as the header describes it, with its bytes (known to lie inside the image). */
    struct Container {
      uint16_t key;
      uint32_t cardinality;  // 1..65536
      ContainerKind kind;
      uint32_t runCount;     // run containers: at least 1
      const unsigned char * bytes;
      size_t byteCount;
    };

    /**
     * Walks the portable image at the start of data[0, length): a known cookie, a container count from 1 to 65536
     * (0 only with the cookie that stores the count), the header sections inside the bytes, keys strictly
     * increasing, and each container's bytes inside the bytes. Calls visitor.begin(count) once, then
     * visitor.container(c) for each container in order; false from either ends the walk. Bytes after the image are
     * not looked at. True when the whole image was walked; imageBytes, when given, then receives its length.
     */
    /** Where an image's sections start, as readHeader finds them. */
    struct ImageHeader {
      bool hasRuns = false;
      uint32_t count = 0;
      const unsigned char * runFlags = nullptr;
      const unsigned char * keysAndCardinalities = nullptr;
      size_t position = 0;  // the first container's bytes
    };

    /** The cookie, the container count and the header sections, each inside the bytes; false when they are not. */
    inline bool readHeader(const unsigned char * data, size_t length, ImageHeader & header) {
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
      // The offsets repeat what the sequential layout says; the library skips them, and so does this walk, once
      // they are known to be inside the bytes.
      if (!hasRuns || count >= offsetsThreshold) {
        if (length - position < headerBytes) {
          return false;
        }
        position += headerBytes;
      }
      header.hasRuns = hasRuns;
      header.count = count;
      header.runFlags = runFlags;
      header.keysAndCardinalities = keysAndCardinalities;
      header.position = position;
      return true;
    }

    template <typename Visitor>
    bool walkImage(const unsigned char * data, size_t length, Visitor & visitor, size_t * imageBytes = nullptr) {
      ImageHeader header;
      if (!readHeader(data, length, header)) {
        return false;
      }
      const bool hasRuns = header.hasRuns;
      const uint32_t count = header.count;
      const unsigned char * runFlags = header.runFlags;
      const unsigned char * keysAndCardinalities = header.keysAndCardinalities;
      size_t position = header.position;

      if (!visitor.begin(count)) {
        return false;
      }
      int32_t previousKey = -1;
      for (uint32_t k = 0; k < count; ++k) {
        Container c;
        const uint32_t key = loadOnce16(keysAndCardinalities + 4 * k);
        if (static_cast<int32_t>(key) <= previousKey) {
          return false;
        }
        previousKey = static_cast<int32_t>(key);
        c.key = static_cast<uint16_t>(key);
        c.cardinality = loadOnce16(keysAndCardinalities + 4 * k + 2) + 1;
        c.runCount = 0;
        if (hasRuns && ((loadOnce8(runFlags + k / 8) >> (k % 8)) & 1) != 0) {
          if (length - position < 2) {
            return false;
          }
          c.kind = ContainerKind::run;
          c.runCount = loadOnce16(data + position);
          position += 2;
          if (c.runCount == 0) {
            return false;
          }
          c.byteCount = static_cast<size_t>(c.runCount) * 4;
        } else if (c.cardinality > arrayMaxCardinality) {
          c.kind = ContainerKind::bitset;
          c.byteCount = bitsetBytes;
        } else {
          c.kind = ContainerKind::array;
          c.byteCount = static_cast<size_t>(c.cardinality) * 2;
        }
        if (length - position < c.byteCount) {
          return false;
        }
        c.bytes = data + position;
        if (!visitor.container(c)) {
          return false;
        }
        position += c.byteCount;
      }
      if (imageBytes != nullptr) {
        *imageBytes = position;
      }
      return true;
    }

  }  // namespace portable

}  // namespace bitmap32

#endif
