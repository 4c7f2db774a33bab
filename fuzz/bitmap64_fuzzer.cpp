// libFuzzer target for the 64-bit core's buckets (src/cpp/core/bitmap64): random sequences of operations on three
// sets, each run both on the buckets (small buckets held inline, merged and probed by our own code) and on a
// reference that keeps every bucket a library bitmap and calls the library for everything (bitmap64_reference.h).
// Values come from shapes that make buckets small, at the inline limit, just past it, large and full (whole 32-bit
// ranges), with highs and lows at both ends of their spaces. After every step the serialized bytes must be identical
// and the counts, ranks, selects, neighbours (present and absent), ranges and their values read in either direction,
// comparisons and values must agree. Any difference aborts.
#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/cpp/core/bitmap64/bucket_algebra.h"
#include "../src/cpp/core/bitmap64/buckets.h"
#include "../src/cpp/core/bitmap64/codec.h"
#include "../src/cpp/core/bitmap64/navigation.h"
#include "bitmap64_reference.h"
#include "fuzz_support.h"

const char * const fuzz::targetName = "bitmap64_fuzzer";

namespace {

  using bitmap64::Buckets;
  using bitmap64::Op;
  using reference64::Reference;

  using fuzz::expect;
  using fuzz::fail;

  using fuzz::Input;

  uint32_t high(Input & in) {
    static const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const uint32_t shape = in.byte();
    if (shape < 160) {
      return edges[shape % 7];
    }
    return shape < 240 ? 3 + shape % 5 : in.u32();
  }

  uint32_t low(Input & in) {
    static const uint32_t edges[] = {0, 1, 2, 3, 0xFFFF, 0x10000, 0x10001, 0xFFFFFFFEu, 0xFFFFFFFFu};
    const uint32_t shape = in.byte();
    if (shape < 96) {
      return edges[shape % 9];
    }
    if (shape < 192) {
      return ((shape % 3) << 16) | (in.byte() % 16);  // a few values close together, in up to three containers
    }
    return shape < 240 ? ((shape % 4) << 16) | in.u16() : in.u32();
  }

  uint64_t value(Input & in) { return (static_cast<uint64_t>(high(in)) << 32) | low(in); }

  /**
   * The probes of the checks come from a generator of their own, seeded by the input, so that the input's bytes
   * all go to the operations; its draws go through the same value shapes.
   */
  struct Probes {
    uint64_t state;
    uint8_t bytes[8];
    uint64_t next() {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    }
    uint64_t value() {
      const uint64_t r = next();
      for (int k = 0; k < 8; ++k) {
        bytes[k] = static_cast<uint8_t>(r >> (8 * k));
      }
      Input in{bytes, 8};
      return ::value(in);
    }
  };

  struct Slot {
    Buckets ours;
    Reference library;
  };

  /** The values of the reference when there are few enough to list. */
  bool listed(const Reference & r, std::vector<uint64_t> & out) {
    if (r.cardinality() > 20000) {
      return false;
    }
    out.clear();
    std::vector<uint32_t> lows;
    for (const auto & [h, bits] : r.buckets) {
      lows.resize(roaring_bitmap_get_cardinality(bits.get()));
      roaring_bitmap_to_uint32_array(bits.get(), lows.data());
      for (uint32_t l : lows) {
        out.push_back((static_cast<uint64_t>(h) << 32) | l);
      }
    }
    return true;
  }

  void checkProbe(const Slot & s, const bitmap64::Vector<uint64_t> & before, uint64_t v) {
    const uint64_t rank = s.library.rank(v);
    expect(s.ours.contains(v) == s.library.contains(v), "contains", v);
    expect(s.ours.rank(v, before) == rank, "rank", v);
    const uint64_t below = v == 0 ? 0 : s.library.rank(v - 1);
    uint64_t want = 0, got = 0;
    const bool hasNext = s.library.select(below, want);
    expect(s.ours.next(v, got) == hasNext && (!hasNext || got == want), "next", v);
    const bool hasPrevious = rank > 0 && s.library.select(rank - 1, want);
    expect(s.ours.previous(v, got) == hasPrevious && (!hasPrevious || got == want), "previous", v);
  }

