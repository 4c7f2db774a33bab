// libFuzzer target for the key-range split of the asynchronous set algebra and its join. Inputs of every container kind
// (arrays, bitsets, runs; inline and full 64-bit buckets) are pinned, cut at random keys into slices, each slice
// combined over views of the pins as the pool threads combine it, and the slices joined in key order as the completion
// joins them. The joined result must be byte for byte the image of the same operation over the whole inputs in one
// call: the library's for the 32-bit pairs, many-input unions and symmetric differences, the synchronous call's for
// many-input intersections (whose inputs the job orders by size, as the call does), the 64-bit core's for the bucket
// pairs. Inputs given twice are pinned once, as the jobs pin them. Any difference aborts.
#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/cpp/core/bitmap64/buckets.h"
#include "../src/cpp/core/bitmap64/codec.h"
#include "../src/cpp/core/bitmap64/read_pin.h"
#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/engine/many.h"
#include "../src/cpp/core/engine/read_pin.h"
#include "fuzz_support.h"

const char * const fuzz::targetName = "split_fuzzer";

namespace {

  namespace engine = bitmap32::engine;

  using fuzz::expect;
  using fuzz::Input;

  constexpr uint32_t maxInputs = 6;

  /** Containers of one kind at a few of eight keys, so that cuts fall between, before and after them. */
  void makeBitmap32(Input & in, roaring_bitmap_t & out) {
    const uint32_t containers = in.byte() % 6;
    for (uint32_t c = 0; c < containers; ++c) {
      const uint32_t base = (in.byte() % 8) << 16;
      const uint32_t seed = in.u16();
      switch (in.byte() % 3) {
        case 0:  // an array
          for (uint32_t i = 0, n = 1 + in.byte() % 40; i < n; ++i) roaring_bitmap_add(&out, base | ((seed + i * 977) & 0xffff));
          break;
        case 1:  // a bitset
          for (uint32_t i = 0; i < 5000; ++i) roaring_bitmap_add(&out, base | ((seed + i * 13) & 0xffff));
          break;
        default:  // runs, after run_optimize below
          roaring_bitmap_add_range(&out, base | (seed & 0x7fff), (base | (seed & 0x7fff)) + 1 + in.u16() % 30000);
          break;
      }
    }
    if (in.byte() % 2 == 0) {
      roaring_bitmap_run_optimize(&out);
    }
  }

  std::vector<char> image32(const roaring_bitmap_t & bitmap) {
    std::vector<char> bytes(roaring_bitmap_portable_size_in_bytes(&bitmap));
    roaring_bitmap_portable_serialize(&bitmap, bytes.data());
    return bytes;
  }

  /** Slice bounds: 0, then ascending distinct cuts chosen by the input, then top. */
  template <typename Key>
  std::vector<Key> makeBounds(Input & in, Key top, Key (*cut)(Input &)) {
    std::vector<Key> bounds{0};
    for (uint32_t s = 0, n = in.byte() % 6; s < n; ++s) bounds.push_back(cut(in));
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    bounds.push_back(top);
    return bounds;
  }

  enum class Op32 { andOf, orOf, xorOf, andNotOf, orMany, xorMany, andMany, count };

  /** The operation over bitmaps (two for the pairs), as one slice or the whole call computes it; null without memory. */
  roaring_bitmap_t * combine32(Op32 op, const std::vector<const roaring_bitmap_t *> & in, bool whole) {
    switch (op) {
      case Op32::andOf: return roaring_bitmap_and(in[0], in[1]);
      case Op32::orOf: return roaring_bitmap_or(in[0], in[1]);
      case Op32::xorOf: return roaring_bitmap_xor(in[0], in[1]);
      case Op32::andNotOf: return roaring_bitmap_andnot(in[0], in[1]);
      default: break;
    }
    if (op == Op32::andMany) {
      // The whole call orders its inputs by size; the job pins them in that order, so a slice folds as given.
      std::vector<const roaring_bitmap_t *> ordered(in);
      expect(!whole || engine::orderBySize(ordered.size(), ordered.data()), "ordering ran out of memory");
      return engine::intersectInOrder(ordered.size(), ordered.data());
    }
    const bool exclusive = op == Op32::xorMany;
    // A slice goes through the engine's key-by-key merge where it applies, as the job does, else through the
    // library's routine, which the whole call is.
    if (!whole) {
      engine::Bitmap merged;
      if (engine::combineMany(in.size(), in.data(), exclusive, *merged)) {
        engine::BitmapPtr released = merged.release();
        return released.release();
      }
    }
    const roaring_bitmap_t ** pointers = const_cast<const roaring_bitmap_t **>(in.data());
    return exclusive ? roaring_bitmap_xor_many(in.size(), pointers)
                     : engine::libraryUnion(static_cast<uint32_t>(in.size()), pointers);
  }

