// libFuzzer target for the navigation queries (navigation.cpp), each against the library routines that give the same
// answer, on bitmaps holding array, bitset, run and shared containers: nextValue and previousValue against rank and
// select, the absent-value queries and countRange against range_cardinality, readRange (both directions, in batches
// of any size) against to_uint32_array, and the rank index (select, and slices read from a rank) against select and
// range_uint32_array. Any difference aborts.
#include <roaring/roaring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/cpp/core/engine/bitmap.h"
#include "../src/cpp/core/engine/kernels/ranks.h"
#include "../src/cpp/core/engine/navigation.h"
#include "fuzz_support.h"

const char * const fuzz::targetName = "navigation_fuzzer";

namespace {

  namespace navigation = bitmap32::navigation;

  using fuzz::expect;
  using fuzz::fail;

  using fuzz::Input;

  /** A point near the content: a small offset from a chosen container key, or anywhere. */
  uint32_t point(Input & in) {
    const uint32_t shape = in.byte();
    if ((shape & 3) == 0) {
      return in.u32();
    }
    const uint32_t key = (shape & 4) != 0 ? 0xFFFF - in.byte() % 4 : in.byte() % 8;
    return (key << 16) | in.u16();
  }

  /** Values, ranges and removals over a few keys (both ends of the space), then sometimes runOptimize. */
  roaring_bitmap_t * build(Input & in) {
    roaring_bitmap_t * bitmap = roaring_bitmap_create();
    const uint32_t steps = in.byte() % 24;
    for (uint32_t s = 0; s < steps; ++s) {
      const uint32_t op = in.byte() % 5;
      const uint32_t at = point(in);
      switch (op) {
        case 0:
          roaring_bitmap_add(bitmap, at);
          break;
        case 1: {
          const uint64_t length = 1 + (in.u16() << (in.byte() % 2));  // up to about 2^17
          const uint64_t end = static_cast<uint64_t>(at) + length;
          roaring_bitmap_add_range(bitmap, at, end > 0x100000000ULL ? 0x100000000ULL : end);
          break;
        }
        case 2: {
          const uint32_t count = 1 + in.u16() % 8192;  // scattered values: bitsets once above 4096 in a key
          const uint32_t stride = 1 + in.byte() % 17;
          for (uint32_t i = 0; i < count; ++i) {
            roaring_bitmap_add(bitmap, at + i * stride);
          }
          break;
        }
        case 3: {
          const uint64_t end = static_cast<uint64_t>(at) + 1 + in.u16();
          roaring_bitmap_remove_range(bitmap, at, end > 0x100000000ULL ? 0x100000000ULL : end);
          break;
        }
        default:
          roaring_bitmap_remove(bitmap, at);
          break;
      }
    }
    if ((in.byte() & 1) != 0) {
      roaring_bitmap_run_optimize(bitmap);
    }
    return bitmap;
  }