  /** The absent neighbours of v, against the reference's contains, where one lies within a short walk. */
  void checkAbsent(const Slot & s, uint64_t v) {
    constexpr uint64_t walk = 1u << 17;
    uint64_t got = 0;
    uint64_t x = v;
    while (x - v < walk && s.library.contains(x) && x != UINT64_MAX) {
      ++x;
    }
    if (!s.library.contains(x)) {
      expect(bitmap64::nextAbsent(s.ours, v, got) && got == x, "nextAbsent", v);
    } else if (x == UINT64_MAX) {
      expect(!bitmap64::nextAbsent(s.ours, v, got), "nextAbsent at the top", v);
    }
    x = v;
    while (v - x < walk && s.library.contains(x) && x != 0) {
      --x;
    }
    if (!s.library.contains(x)) {
      expect(bitmap64::previousAbsent(s.ours, v, got) && got == x, "previousAbsent", v);
    } else if (x == 0) {
      expect(!bitmap64::previousAbsent(s.ours, v, got), "previousAbsent at the bottom", v);
    }
  }

  /** The values of [start, last] read in batches in both directions, against the listed values. */
  void checkRangeRead(Probes & in, const Slot & s, const std::vector<uint64_t> & values, uint64_t start, uint64_t last) {
    const auto from = std::lower_bound(values.begin(), values.end(), start);
    const auto to = std::upper_bound(values.begin(), values.end(), last);
    const std::vector<uint64_t> expected(from, to);
    for (const bool descending : {false, true}) {
      std::vector<uint64_t> read;
      uint64_t a = start, b = last;
      bool finished = false;
      std::vector<uint64_t> batch(1 + in.next() % 9);
      while (!finished) {
        const size_t n = bitmap64::readRange(s.ours, a, b, descending, batch.data(), batch.size());
        read.insert(read.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(n));
        if (n == 0) {
          break;
        }
        const uint64_t at = batch[n - 1];
        if (descending) {
          finished = at == a;
          b = at - 1;
        } else {
          finished = at == b;
          a = at + 1;
        }
      }
      if (descending) {
        std::reverse(read.begin(), read.end());
      }
      expect(read == expected, descending ? "readRange descending" : "readRange", start);
    }
  }

  void checkRange(const Slot & s, uint64_t start, uint64_t last) {
    const uint64_t count = s.library.rank(last) - (start == 0 ? 0 : s.library.rank(start - 1));
    expect(s.ours.rangeCardinality(start, last) == count, "rangeCardinality", start);
    const bool whole = !(start == 0 && last == UINT64_MAX) && count == last - start + 1;
    expect(s.ours.containsRange(start, last) == whole, "containsRange", start);
  }

