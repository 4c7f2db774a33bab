// libFuzzer target for the engine's own bulk routines, each against the library routine it stands in for, on
// bitmaps holding containers of every kind: building from values in any order (roaring_bitmap_add_many), adding to
// and removing from existing bitmaps (add_many, remove_many), writing values out whole or in batches from a cursor
// at every instruction-set level, also over the shared containers of copy-on-write copies
// (roaring_bitmap_to_uint32_array), single lookups (roaring_bitmap_contains) also through the direct index of
// containers, the many-input union and symmetric difference (roaring_bitmap_or_many_heap, roaring_bitmap_xor_many),
// and single values held pending and merged in bulk (roaring_bitmap_add, _add_checked, _remove, _remove_checked
// called one at a time). The union that moves containers in is reached through addValues.
// Results must agree value for value and container for container (key, kind, cardinality); any difference aborts.
#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/pending_values.h"
#include "fuzz_support.h"

const char * const fuzz::targetName = "fastpaths_fuzzer";

namespace {

  namespace engine = bitmap32::engine;
  namespace kernels = bitmap32::kernels;

  using fuzz::expect;
  using fuzz::fail;

  /** A bitmap held by value, as the addon holds it. */
  struct Held {
    engine::Bitmap owner;
    roaring_bitmap_t & bitmap = *owner;
    Held() = default;
    Held(const Held &) = delete;
    Held & operator=(const Held &) = delete;
  };

  using fuzz::Input;

  using fuzz::Rng;