  /** The first y >= x that is absent (y - x + 1 values from x present up to y otherwise), by binary search. */
  bool absentAtOrAfter(const roaring_bitmap_t * b, uint32_t x, uint32_t & out) {
    if (roaring_bitmap_range_cardinality(b, x, 0x100000000ULL) == 0x100000000ULL - x) {
      return false;
    }
    uint64_t low = x, high = 0xFFFFFFFFULL;  // the answer lies in [low, high]
    while (low < high) {
      const uint64_t mid = low + (high - low) / 2;
      if (roaring_bitmap_range_cardinality(b, x, mid + 1) == mid + 1 - x) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    out = static_cast<uint32_t>(low);
    return true;
  }

  bool absentAtOrBefore(const roaring_bitmap_t * b, uint32_t x, uint32_t & out) {
    if (roaring_bitmap_range_cardinality(b, 0, static_cast<uint64_t>(x) + 1) == static_cast<uint64_t>(x) + 1) {
      return false;
    }
    uint64_t low = 0, high = x;  // the answer lies in [low, high]
    while (low < high) {
      const uint64_t mid = low + (high - low + 1) / 2;
      if (roaring_bitmap_range_cardinality(b, mid, static_cast<uint64_t>(x) + 1) == static_cast<uint64_t>(x) + 1 - mid) {
        high = mid - 1;
      } else {
        low = mid;
      }
    }
    out = static_cast<uint32_t>(low);
    return true;
  }

  void checkQueries(const roaring_bitmap_t * b, uint32_t x) {
    uint32_t got = 0, want = 0;
    // rank and select are public under the same names in every supported version (the iterator's are not).
    const uint64_t below = x == 0 ? 0 : roaring_bitmap_rank(b, x - 1);  // values < x
    const bool hasNext = below < roaring_bitmap_get_cardinality(b) &&
                         roaring_bitmap_select(b, static_cast<uint32_t>(below), &want);
    expect(navigation::nextValue(*b, x, got) == hasNext, "nextValue: found", x);
    expect(!hasNext || got == want, "nextValue: value", x);

    const uint64_t rank = roaring_bitmap_rank(b, x);  // values <= x
    const bool hasPrevious = rank > 0 && roaring_bitmap_select(b, static_cast<uint32_t>(rank - 1), &want);
    expect(navigation::previousValue(*b, x, got) == hasPrevious, "previousValue: found", x);
    expect(!hasPrevious || got == want, "previousValue: value", x);

    const bool hasNextAbsent = absentAtOrAfter(b, x, want);
    expect(navigation::nextAbsentValue(*b, x, got) == hasNextAbsent, "nextAbsentValue: found", x);
    expect(!hasNextAbsent || got == want, "nextAbsentValue: value", x);

    const bool hasPreviousAbsent = absentAtOrBefore(b, x, want);
    expect(navigation::previousAbsentValue(*b, x, got) == hasPreviousAbsent, "previousAbsentValue: found", x);
    expect(!hasPreviousAbsent || got == want, "previousAbsentValue: value", x);
  }

  void checkRange(const roaring_bitmap_t * b, const std::vector<uint32_t> & all, uint64_t from, uint64_t to,
    size_t batch) {
    expect(navigation::countRange(*b, from, to) == roaring_bitmap_range_cardinality(b, from, to), "countRange", from);
    std::vector<uint32_t> want;
    for (uint32_t v : all) {
      if (v >= from && v < to) {
        want.push_back(v);
      }
    }
    // Small batches over many values would only make the target slow: at most about 2000 batches per walk.
    if (want.size() / batch > 2000) {
      batch = want.size() / 2000 + 1;
    }
    std::vector<uint32_t> buffer(batch);
    for (int direction = 0; direction < 2; ++direction) {
      const bool descending = direction == 1;
      std::vector<uint32_t> got;
      uint64_t low = from, high = to;
      for (;;) {
        const size_t n = navigation::readRange(*b, low, high, descending, buffer.data(), batch);
        expect(n <= batch, "readRange: batch overflow", n);
        if (n == 0) {
          break;
        }
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (descending) {
          high = buffer[n - 1];
        } else {
          low = static_cast<uint64_t>(buffer[n - 1]) + 1;
        }
        expect(got.size() <= want.size(), "readRange: too many values", got.size());
      }
      expect(got.size() == want.size(), "readRange: count", got.size());
      for (size_t i = 0; i < got.size(); ++i) {
        expect(got[i] == want[descending ? want.size() - 1 - i : i], "readRange: value", i);
      }
    }
  }

  /** plain: the same values without shared containers (see LLVMFuzzerTestOneInput). */
  void checkRanks(const roaring_bitmap_t * b, const roaring_bitmap_t * plain, Input & in) {
    navigation::RankIndex index;
    expect(index.build(*b), "RankIndex: build", 0);
    const uint64_t size = roaring_bitmap_get_cardinality(b);
    for (int i = 0; i < 8; ++i) {
      const uint32_t rank = size == 0 || (in.byte() & 7) == 0 ? in.u32() : in.u32() % static_cast<uint32_t>(size + 1);
      uint32_t got = 0, want = 0;
      const bool has = roaring_bitmap_select(b, rank, &want);
      expect(index.select(*b, rank, got) == has, "RankIndex: found", rank);
      expect(!has || got == want, "RankIndex: value", rank);
      if (has) {
        const size_t limit = 1 + in.byte();
        std::vector<uint32_t> fromLibrary(limit), fromRange(limit);
        roaring_bitmap_range_uint32_array(plain, rank, limit, fromLibrary.data());
        const size_t n = navigation::readRange(*b, got, 0x100000000ULL, false, fromRange.data(), limit);
        expect(n == (size - rank < limit ? size - rank : limit), "slice: count", n);
        for (size_t k = 0; k < n; ++k) {
          expect(fromRange[k] == fromLibrary[k], "slice: value", k);
        }
        // The same slice read from the rank itself, into exactly its room plus a guard.
        std::vector<uint32_t> fromRank(limit + 1, 0xA5A5A5A5U);
        const size_t m = index.readFrom(*b, rank, fromRank.data(), limit);
        expect(m == n, "readFrom: count", m);
        expect(fromRank[limit] == 0xA5A5A5A5U, "readFrom: wrote past its room", m);
        for (size_t k = 0; k < m; ++k) {
          expect(fromRank[k] == fromLibrary[k], "readFrom: value", k);
        }
      } else {
        uint32_t spare = 0xA5A5A5A5U;
        expect(index.readFrom(*b, rank, &spare, 1) == 0 && spare == 0xA5A5A5A5U, "readFrom: past the end", rank);
      }
    }
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  Input in{data, size};
  const bitmap32::engine::BitmapPtr bitmap(build(in));
  // A copy-on-write copy holds shared containers, which the queries must see through.
  roaring_bitmap_set_copy_on_write(bitmap.get(), true);
  const bitmap32::engine::BitmapPtr copy(roaring_bitmap_copy(bitmap.get()));
  roaring_bitmap_t * subject = (in.byte() & 1) != 0 ? copy.get() : bitmap.get();

  std::vector<uint32_t> all(roaring_bitmap_get_cardinality(subject));
  roaring_bitmap_to_uint32_array(subject, all.data());

  // The queries alternate between the rank routines of every level up to the process's own.
  namespace k = bitmap32::kernels;
  const int levels = 1 + static_cast<int>(k::rankLevel());
  for (int i = 0; i < 16 && (i < 4 || in.more()); ++i) {
    k::useRankLevel(static_cast<k::KernelLevel>(i % levels));
    checkQueries(subject, point(in));
  }
  for (int i = 0; i < 4; ++i) {
    k::useRankLevel(static_cast<k::KernelLevel>(i % levels));
    uint64_t from = point(in), to = point(in);
    if ((in.byte() & 3) == 0) {
      to = 0x100000000ULL;
    }
    if (from > to) {
      const uint64_t swap = from;
      from = to;
      to = swap;
    }
    checkRange(subject, all, from, to, 1 + in.u16() % 5000);
  }
  // CRoaring 0.2.66's range_uint32_array rewrites the typecode of a shared container it reads, which leaves the
  // bitmap corrupt; it is asked about a bitmap of the same values without shared containers.
  const bitmap32::engine::BitmapPtr plain(roaring_bitmap_of_ptr(all.size(), all.data()));
  checkRanks(subject, plain.get(), in);
  k::useRankLevel(k::rankLevel());
  return 0;
}