  /** Everything the buckets answer, against the reference. */
  void check(Probes & in, const Slot & s) {
    const std::vector<unsigned char> expected = s.library.serialize();
    expect(bitmap64::serializedSize(s.ours) == expected.size(), "serialized size", expected.size());
    std::vector<unsigned char> bytes(expected.size());
    bitmap64::serialize(s.ours, bytes.data());
    expect(bytes == expected, "serialized bytes differ from the library's");
    // The bytes must read back through the validated decoder: a container that breaks the format's kind rule (a
    // bitset of 4096 values or fewer) is written where a reader expects an array.
    Buckets decoded;
    expect(bitmap64::deserialize(bytes.data(), bytes.size(), decoded) == bitmap64::DecodeResult::ok, "round trip");
    expect(bitmap64::imageSizeOf(bytes.data(), bytes.size()) == bytes.size(), "imageSizeOf");
    expect(bytes.size() == 8 || bitmap64::imageSizeOf(bytes.data(), bytes.size() - 1) == 0, "imageSizeOf of a cut image");
    const uint64_t cardinality = s.library.cardinality();
    expect(s.ours.cardinality() == cardinality, "cardinality", cardinality);
    expect(s.ours.list.size() == s.library.buckets.size(), "bucket count");
    uint64_t containers = 0;
    expect(s.ours.storageBytes(&containers) >= 0, "storage");
    bitmap64::Vector<uint64_t> before;
    expect(s.ours.countBefore(before), "countBefore", 0);
    uint64_t v = 0;
    if (cardinality > 0) {
      s.library.select(0, v);
      expect(s.ours.minimum() == v, "minimum", v);
      checkProbe(s, before, v);
      checkProbe(s, before, v - 1);
      s.library.select(cardinality - 1, v);
      expect(s.ours.maximum() == v, "maximum", v);
      checkProbe(s, before, v);
      checkProbe(s, before, v + 1);
      // Fewer probes on sets of whole 32-bit buckets, where every reference rank walks 65536 containers.
      const int selects = cardinality > (1ull << 26) ? 1 : 4;
      for (int k = 0; k < selects; ++k) {
        const uint64_t rank = in.next() % cardinality;
        uint64_t want = 0, got = 0;
        s.library.select(rank, want);
        expect(s.ours.select(rank, got, before) && got == want, "select", rank);
        checkProbe(s, before, want + in.next() % 3 - 1);
      }
      expect(!s.ours.select(cardinality, v, before), "select past the end");
    }
    for (int k = 0; k < (cardinality > (1ull << 26) ? 1 : 3); ++k) {
      checkProbe(s, before, in.value());
      checkAbsent(s, in.value());
      uint64_t start = in.value(), last = start + (in.next() % 4 == 0 ? in.next() % (1ull << 33) : in.next() % 4);
      if (last < start) {
        last = UINT64_MAX;
      }
      checkRange(s, start, last);
    }
    std::vector<uint64_t> values;
    if (listed(s.library, values)) {
      std::vector<uint64_t> read(values.size());
      size_t bucket = 0, done = 0;
      uint64_t offset = 0;
      const size_t batch = values.size() > 2000 ? 1000 + in.next() % 7 : 1 + in.next() % 7;
      while (done < read.size()) {
        const size_t n = s.ours.read(bucket, offset, read.data() + done, std::min(batch, read.size() - done));
        expect(n > 0, "read stopped early", done);
        done += n;
      }
      expect(s.ours.read(bucket, offset, &v, 1) == 0 && read == values, "read values");
      if (values.size() <= 20000) {
        for (int k = 0; k < 2; ++k) {
          const uint64_t start = values.empty() || in.next() % 2 == 0 ? in.value() : values[in.next() % values.size()];
          const uint64_t last = in.next() % 4 == 0 ? UINT64_MAX : start + in.next() % (1ull << (in.next() % 40));
          checkRangeRead(in, s, values, start, last < start ? UINT64_MAX : last);
        }
      }
    }
  }

  void compare(const Slot & a, const Slot & b) {
    Reference rest;
    rest.combine(Op::difference, a.library, b.library, false);
    expect(bitmap64::isSubset(a.ours, b.ours) == rest.buckets.empty(), "isSubset");
    Reference both;
    both.combine(Op::intersection, a.library, b.library, false);
    const uint64_t common = both.cardinality();
    const uint64_t na = a.library.cardinality(), nb = b.library.cardinality();
    expect(bitmap64::andCardinality(a.ours, b.ours) == common, "andCardinality", common);
    expect(bitmap64::orCardinality(a.ours, b.ours) == na + nb - common, "orCardinality");
    expect(bitmap64::xorCardinality(a.ours, b.ours) == na + nb - 2 * common, "xorCardinality");
    expect(bitmap64::andNotCardinality(a.ours, b.ours) == na - common, "andNotCardinality");
    expect(bitmap64::intersects(a.ours, b.ours) == (common > 0), "intersects");
    expect(bitmap64::isEqual(a.ours, b.ours) == (na == nb && common == na), "isEqual");
  }

  void range(Input & in, uint64_t & start, uint64_t & last) {
    start = value(in);
    const uint32_t shape = in.byte() % 32;
    uint64_t length = shape < 12 ? 1 + shape % 4 : shape < 24 ? 1 + in.u16() : 1 + (static_cast<uint64_t>(in.u16()) << 4);
    if (shape == 31) {  // the whole bucket, or from the start of one bucket into the next
      start &= ~0xFFFFFFFFull;
      length = in.byte() % 2 == 0 ? 1ull << 32 : (1ull << 32) + 1 + in.u16();
    }
    last = start + (length - 1);
    if (last < start) {
      last = UINT64_MAX;
    }
  }

