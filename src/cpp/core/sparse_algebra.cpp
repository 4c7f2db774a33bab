// Set algebra and sorting for the compact form. The merges are branch-free: on values spread at random a branch per
// step is mispredicted half the time, which costs more than the merge itself.
#include <algorithm>
#include <cstring>

#include "engine/bulk_values.h"
#include "engine/lookup.h"
#include "sparse_values.h"

namespace bitmap32 {
  namespace sparse {

    namespace {

      /**
       * One merge step over a[i] and b[j]: the operation's keep rule says whether the smaller value is written.
       * Writes at most one value per step and never past an + bn values.
       */
      template <Operation op>
      size_t merge(const uint32_t * a, size_t an, const uint32_t * b, size_t bn, uint32_t * out) {
        size_t i = 0;
        size_t j = 0;
        size_t k = 0;
        while (i < an && j < bn) {
          const uint32_t x = a[i];
          const uint32_t y = b[j];
          const bool takeA = x <= y;
          const bool takeB = y <= x;
          bool keep;
          switch (op) {
            case Operation::intersection:
              keep = takeA && takeB;
              break;
            case Operation::union_:
              keep = true;
              break;
            case Operation::difference:
              keep = !takeB;
              break;
            default:
              keep = takeA != takeB;
              break;
          }
          out[k] = takeA ? x : y;
          k += keep ? 1 : 0;
          i += takeA ? 1 : 0;
          j += takeB ? 1 : 0;
        }
        // The rest of a stays in a union, a difference and a symmetric difference; the rest of b in the first and
        // the last.
        const bool restOfA = op != Operation::intersection;
        const bool restOfB = op == Operation::union_ || op == Operation::symmetricDifference;
        if (restOfA && i < an) {
          std::memcpy(out + k, a + i, (an - i) * sizeof(uint32_t));
          k += an - i;
        }
        if (restOfB && j < bn) {
          std::memcpy(out + k, b + j, (bn - j) * sizeof(uint32_t));
          k += bn - j;
        }
        return k;
      }

      size_t mergeAs(Operation op, const uint32_t * a, size_t an, const uint32_t * b, size_t bn, uint32_t * out) {
        switch (op) {
          case Operation::intersection:
            return merge<Operation::intersection>(a, an, b, bn, out);
          case Operation::union_:
            return merge<Operation::union_>(a, an, b, bn, out);
          case Operation::difference:
            return merge<Operation::difference>(a, an, b, bn, out);
          default:
            return merge<Operation::symmetricDifference>(a, an, b, bn, out);
        }
      }

      size_t largestResult(Operation op, size_t an, size_t bn) {
        switch (op) {
          case Operation::intersection:
            return an < bn ? an : bn;
          case Operation::difference:
            return an;
          default:
            return an + bn;
        }
      }

      /** A form read in batches: values buffer[i..n) are the next ones, from rank first + i. */
      struct Batches {
        static constexpr uint32_t room = 512;
        explicit Batches(const SparseValues & values) : form(values) {}
        const SparseValues & form;
        uint32_t first = 0;
        uint32_t i = 0;
        uint32_t n = 0;
        uint32_t buffer[room];
        void next() {
          this->first += this->n;
          this->n = this->form.read(this->first, this->buffer, room);
          this->i = 0;
        }
      };

      /** The values the two batches have in common, merged until one of them ends. */
      uint64_t commonValues(Batches & x, Batches & y) {
        uint64_t common = 0;
        uint32_t i = x.i;
        uint32_t j = y.i;
        while (i < x.n && j < y.n) {
          const uint32_t a = x.buffer[i];
          const uint32_t b = y.buffer[j];
          common += a == b ? 1 : 0;
          i += a <= b ? 1 : 0;
          j += b <= a ? 1 : 0;
        }
        x.i = i;
        y.i = j;
        return common;
      }

    }  // namespace

    namespace {

      /** Takes count values of result into out when they qualify, otherwise builds containers of them. */
      bool settle(engine::ScratchBuffer<uint32_t> & result, size_t count, size_t room, SparseValues & out,
        roaring_bitmap_t & containers) {
        if (count == 0 || out.adopt(result, count, room)) {
          return true;
        }
        // A result that fills its containers past the form's average (an intersection that kept one crowded
        // container, a union of many values in few keys) is built into containers from the merged values.
        return engine::buildFromValues(containers, result.get(), count);
      }