  void check32(Input & in) {
    const Op32 op = static_cast<Op32>(in.byte() % static_cast<uint32_t>(Op32::count));
    const bool pair = op < Op32::orMany;
    const uint32_t n = pair ? 2 : 2 + in.byte() % (maxInputs - 1);
    std::vector<engine::Bitmap> owners(n);
    std::vector<const roaring_bitmap_t *> whole(n);
    for (uint32_t i = 0; i < n; ++i) {
      // Now and then an input given twice, as a caller may.
      if (i > 0 && in.byte() % 5 == 0) {
        whole[i] = whole[i - 1];
        continue;
      }
      makeBitmap32(in, *owners[i]);
      whole[i] = owners[i].get();
    }
    if (op == Op32::andMany) {
      expect(engine::orderBySize(whole.size(), whole.data()), "ordering ran out of memory");
    }
    roaring_bitmap_t * reference = combine32(op, whole, true);
    expect(reference != nullptr, "the whole call ran out of memory");
    const std::vector<char> expected = image32(*reference);
    roaring_bitmap_free(reference);

    // Every input pinned once, however often it is given, as the job pins it.
    std::vector<engine::ReadPin *> slots(n, nullptr);
    std::vector<engine::ReadPin *> pins(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t owner = static_cast<uint32_t>(std::find(whole.begin(), whole.end(), whole[i]) - whole.begin());
      pins[i] = engine::ReadPin::acquire(*whole[i], slots[owner]);
      expect(pins[i] != nullptr, "a pin ran out of memory");
    }
    const std::vector<uint32_t> bounds = makeBounds<uint32_t>(in, 65536, [](Input & at) { return at.byte() % 10; });
    const size_t sliceCount = bounds.size() - 1;
    std::unique_ptr<engine::Bitmap[]> parts(new engine::Bitmap[sliceCount]);
    std::unique_ptr<int64_t[]> sliceBytes(new int64_t[sliceCount]);
    std::vector<roaring_bitmap_t> views(n);
    std::vector<const roaring_bitmap_t *> pointers(n);
    for (size_t s = 0; s < sliceCount; ++s) {
      for (uint32_t i = 0; i < n; ++i) {
        pins[i]->view(pins[i]->lowerBound(bounds[s]), pins[i]->lowerBound(bounds[s + 1]), views[i]);
        pointers[i] = &views[i];
      }
      roaring_bitmap_t * slice = combine32(op, pointers, false);
      expect(slice != nullptr, "a slice ran out of memory");
      parts[s] = engine::Bitmap(slice);
      sliceBytes[s] = engine::storageBytes(*parts[s]);
    }
    engine::Bitmap joined;
    int64_t joinedBytes = 0;
    expect(engine::joinByKey(parts.get(), sliceCount, sliceBytes.get(), joined, joinedBytes), "the join ran out of memory");
    expect(image32(*joined) == expected, "the joined slices differ from the whole call", static_cast<uint64_t>(op));
    expect(joinedBytes == engine::storageBytes(*joined), "the join measured its result wrongly", static_cast<uint64_t>(joinedBytes));
    for (engine::ReadPin * pin : pins) engine::ReadPin::release(pin);
  }

