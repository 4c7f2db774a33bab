/*
 * Copies a bitmap's values into a caller's buffer in ascending order, resuming from a cursor
 * whenever the buffer fills. readValues walks the containers and hands the bulk of the work to the
 * kernel table from activeKernels; the helpers here finish what the kernels leave, namely
 * containers that only partly fit and bitset words near the end of the buffer. writeAllValues is
 * the same walk repeated from a fresh cursor. The kernel table is the only state the walks share.
 */
#include "extract.h"

#include "kernels/extraction.h"
#include "internals.h"

namespace bitmap32 {
  namespace engine {

    using namespace internal;
    using extraction::Kernels;
    using extraction::kernelsFor;
    using extraction::prefetchAhead;

    namespace {

      // Filled on first use from extractionLevel, then returned by reference so that
      // useExtractionLevel can replace it in place.
      Kernels & activeKernels() {
        static Kernels kernels = kernelsFor(extractionLevel());
        return kernels;
      }

      // ---- one container from the cursor on ------------------------------------------------------------------

      /** Values of a bitset word from its lowest set bit on, as many as room allows; false when some were left. */
      inline bool emitWord(uint64_t bits, uint32_t base, uint32_t * out, uint32_t room, uint32_t & written,
        uint32_t & nextBit, uint32_t wordIndex) {
        while (bits != 0) {
          // Room is tested only while a bit is still waiting, so a word whose last value takes the
          // last slot still counts as finished. Otherwise nextBit names the first value not
          // written: bit 5 of word 2 gives 133.
          if (written == room) {
            nextBit = (wordIndex << 6) + static_cast<uint32_t>(__builtin_ctzll(bits));
            return false;
          }
          out[written++] = base + static_cast<uint32_t>(__builtin_ctzll(bits));
          bits &= bits - 1;
        }
        return true;
      }

      /** True when the container was finished; written counts the values added to out. */
      bool readBitset(const bitset_container_t & bitset, uint32_t high, uint32_t & position, const Kernels & k,
        uint32_t * out, uint32_t room, uint32_t & written) {
        const uint64_t * words = bitsetWords(&bitset);
        uint32_t w = position >> 6;
        if ((position & 63) != 0) {
          // Drops the bits an earlier batch already wrote. Position 70 is bit 6 of word 1, so bits
          // 0 to 5 (values 64 to 69) are cleared.
          const uint64_t bits = words[w] & (~uint64_t{0} << (position & 63));
          if (!emitWord(bits, high | (w << 6), out, room, written, position, w)) {
            return false;
          }
          ++w;
        }
        // The kernel takes whole words and moves w past them, but stops once little room is left;
        // the loop below then goes bit by bit, so the buffer is filled to its last slot.
        written += k.bitsetWordsFast(words, w, high, out + written, room - written);
        for (; w < format::bitsetWords; ++w) {
          if (!emitWord(words[w], high | (w << 6), out, room, written, position, w)) {
            return false;
          }
        }
        return true;
      }

      bool readRuns(const run_container_t & runs, uint32_t high, ValueCursor & cursor, const Kernels & k,
        uint32_t * out, uint32_t room, uint32_t & written) {
        for (; cursor.run < static_cast<uint32_t>(runs.n_runs); ++cursor.run) {
          const rle16_t run = runs.runs[cursor.run];
          // A run stores its length less one. With value 10, length 4 and position 2, three values
          // are left, starting at 12.
          const uint32_t length = static_cast<uint32_t>(run.length) + 1 - cursor.position;
          const uint32_t take = length < room - written ? length : room - written;
          k.sequence(high | (static_cast<uint32_t>(run.value) + cursor.position), take, out + written);
          written += take;
          if (take < length) {
            cursor.position += take;
            return false;
          }
          // The offset belongs to the run just finished; the next one starts at its first value.
          cursor.position = 0;
        }
        return true;
      }

    }  // namespace

    kernels::KernelLevel extractionLevel() {
      return kernels::highestAtOrBelow(extraction::levels, kernels::chosenLevel());
    }

    void useExtractionLevel(kernels::KernelLevel level) {
      const kernels::KernelLevel limit = kernels::chosenLevel();
      // The level is capped at the process's own, so a higher request cannot select instructions
      // above it.
      activeKernels() = kernelsFor(kernels::highestAtOrBelow(
        extraction::levels, static_cast<int>(level) < static_cast<int>(limit) ? level : limit));
    }

    void readPacked(uint32_t width, const PackedRange & range, uint32_t * out) {
      const Kernels & k = activeKernels();
      (width == 3 ? k.packed3 : k.packed2)(range, out);
    }

    uint32_t readValues(const roaring_bitmap_t & bitmap, ValueCursor & cursor, uint32_t * out, uint32_t capacity) {
      const roaring_array_t & ra = bitmap.high_low_container;
      const Kernels & k = activeKernels();
      uint32_t written = 0;
      while (cursor.container < ra.size && written < capacity) {
        // The array kernel starts at a container's first value, so an array already begun
        // (position not 0) must take the path below.
        if (cursor.position == 0 && ra.typecodes[cursor.container] == arrayType) {
          // Many small array containers are the common case of sparse data: one call writes all that fit.
          written += k.arrays(ra, cursor.container, out + written, capacity - written);
          // Past this check there is a container to read and at least one free slot.
          if (cursor.container >= ra.size || written >= capacity) {
            break;
          }
        }
        prefetchAhead(ra, cursor.container);
        uint8_t type = ra.typecodes[cursor.container];
        // For a shared container this also replaces type with the kind of the container inside,
        // which the branches below test.
        const void * container = container_unwrap_shared(ra.containers[cursor.container], &type);
        const uint32_t high = static_cast<uint32_t>(ra.keys[cursor.container]) << 16;
        bool finished = true;
        if (type == arrayType) {
          const auto & array = *static_cast<const array_container_t *>(container);
          const uint32_t available = static_cast<uint32_t>(array.cardinality) - cursor.position;
          const uint32_t take = available < capacity - written ? available : capacity - written;
          k.widen(array.array + cursor.position, take, high, out + written);
          written += take;
          if (take < available) {
            cursor.position += take;
            finished = false;
          }
        } else if (type == bitsetType) {
          finished = readBitset(*static_cast<const bitset_container_t *>(container), high, cursor.position, k, out,
            capacity, written);
        } else {
          finished =
            readRuns(*static_cast<const run_container_t *>(container), high, cursor, k, out, capacity, written);
        }
        if (!finished) {
          break;
        }
        // Reached only when the container is exhausted; position and run must restart at 0 because
        // they mean something else in the next container.
        ++cursor.container;
        cursor.position = 0;
        cursor.run = 0;
      }
      return written;
    }

    uint64_t writeAllValues(const roaring_bitmap_t & bitmap, uint32_t * out, uint64_t cardinality) {
      ValueCursor cursor;
      uint64_t done = 0;
      while (done < cardinality) {
        const uint64_t left = cardinality - done;
        // A batch's capacity has 32 bits, while a full bitmap holds 2^32 values, which would cast
        // to 0. That bitmap is written in two batches of 2^31.
        const uint32_t chunk = left > 0x80000000ULL ? 0x80000000U : static_cast<uint32_t>(left);
        const uint32_t n = readValues(bitmap, cursor, out + done, chunk);
        // The bitmap held fewer values than cardinality; without this the loop would not end.
        if (n == 0) {
          break;
        }
        done += n;
      }
      return done;
    }

  }  // namespace engine
}  // namespace bitmap32