      /**
       * The merge of merge() for a union, a difference or a symmetric difference, written straight into packed
       * storage: the result of these is most often about as large as the room, whose packing it is given.
       */
      template <Operation op, int width>
      void mergePacked(const uint32_t * a, size_t an, const uint32_t * b, size_t bn, PackWriter<width> & out) {
        size_t i = 0;
        size_t j = 0;
        while (i < an && j < bn) {
          const uint32_t x = a[i];
          const uint32_t y = b[j];
          // Masks rather than conditions: with the writer's state to carry, the compiler would otherwise branch on
          // the comparison, which values spread at random mispredict half the time.
          // The borrows of 64-bit differences: a comparison's flag kept in a register (the compiler spills a flag as
          // a byte and reads it back whole, which stalls every step).
          const uint32_t aBelow = static_cast<uint32_t>((static_cast<uint64_t>(x) - y) >> 63);
          const uint32_t bBelow = static_cast<uint32_t>((static_cast<uint64_t>(y) - x) >> 63);
          const uint32_t takeA = bBelow ^ 1U;
          const uint32_t takeB = aBelow ^ 1U;
          const uint32_t keep = op == Operation::union_ ? 1 : op == Operation::difference ? aBelow : takeA ^ takeB;
          out.put(y ^ ((x ^ y) & (0U - takeA)), keep);
          i += takeA;
          j += takeB;
        }
        for (; i < an; ++i) {
          out.put(a[i], 1);
        }
        if (op != Operation::difference) {
          for (; j < bn; ++j) {
            out.put(b[j], 1);
          }
        }
      }

      template <int width>
      bool mergePackedAs(Operation op, const uint32_t * a, size_t an, const uint32_t * b, size_t bn,
        unsigned char * block, Packing packing, uint32_t & count, uint32_t & keys) {
        PackWriter<width> writer(block, packing);
        switch (op) {
          case Operation::union_:
            mergePacked<Operation::union_>(a, an, b, bn, writer);
            break;
          case Operation::difference:
            mergePacked<Operation::difference>(a, an, b, bn, writer);
            break;
          default:
            mergePacked<Operation::symmetricDifference>(a, an, b, bn, writer);
            break;
        }
        const bool qualifying = writer.finish(SparseValues::largestContainer, SparseValues::valuesPerContainer);
        count = writer.count;
        keys = writer.keys;
        return qualifying;
      }

      /**
       * A union, difference or symmetric difference merged straight into packed storage for the room. A result that
       * does not qualify goes to containers, and one whose count calls for another packing (many common values) is
       * packed again.
       */
      bool combinePacked(Operation op, const uint32_t * a, size_t an, const uint32_t * b, size_t bn, size_t room,
        SparseValues & out, roaring_bitmap_t & containers) {
        const Packing packing = packingFor(room);
        engine::ScratchBuffer<unsigned char> block = engine::allocateScratch<unsigned char>(blockBytes(packing, room));
        if (!block) {
          return false;
        }
        uint32_t count = 0;
        uint32_t keys = 0;
        bool qualifying;
        switch (packing.width) {
          case 2:
            qualifying = mergePackedAs<2>(op, a, an, b, bn, block.get(), packing, count, keys);
            break;
          case 3:
            qualifying = mergePackedAs<3>(op, a, an, b, bn, block.get(), packing, count, keys);
            break;
          default:
            qualifying = mergePackedAs<4>(op, a, an, b, bn, block.get(), packing, count, keys);
            break;
        }
        if (count == 0) {
          return true;
        }
        const Packing wanted = packingFor(count);
        SparseValues merged;
        merged.adoptPacked(block, packing, count, keys, static_cast<uint32_t>(room));
        if (qualifying && wanted.groupBits == packing.groupBits && wanted.width == packing.width &&
            room - count <= room / 8) {
          out = std::move(merged);
          return true;
        }
        engine::ScratchBuffer<uint32_t> scratch;
        const uint32_t * values = merged.decoded(scratch);
        if (values == nullptr) {
          return false;
        }
        return qualifying ? out.assignSorted(values, count) : engine::buildFromValues(containers, values, count);
      }

    }  // namespace

