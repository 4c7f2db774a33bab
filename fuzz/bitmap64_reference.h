#ifndef BITMAP32_FUZZ_BITMAP64_REFERENCE_H
#define BITMAP32_FUZZ_BITMAP64_REFERENCE_H

// The reference the 64-bit fuzz target compares with: every bucket a library 32-bit bitmap, whatever it holds, and
// every operation the library call of that name on each bucket (the range calls followed by the format's kind rule,
// which CRoaring 0.2.x breaks), with no inline form and no kernel of our own. Its queries are built from the library's
// rank and the engine's select (the library's wraps on full 32-bit buckets).

#include <roaring/roaring.h>

#include <cstdint>
#include <map>
#include <vector>

#include "../src/cpp/core/bitmap64/bucket_algebra.h"
#include "../src/cpp/core/engine/engine.h"

namespace reference64 {

  using bitmap64::BitmapPtr;
  using bitmap64::Op;

  struct Reference {
    std::map<uint32_t, BitmapPtr> buckets;

    roaring_bitmap_t * at(uint32_t high) {
      BitmapPtr & slot = this->buckets[high];
      if (!slot) {
        slot.reset(roaring_bitmap_create());
      }
      return slot.get();
    }

    void dropEmpty() {
      for (auto it = this->buckets.begin(); it != this->buckets.end();) {
        it = roaring_bitmap_is_empty(it->second.get()) ? this->buckets.erase(it) : std::next(it);
      }
    }

    bool add(uint64_t v) { return roaring_bitmap_add_checked(this->at(v >> 32), static_cast<uint32_t>(v)); }

    bool remove(uint64_t v) {
      auto it = this->buckets.find(static_cast<uint32_t>(v >> 32));
      const bool removed = it != this->buckets.end() && roaring_bitmap_remove_checked(it->second.get(), static_cast<uint32_t>(v));
      this->dropEmpty();
      return removed;
    }

    /** Runs of values with the same high go to the library in one call, in the order given. */
    void addMany(const std::vector<uint64_t> & values) {
      std::vector<uint32_t> lows;
      for (size_t i = 0; i < values.size();) {
        const uint32_t high = static_cast<uint32_t>(values[i] >> 32);
        lows.clear();
        for (; i < values.size() && static_cast<uint32_t>(values[i] >> 32) == high; ++i) {
          lows.push_back(static_cast<uint32_t>(values[i]));
        }
        roaring_bitmap_add_many(this->at(high), lows.size(), lows.data());
      }
    }

    void removeMany(const std::vector<uint64_t> & values) {
      for (uint64_t v : values) {
        auto it = this->buckets.find(static_cast<uint32_t>(v >> 32));
        if (it != this->buckets.end()) {
          roaring_bitmap_remove(it->second.get(), static_cast<uint32_t>(v));
        }
      }
      this->dropEmpty();
    }

    void addRange(uint64_t start, uint64_t last) {
      for (uint64_t high = start >> 32; high <= last >> 32; ++high) {
        const uint32_t first = high == start >> 32 ? static_cast<uint32_t>(start) : 0;
        const uint32_t end = high == last >> 32 ? static_cast<uint32_t>(last) : 0xFFFFFFFFu;
        roaring_bitmap_add_range_closed(this->at(static_cast<uint32_t>(high)), first, end);
        bitmap32::engine::keepKindRule(*this->at(static_cast<uint32_t>(high)), first, uint64_t{end} + 1);
      }
    }

    void removeRange(uint64_t start, uint64_t last) {
      for (auto & [high, bits] : this->buckets) {
        if (high >= start >> 32 && high <= last >> 32) {
          const uint32_t first = high == start >> 32 ? static_cast<uint32_t>(start) : 0;
          const uint32_t end = high == last >> 32 ? static_cast<uint32_t>(last) : 0xFFFFFFFFu;
          roaring_bitmap_remove_range_closed(bits.get(), first, end);
          bitmap32::engine::keepKindRule(*bits, first, uint64_t{end} + 1);
        }
      }
      this->dropEmpty();
    }

    void flipRange(uint64_t start, uint64_t last) {
      for (uint64_t high = start >> 32; high <= last >> 32; ++high) {
        const uint32_t first = high == start >> 32 ? static_cast<uint32_t>(start) : 0;
        const uint32_t end = high == last >> 32 ? static_cast<uint32_t>(last) : 0xFFFFFFFFu;
        roaring_bitmap_flip_inplace(this->at(static_cast<uint32_t>(high)), first, uint64_t{end} + 1);
        bitmap32::engine::keepKindRule(*this->at(static_cast<uint32_t>(high)), first, uint64_t{end} + 1);
      }
      this->dropEmpty();
    }