  bool buildsTooMuch(const Slot & s) { return s.library.buckets.size() > 64 || s.library.cardinality() > (1ull << 32); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  Input in{data, size};
  Probes probes{0x9E3779B97F4A7C15ull ^ size, {}};
  for (size_t k = 0; k < size && k < 16; ++k) {
    probes.state = probes.state * 31 + data[k] + 1;
  }
  probes.state |= 1;
  Slot slots[3];
  std::vector<uint64_t> values;
  int steps = 0;
  while (in.more() && steps++ < 48) {
    const uint32_t op = in.byte() % 15;
    Slot & s = slots[in.byte() % 3];
    Slot & other = slots[in.byte() % 3];
    bool added = false;
    switch (op) {
      case 0: {
        const uint64_t v = value(in);
        expect(s.ours.add(v, added) && added == s.library.add(v), "add", v);
        break;
      }
      case 1: {
        const uint64_t v = value(in);
        expect(s.ours.remove(v) == s.library.remove(v), "remove", v);
        break;
      }
      case 2:
      case 3: {
        values.clear();
        const uint32_t n = in.byte() % 40;
        const uint64_t base = value(in);
        for (uint32_t k = 0; k < n; ++k) {
          values.push_back(in.byte() % 2 == 0 ? value(in) : base + in.byte() % 8);
        }
        if (op == 2) {
          expect(s.ours.addMany(values.data(), values.size()), "addMany");
          s.library.addMany(values);
        } else {
          s.ours.removeMany(values.data(), values.size());
          s.library.removeMany(values);
        }
        break;
      }
      case 4:
      case 5: {
        uint64_t start = 0, last = 0;
        range(in, start, last);
        if (op == 4) {
          if (buildsTooMuch(s) || (last >> 32) - (start >> 32) > 2) {
            break;
          }
          expect(s.ours.addRange(start, last), "addRange");
          s.library.addRange(start, last);
        } else {
          s.ours.removeRange(start, last);
          s.library.removeRange(start, last);
        }
        break;
      }
      case 6:
      case 7: {
        const Op which = static_cast<Op>(in.byte() % 4);
        // CRoaring 1.0 removes emptied containers one at a time in its in-place symmetric difference: between two
        // near-full buckets that is quadratic in 65536 containers, far past the time limit under the sanitizers.
        if (which == Op::symmetric && s.library.cardinality() > (1ull << 28) && other.library.cardinality() > (1ull << 28)) {
          break;
        }
        if (op == 6) {
          bool ok = false;
          switch (which) {
            case Op::intersection: ok = bitmap64::andInPlace(s.ours, other.ours); break;
            case Op::unionOf: ok = bitmap64::orInPlace(s.ours, other.ours); break;
            case Op::difference: ok = bitmap64::andNotInPlace(s.ours, other.ours); break;
            case Op::symmetric: ok = bitmap64::xorInPlace(s.ours, other.ours); break;
          }
          expect(ok, "in-place algebra");
          s.library.combine(which, s.library, other.library, true);
        } else {
          Slot & target = slots[in.byte() % 3];
          Buckets made;
          bool ok = false;
          switch (which) {
            case Op::intersection: ok = bitmap64::andOf(s.ours, other.ours, made); break;
            case Op::unionOf: ok = bitmap64::orOf(s.ours, other.ours, made); break;
            case Op::difference: ok = bitmap64::andNotOf(s.ours, other.ours, made); break;
            case Op::symmetric: ok = bitmap64::xorOf(s.ours, other.ours, made); break;
          }
          expect(ok, "algebra");
          Reference result;
          result.combine(which, s.library, other.library, false);
          target.ours = std::move(made);
          target.library = std::move(result);
          check(probes, target);
        }
        break;
      }
      case 8:
        s.ours.runOptimize();
        s.library.runOptimize();
        break;
      case 9:
        s.ours.shrinkToFit();
        break;
      case 10:
        expect(other.ours.copyFrom(s.ours), "copyFrom");
        other.library.copyFrom(s.library);
        check(probes, other);
        break;
      case 11: {
        // Our decoder reads the library's bytes (and so builds small buckets from full images).
        const std::vector<unsigned char> bytes = s.library.serialize();
        Buckets decoded;
        expect(bitmap64::deserialize(bytes.data(), bytes.size(), decoded) == bitmap64::DecodeResult::ok, "decode");
        s.ours = std::move(decoded);
        break;
      }
      case 12:
        s.ours.clear();
        s.library.buckets.clear();
        break;
      case 13: {
        uint64_t start = 0, last = 0;
        range(in, start, last);
        if (buildsTooMuch(s) || (last >> 32) - (start >> 32) > 2) {
          break;
        }
        expect(bitmap64::flipRange(s.ours, start, last), "flipRange");
        s.library.flipRange(start, last);
        break;
      }
      default:
        compare(s, other);
        break;
    }
    check(probes, s);
    if (&other != &s) {
      check(probes, other);
    }
  }
  return 0;
}