  /** Buckets at a few highs: inline ones (one or two values), arrays, bitsets and runs. */
  void makeBuckets(Input & in, bitmap64::Buckets & out) {
    bool added = false;
    for (uint32_t b = 0, n = in.byte() % 8; b < n; ++b) {
      const uint64_t high = static_cast<uint64_t>(in.byte() % 12) << 32;
      const uint32_t seed = in.u32();
      switch (in.byte() % 4) {
        case 0:
          static_cast<void>(out.add(high | seed, added));
          break;
        case 1:
          for (uint32_t i = 0, k = 2 + in.byte() % 40; i < k; ++i) static_cast<void>(out.add(high | (seed + i * 7919), added));
          break;
        case 2:
          for (uint32_t i = 0; i < 5000; ++i) static_cast<void>(out.add(high | ((seed & 0xffff0000U) + i * 13), added));
          break;
        default:
          static_cast<void>(out.addRange(high | (seed & 0xfffff), high | ((seed & 0xfffff) + in.u16() % 70000)));
          break;
      }
    }
    if (in.byte() % 2 == 0) {
      static_cast<void>(out.runOptimize());
    }
  }

  std::vector<unsigned char> image64(const bitmap64::Buckets & buckets) {
    std::vector<unsigned char> bytes(bitmap64::serializedSize(buckets));
    bitmap64::serialize(buckets, bytes.data());
    return bytes;
  }

  using Pairwise = bool (*)(const bitmap64::Buckets &, const bitmap64::Buckets &, bitmap64::Buckets &);

  void check64(Input & in) {
    static const Pairwise ops[] = {bitmap64::andOf, bitmap64::orOf, bitmap64::xorOf, bitmap64::andNotOf};
    const uint32_t which = in.byte() % 4;
    bitmap64::Buckets a;
    bitmap64::Buckets b;
    makeBuckets(in, a);
    const bool twice = in.byte() % 5 == 0;
    if (!twice) {
      makeBuckets(in, b);
    }
    const bitmap64::Buckets & second = twice ? a : b;
    bitmap64::Buckets reference;
    expect(ops[which](a, second, reference), "the whole call ran out of memory");
    const std::vector<unsigned char> expected = image64(reference);

    bitmap64::ReadPin64 * slotA = nullptr;
    bitmap64::ReadPin64 * slotB = nullptr;
    bitmap64::ReadPin64 * pinA = bitmap64::ReadPin64::acquire(a, slotA);
    bitmap64::ReadPin64 * pinB = twice ? bitmap64::ReadPin64::acquire(a, slotA) : bitmap64::ReadPin64::acquire(b, slotB);
    expect(pinA != nullptr && pinB != nullptr, "a pin ran out of memory");
    const std::vector<uint64_t> bounds =
      makeBounds<uint64_t>(in, uint64_t{1} << 32, [](Input & at) { return static_cast<uint64_t>(at.byte() % 13); });
    bitmap64::Buckets joined;
    for (size_t s = 0; s + 1 < bounds.size(); ++s) {
      bitmap64::PinnedView first;
      bitmap64::PinnedView other;
      expect(first.open(*pinA, pinA->lowerBound(bounds[s]), pinA->lowerBound(bounds[s + 1])), "a view ran out of memory");
      // As the job does: a bitmap given twice is read through one view; otherwise the intersection and the
      // difference read of the second input only the highs the first holds.
      const size_t begin = pinB->lowerBound(bounds[s]);
      const size_t end = pinB->lowerBound(bounds[s + 1]);
      const bool matching = which == 0 || which == 3;
      if (!twice) {
        expect(matching ? other.openMatching(*pinB, begin, end, first.buckets) : other.open(*pinB, begin, end),
          "a view ran out of memory");
      }
      bitmap64::Buckets slice;
      expect(ops[which](first.buckets, twice ? first.buckets : other.buckets, slice), "a slice ran out of memory");
      expect(joined.list.reserve(joined.list.size() + slice.list.size()), "the join ran out of memory");
      for (bitmap64::Bucket & bucket : slice.list) static_cast<void>(joined.list.push_back(std::move(bucket)));
    }
    expect(image64(joined) == expected, "the joined 64-bit slices differ from the whole call", which);
    bitmap64::ReadPin64::release(pinA);
    bitmap64::ReadPin64::release(pinB);
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  Input in{data, size};
  if (in.byte() % 2 == 0) {
    check32(in);
  } else {
    check64(in);
  }
  return 0;
}