    void runOptimize() {
      for (auto & entry : this->buckets) {
        roaring_bitmap_run_optimize(entry.second.get());
      }
    }

    void copyFrom(const Reference & other) {
      std::map<uint32_t, BitmapPtr> copy;
      for (const auto & [high, bits] : other.buckets) {
        copy[high].reset(roaring_bitmap_copy(bits.get()));
      }
      this->buckets = std::move(copy);
    }

    /** this = a op b, in place (this is a) or new, with the library's call of each form for each pair of buckets. */
    void combine(Op op, const Reference & a, const Reference & b, bool inPlace) {
      if (&a == &b) {  // a bitmap with itself: the difference and symmetric difference are empty, the rest a copy
        if (op == Op::difference || op == Op::symmetric) {
          this->buckets.clear();
        } else if (!inPlace) {
          this->copyFrom(a);
        }
        return;
      }
      std::map<uint32_t, BitmapPtr> result;
      for (const auto & [high, bits] : a.buckets) {
        auto other = b.buckets.find(high);
        if (other == b.buckets.end()) {
          if (op != Op::intersection) {
            result[high].reset(roaring_bitmap_copy(bits.get()));
          }
          continue;
        }
        const roaring_bitmap_t * y = other->second.get();
        if (inPlace) {
          BitmapPtr x(roaring_bitmap_copy(bits.get()));
          switch (op) {
            case Op::intersection: roaring_bitmap_and_inplace(x.get(), y); break;
            case Op::unionOf: roaring_bitmap_or_inplace(x.get(), y); break;
            case Op::difference: roaring_bitmap_andnot_inplace(x.get(), y); break;
            case Op::symmetric: roaring_bitmap_xor_inplace(x.get(), y); break;
          }
          result[high] = std::move(x);
        } else {
          switch (op) {
            case Op::intersection: result[high].reset(roaring_bitmap_and(bits.get(), y)); break;
            case Op::unionOf: result[high].reset(roaring_bitmap_or(bits.get(), y)); break;
            case Op::difference: result[high].reset(roaring_bitmap_andnot(bits.get(), y)); break;
            case Op::symmetric: result[high].reset(roaring_bitmap_xor(bits.get(), y)); break;
          }
        }
      }
      if (op == Op::unionOf || op == Op::symmetric) {
        for (const auto & [high, bits] : b.buckets) {
          if (a.buckets.find(high) == a.buckets.end()) {
            result[high].reset(roaring_bitmap_copy(bits.get()));
          }
        }
      }
      this->buckets = std::move(result);
      this->dropEmpty();
    }

    uint64_t cardinality() const {
      uint64_t total = 0;
      for (const auto & entry : this->buckets) {
        total += roaring_bitmap_get_cardinality(entry.second.get());
      }
      return total;
    }

    /** The number of values <= v. */
    uint64_t rank(uint64_t v) const {
      uint64_t total = 0;
      for (const auto & [high, bits] : this->buckets) {
        if (high < v >> 32) {
          total += roaring_bitmap_get_cardinality(bits.get());
        } else if (high == v >> 32) {
          total += roaring_bitmap_rank(bits.get(), static_cast<uint32_t>(v));
        }
      }
      return total;
    }

    bool select(uint64_t rank, uint64_t & v) const {
      for (const auto & [high, bits] : this->buckets) {
        const uint64_t n = roaring_bitmap_get_cardinality(bits.get());
        if (rank < n) {
          uint32_t low = 0;
          // The engine's select (RoaringBitmap32's, tested on every rank of the full 32-bit space): the library's
          // own misses the last ranks of a full 32-bit bucket.
          bitmap32::engine::select(*bits, rank, low);
          v = (static_cast<uint64_t>(high) << 32) | low;
          return true;
        }
        rank -= n;
      }
      return false;
    }

    bool contains(uint64_t v) const {
      auto it = this->buckets.find(static_cast<uint32_t>(v >> 32));
      return it != this->buckets.end() && roaring_bitmap_contains(it->second.get(), static_cast<uint32_t>(v));
    }

    std::vector<unsigned char> serialize() const {
      std::vector<unsigned char> out(8);
      for (int k = 0; k < 8; ++k) {
        out[k] = static_cast<unsigned char>(static_cast<uint64_t>(this->buckets.size()) >> (8 * k));
      }
      for (const auto & [high, bits] : this->buckets) {
        const size_t at = out.size();
        out.resize(at + 4 + roaring_bitmap_portable_size_in_bytes(bits.get()));
        for (int k = 0; k < 4; ++k) {
          out[at + k] = static_cast<unsigned char>(high >> (8 * k));
        }
        roaring_bitmap_portable_serialize(bits.get(), reinterpret_cast<char *>(out.data() + at + 4));
      }
      return out;
    }
  };

}  // namespace reference64

#endif