    bool filter(const SparseValues & a, const roaring_bitmap_t & bitmap, bool keep, SparseValues & out,
      roaring_bitmap_t & containers) {
      const size_t room = a.size();
      if (room == 0) {
        return true;
      }
      engine::ScratchBuffer<uint32_t> result = engine::allocateScratch<uint32_t>(room);
      if (!result) {
        return false;
      }
      size_t count = 0;
      a.scan([&](const uint32_t * values, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t value = values[i];
          result[count] = value;
          count += engine::contains(bitmap, value) == keep ? 1 : 0;
        }
      });
      return settle(result, count, room, out, containers);
    }

    bool combine(Operation operation, const SparseValues & a, const SparseValues & b, SparseValues & out,
      roaring_bitmap_t & containers) {
      const size_t room = largestResult(operation, a.size(), b.size());
      if (room == 0) {
        return true;
      }
      // Both operands decoded whole (unless plain), merged as plain arrays, and the result packed again.
      engine::ScratchBuffer<uint32_t> scratchA;
      engine::ScratchBuffer<uint32_t> scratchB;
      const uint32_t * x = a.decoded(scratchA);
      const uint32_t * y = &a == &b ? x : b.decoded(scratchB);
      if (x == nullptr || y == nullptr) {
        return false;
      }
      if (operation != Operation::intersection) {
        return combinePacked(operation, x, a.size(), y, b.size(), room, out, containers);
      }
      // An intersection is most often far smaller than its room: merged as values, then packed for its count.
      engine::ScratchBuffer<uint32_t> result = engine::allocateScratch<uint32_t>(room);
      if (!result) {
        return false;
      }
      const size_t count = mergeAs(operation, x, a.size(), y, b.size(), result.get());
      scratchA.reset();
      scratchB.reset();
      return settle(result, count, room, out, containers);
    }

    uint64_t combinedSize(Operation operation, const SparseValues & a, const SparseValues & b) {
      // Counted from the common values, merged batch by batch without allocating.
      uint64_t common = 0;
      if (&a == &b) {
        common = a.size();
      } else {
        Batches x{a};
        Batches y{b};
        x.next();
        y.next();
        while (x.n != 0 && y.n != 0) {
          common += commonValues(x, y);
          if (x.i == x.n) {
            x.next();
          }
          if (y.i == y.n) {
            y.next();
          }
        }
      }
      const uint64_t an = a.size();
      const uint64_t bn = b.size();
      switch (operation) {
        case Operation::intersection:
          return common;
        case Operation::union_:
          return an + bn - common;
        case Operation::difference:
          return an - common;
        default:
          return an + bn - 2 * common;
      }
    }

    bool sortValues(uint32_t * values, size_t count) {
      if (count < 256) {
        // Below this, clearing the digit counts costs more than a comparison sort.
        std::sort(values, values + count);
        return true;
      }
      engine::ScratchBuffer<uint32_t> scratch = engine::allocateScratch<uint32_t>(count);
      if (!scratch) {
        return false;
      }
      // Least significant digit first, three digits of 11, 11 and 10 bits, counted in one pass.
      constexpr int digits = 3;
      constexpr uint32_t buckets = 2048;
      constexpr int shifts[digits] = {0, 11, 22};
      uint32_t counts[digits][buckets] = {};
      for (size_t i = 0; i < count; ++i) {
        const uint32_t value = values[i];
        ++counts[0][value & 2047];
        ++counts[1][(value >> 11) & 2047];
        ++counts[2][value >> 22];
      }
      uint32_t * from = values;
      uint32_t * to = scratch.get();
      for (int d = 0; d < digits; ++d) {
        uint32_t * place = counts[d];
        uint32_t total = 0;
        for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
          const uint32_t n = place[bucket];
          place[bucket] = total;
          total += n;
        }
        const int shift = shifts[d];
        for (size_t i = 0; i < count; ++i) {
          const uint32_t value = from[i];
          to[place[(value >> shift) & 2047]++] = value;
        }
        uint32_t * swap = from;
        from = to;
        to = swap;
      }
      // Three passes leave the sorted values in the scratch.
      std::memcpy(values, from, count * sizeof(uint32_t));
      return true;
    }

  }  // namespace sparse
}  // namespace bitmap32