  /**
   * Values over a few container keys, each key with its own density: from a handful (arrays) to most of the 65536
   * (bitsets), with repeats, in shuffled or partly ascending order, sometimes spread over all 2^32.
   */
  std::vector<uint32_t> makeValues(Input & in, Rng & rng) {
    std::vector<uint32_t> values;
    const uint32_t groups = 1 + in.byte() % 6;
    for (uint32_t g = 0; g < groups; ++g) {
      const uint32_t shape = in.byte();
      const uint32_t key = (shape & 0x80) != 0 ? in.u16() : in.byte() % 8;
      uint32_t count;
      switch (shape % 5) {
        case 0: count = in.byte() % 32; break;
        case 1: count = 3800 + in.u16() % 700; break;  // around the 4096 boundary, repeats counted
        case 2: count = in.u16() % 12000; break;
        case 3: count = 4096 + in.byte() % 8; break;
        default: count = in.u16() % 2048; break;
      }
      const uint32_t span = 1 + (in.byte() % 2 == 0 ? 65535 : in.u16());
      const uint32_t base = in.u16() % 65536;
      const bool spread = shape % 7 == 0;
      // Values over all 2^32 make a container each, which the library inserts one key shift at a time: a few
      // thousand keep the reference calls from growing quadratic and still reach the many-key shapes.
      if (spread) count = std::min(count, 2048U);
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t low = (base + static_cast<uint32_t>(rng.next() % span)) & 0xFFFF;
        values.push_back(spread ? static_cast<uint32_t>(rng.next()) : (key << 16) | low);
      }
    }
    const uint32_t order = in.byte() % 4;
    if (order == 1) {
      std::sort(values.begin(), values.end());
      if (values.size() > 2 && in.byte() % 2 == 0) {
        std::swap(values[rng.next() % values.size()], values[rng.next() % values.size()]);  // one descent
      }
    } else if (order == 2) {
      for (size_t i = values.size(); i > 1; --i) {
        std::swap(values[i - 1], values[rng.next() % i]);
      }
    }
    return values;
  }

  /** A bitmap with containers of every kind: values, then ranges (runs after run_optimize), some removed. */
  void makeBitmap(Input & in, Rng & rng, roaring_bitmap_t & out) {
    const std::vector<uint32_t> values = makeValues(in, rng);
    roaring_bitmap_add_many(&out, values.size(), values.data());
    const uint32_t ranges = in.byte() % 4;
    for (uint32_t i = 0; i < ranges; ++i) {
      const uint64_t start = (static_cast<uint64_t>(in.byte() % 8) << 16) | in.u16();
      roaring_bitmap_add_range(&out, start, start + 1 + in.u16() % 100000);
    }
    if (in.byte() % 2 == 0) {
      roaring_bitmap_run_optimize(&out);
    }
  }

  /** Same values, and container for container the same key, kind and cardinality. */
  void expectSame(const roaring_bitmap_t & ours, const roaring_bitmap_t & library, const char * what) {
    expect(engine::sameContainerKinds(ours, library), what);
    expect(roaring_bitmap_equals(&ours, &library), what);
  }

  /** The kind rules: a bitset holds more than 4096 values, an array at most 4096, ascending and distinct. */
  void expectKindRules(const roaring_bitmap_t & bitmap) {
    const char * violation = engine::kindRuleViolation(bitmap);
    if (violation != nullptr) fail(violation);
  }

  void checkBuild(const std::vector<uint32_t> & values) {
    Held ours, library;
    expect(engine::buildFromValues(ours.bitmap, values.data(), values.size()), "build failed");
    roaring_bitmap_add_many(&library.bitmap, values.size(), values.data());
    expectKindRules(ours.bitmap);
    expectSame(ours.bitmap, library.bitmap, "build differs from add_many");
  }

  void checkAddRemove(Input & in, Rng & rng, const std::vector<uint32_t> & values) {
    Held ours, library;
    makeBitmap(in, rng, ours.bitmap);
    roaring_bitmap_or_inplace(&library.bitmap, &ours.bitmap);  // a copy, container for container
    engine::addValues(ours.bitmap, values.data(), values.size());
    roaring_bitmap_add_many(&library.bitmap, values.size(), values.data());
    expectSame(ours.bitmap, library.bitmap, "addValues differs from add_many");

    const size_t removed = values.empty() ? 0 : rng.next() % (values.size() + 1);
    engine::removeValues(ours.bitmap, values.data(), removed);
    roaring_bitmap_remove_many(&library.bitmap, removed, values.data());
    expectSame(ours.bitmap, library.bitmap, "removeValues differs from remove_many");
  }

  void checkExtract(Input & in, Rng & rng, const roaring_bitmap_t & bitmap) {
    const uint64_t cardinality = roaring_bitmap_get_cardinality(&bitmap);
    std::vector<uint32_t> expected(cardinality + 1);
    roaring_bitmap_to_uint32_array(&bitmap, expected.data());
    // One spare slot past the end, checked untouched: the vector routines must not write beyond what they return.
    constexpr uint32_t guard = 0xA5A5A5A5U;
    for (int level = 0; level <= static_cast<int>(kernels::chosenLevel()); ++level) {
      engine::useExtractionLevel(static_cast<kernels::KernelLevel>(level));
      std::vector<uint32_t> whole(cardinality + 1, guard);
      engine::writeAllValues(bitmap, whole.data(), cardinality);
      expect(whole[cardinality] == guard, "writeAllValues wrote past the end");
      expect(std::memcmp(whole.data(), expected.data(), cardinality * sizeof(uint32_t)) == 0,
        "writeAllValues differs from to_uint32_array");

      engine::ValueCursor cursor;
      uint64_t done = 0;
      const uint32_t pattern = in.byte();
      std::vector<uint32_t> batch(302);
      for (;;) {
        // Batches of a value or a few only on smaller bitmaps, to keep executions fast.
        const uint32_t smallest = cardinality > 100000 ? 64 : 0;
        const uint32_t capacity = 1 + std::max(smallest, pattern < 64 ? pattern : static_cast<uint32_t>(rng.next() % 300));
        batch[capacity] = guard;
        const uint32_t n = engine::readValues(bitmap, cursor, batch.data(), capacity);
        expect(batch[capacity] == guard, "readValues wrote past its capacity");
        expect(n <= capacity && done + n <= cardinality, "readValues returned too many");
        if (n == 0) {
          break;
        }
        expect(n == capacity || done + n == cardinality, "readValues stopped short");
        expect(std::memcmp(batch.data(), expected.data() + done, n * sizeof(uint32_t)) == 0,
          "readValues differs from to_uint32_array");
        done += n;
      }
      expect(done == cardinality, "readValues missed values");
    }
    engine::useExtractionLevel(kernels::chosenLevel());
  }

  /** contains against roaring_bitmap_contains: every value held, its neighbours, and values anywhere. */
  void checkContains(Rng & rng, const roaring_bitmap_t & bitmap) {
    const uint64_t cardinality = roaring_bitmap_get_cardinality(&bitmap);
    std::vector<uint32_t> held(cardinality);
    roaring_bitmap_to_uint32_array(&bitmap, held.data());
    const size_t step = held.size() / 2000 + 1;
    for (size_t i = 0; i < held.size(); i += step) {
      for (uint32_t d = 0; d < 3; ++d) {
        const uint32_t v = held[i] + d - 1;
        expect(engine::contains(bitmap, v) == roaring_bitmap_contains(&bitmap, v), "contains differs");
      }
    }
    engine::ContainerIndex index;
    const bool indexed = index.build(bitmap);
    for (int i = 0; i < 2000; ++i) {
      const uint64_t r = rng.next();
      const uint32_t v = (r & 1) != 0 ? static_cast<uint32_t>(r >> 32) : static_cast<uint32_t>((r >> 8) % (8 << 16));
      const bool expected = roaring_bitmap_contains(&bitmap, v);
      expect(engine::contains(bitmap, v) == expected, "contains differs");
      expect(!indexed || index.contains(v) == expected, "the container index differs from contains");
    }
    for (size_t i = 0; indexed && i < held.size(); i += step) {
      expect(index.contains(held[i]), "the container index misses a value");
      bool changed, present;
      // Where the index leaves a change to the library (a run container, say), it still says the value is there.
      const bool done = index.changeInPlace(held[i], true, changed, present);
      expect(done ? !changed : present, "an add in place of a held value");
    }
  }

  /**
   * Single values through the pending tables (merged now and then, as a reader would) against the library's single
   * calls: every answer, and after the last merge the same values, container for container.
   */
  void checkPending(Input & in, Rng & rng, const std::vector<uint32_t> & values) {
    Held ours, library;
    makeBitmap(in, rng, ours.bitmap);
    roaring_bitmap_or_inplace(&library.bitmap, &ours.bitmap);
    bitmap32::PendingValues pending;
    // Now and then a run long enough to fill the tables (inputs that ran out of bytes read zeros: the cheap path).
    const uint32_t calls = in.byte() % 32 == 31 ? 70000 : in.u16() % 4000;
    const uint32_t mergeEvery = in.byte() % 4 == 3 ? 16 + in.u16() : 0;
    // The long run keeps values over all 2^32 rare, for the same key-shift cost of the library's single calls.
    const uint32_t spread = calls > 4000 ? 64 : 1 + in.byte() % 3;
    for (uint32_t i = 0; i < calls; ++i) {
      const uint64_t r = rng.next();
      uint32_t v;
      if ((r & 3) == 0 || values.empty()) {
        v = (r >> 32) % spread == 0 ? static_cast<uint32_t>(r >> 32) : static_cast<uint32_t>((r >> 40) % (8 << 16));
      } else {
        v = values[(r >> 8) % values.size()];
      }
      bool changed = false;
      switch ((r >> 2) % 5) {
        case 0:
          if (!pending.add(v)) {
            pending.mergeInto(ours.bitmap);
            roaring_bitmap_add(&ours.bitmap, v);
          }
          roaring_bitmap_add(&library.bitmap, v);
          break;
        case 1:
          expect(pending.contains(ours.bitmap, v) == roaring_bitmap_contains(&library.bitmap, v), "pending has differs", v);
          break;
        case 2:
          if (!pending.tryAdd(ours.bitmap, v, changed)) {
            pending.mergeInto(ours.bitmap);
            changed = roaring_bitmap_add_checked(&ours.bitmap, v);
          }
          expect(changed == roaring_bitmap_add_checked(&library.bitmap, v), "pending tryAdd differs", v);
          break;
        case 3:
          if (!pending.remove(ours.bitmap, v)) {
            pending.mergeInto(ours.bitmap);
            roaring_bitmap_remove(&ours.bitmap, v);
          }
          roaring_bitmap_remove(&library.bitmap, v);
          break;
        default:
          if (!pending.removeChecked(ours.bitmap, v, changed)) {
            pending.mergeInto(ours.bitmap);
            changed = roaring_bitmap_remove_checked(&ours.bitmap, v);
          }
          expect(changed == roaring_bitmap_remove_checked(&library.bitmap, v), "pending delete differs", v);
          break;
      }
      if (mergeEvery != 0 && i % mergeEvery == 0) {
        // As a reader merges, or as a long run of changes does, keeping what the index read and its mirrors.
        if ((r >> 60) % 2 == 0) {
          pending.mergeInto(ours.bitmap);
        } else {
          pending.mergeKeepingIndex(ours.bitmap);
        }
      } else if (pending.full()) {
        pending.mergeKeepingIndex(ours.bitmap);
      }
    }
    pending.mergeInto(ours.bitmap);
    expect(pending.empty(), "values left pending after a merge");
    expectSame(ours.bitmap, library.bitmap, "pending values merged differ from single calls");
  }

  /** Many-input union and symmetric difference against or_many_heap and xor_many, inputs repeated at times. */
  void checkMany(Input & in, Rng & rng) {
    const uint32_t count = 2 + in.byte() % 7;
    std::vector<Held> held(count);
    std::vector<const roaring_bitmap_t *> inputs;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t again = in.byte();
      if (i > 0 && again % 5 == 0) {
        inputs.push_back(inputs[again % i]);
        continue;
      }
      makeBitmap(in, rng, held[i].bitmap);
      inputs.push_back(&held[i].bitmap);
    }
    for (const bool exclusive : {false, true}) {
      Held ours;
      // The library's union as the addon calls it: CRoaring 0.2.x's heap union loses the run containers its lazy
      // steps build, so there it is one union after the other (the same containers for inputs without runs, the
      // only ones combineMany takes).
      const engine::BitmapPtr library(exclusive ? roaring_bitmap_xor_many(count, inputs.data())
                                                : engine::libraryUnion(count, inputs.data()));
      expect(library != nullptr, "library failed");
      if (engine::combineMany(count, inputs.data(), exclusive, ours.bitmap)) {
        expectKindRules(ours.bitmap);
        expectSame(ours.bitmap, *library, exclusive ? "combineMany differs from xor_many" : "combineMany differs from or_many_heap");
      }
    }
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  Input in{data, size};
  Rng rng{in.u32() | (static_cast<uint64_t>(in.u32()) << 32)};
  const std::vector<uint32_t> values = makeValues(in, rng);
  checkBuild(values);
  checkAddRemove(in, rng, values);
  Held bitmap;
  makeBitmap(in, rng, bitmap.bitmap);
  checkExtract(in, rng, bitmap.bitmap);
  if (in.byte() % 4 == 0) {
    // A copy-on-write copy holds shared containers, which the walks must unwrap (the array loop leaves them to the
    // general one).
    roaring_bitmap_set_copy_on_write(&bitmap.bitmap, true);
    roaring_bitmap_t * copied = roaring_bitmap_copy(&bitmap.bitmap);
    if (copied != nullptr) {
      const engine::Bitmap shared(copied);
      checkExtract(in, rng, *shared.get());
    }
  }
  checkContains(rng, bitmap.bitmap);
  checkMany(in, rng);
  checkPending(in, rng, values);
  return 0;
}
