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
      template <Operation op, bool write>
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
          if (write) {
            out[k] = takeA ? x : y;
          }
          k += keep ? 1 : 0;
          i += takeA ? 1 : 0;
          j += takeB ? 1 : 0;
        }
        // The rest of a stays in a union, a difference and a symmetric difference; the rest of b in the first and
        // the last.
        const bool restOfA = op != Operation::intersection;
        const bool restOfB = op == Operation::union_ || op == Operation::symmetricDifference;
        if (restOfA && i < an) {
          if (write) {
            std::memcpy(out + k, a + i, (an - i) * sizeof(uint32_t));
          }
          k += an - i;
        }
        if (restOfB && j < bn) {
          if (write) {
            std::memcpy(out + k, b + j, (bn - j) * sizeof(uint32_t));
          }
          k += bn - j;
        }
        return k;
      }

      template <bool write>
      size_t mergeAs(Operation op, const uint32_t * a, size_t an, const uint32_t * b, size_t bn, uint32_t * out) {
        switch (op) {
          case Operation::intersection:
            return merge<Operation::intersection, write>(a, an, b, bn, out);
          case Operation::union_:
            return merge<Operation::union_, write>(a, an, b, bn, out);
          case Operation::difference:
            return merge<Operation::difference, write>(a, an, b, bn, out);
          default:
            return merge<Operation::symmetricDifference, write>(a, an, b, bn, out);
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
      for (size_t i = 0; i < room; ++i) {
        const uint32_t value = a.values()[i];
        result[count] = value;
        count += engine::contains(bitmap, value) == keep ? 1 : 0;
      }
      return settle(result, count, room, out, containers);
    }

    bool combine(Operation operation, const SparseValues & a, const SparseValues & b, SparseValues & out,
      roaring_bitmap_t & containers) {
      const size_t room = largestResult(operation, a.size(), b.size());
      if (room == 0) {
        return true;
      }
      engine::ScratchBuffer<uint32_t> result = engine::allocateScratch<uint32_t>(room);
      if (!result) {
        return false;
      }
      const size_t count = mergeAs<true>(operation, a.values(), a.size(), b.values(), b.size(), result.get());
      return settle(result, count, room, out, containers);
    }

    uint64_t combinedSize(Operation operation, const SparseValues & a, const SparseValues & b) {
      return mergeAs<false>(operation, a.values(), a.size(), b.values(), b.size(), nullptr);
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
