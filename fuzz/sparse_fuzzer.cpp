// libFuzzer target for the compact form of very sparse sets (core/sparse_values.h) against plain library bitmaps of
// the same values: which sets qualify (every container an array, at most the form's average per container), the
// lookups, the containers it builds, the values it reads out whole and in batches, both byte forms written (byte for
// byte the library's portable image, and the codec's native form of the library bitmap) and read back (also from
// damaged images, which must decode to the usual decoder's set or be left to it), the four set operations and their
// counts between two forms, the intersection and difference of a form with containers of every kind, single inserts and erases (with the form left for the containers whenever it refuses
// one), single changes pending beside a form (core/sparse_pending.h) interleaved with lookups and merges, the
// statistics and the sort. The shapes hover around the form's thresholds: the average per container, the
// largest array container, the size up to which single changes are made in place, and every count at which the
// storage changes its grouping or its width (with groups crowded past the size that is scanned whole).
#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../src/cpp/core/bitmap_codec.h"
#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/engine/extract.h"
#include "../src/cpp/core/sparse_codec.h"
#include "fuzz_support.h"
#include "sparse_pending_check.h"

const char * const fuzz::targetName = "sparse_fuzzer";

namespace {

  namespace engine = bitmap32::engine;
  namespace sparse = bitmap32::sparse;
  using bitmap32::SparseValues;
  using fuzz::expect;
  using fuzz::Input;

  using fuzz::Rng;

  inline uint32_t next32(Rng & rng) { return static_cast<uint32_t>(rng.next()); }

  /** The counts at which the storage changes its grouping or width: each n whose packing differs from n - 1's. */
  const std::vector<uint32_t> & packingBoundaries() {
    static const std::vector<uint32_t> found = [] {
      std::vector<uint32_t> at;
      for (uint32_t n = 2; n <= SparseValues::mostValues; ++n) {
        const sparse::Packing a = sparse::packingFor(n - 1);
        const sparse::Packing b = sparse::packingFor(n);
        if (a.groupBits != b.groupBits || a.width != b.width) {
          at.push_back(n);
        }
      }
      return at;
    }();
    return found;
  }

  /**
   * A set of about a packing boundary's count of values, spread over the whole space or over a few groups' worth of
   * keys (crowded groups, searched rather than scanned). The largest counts come seldom: they are slow to check.
   */
  bool boundaryValues(Input & in, Rng & rng, std::vector<uint32_t> & values) {
    const std::vector<uint32_t> & boundaries = packingBoundaries();
    const uint32_t boundary = boundaries[in.byte() % boundaries.size()];
    if (boundary > 20000 && in.byte() != 0x5C) {
      return false;
    }
    const uint32_t n = boundary - 2 + in.byte() % 4;
    const uint32_t keySpan = (in.byte() & 1) != 0 ? 0x10000 : std::max<uint32_t>(1, n / 24);
    const uint32_t keyBase = in.u16();
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t key = (keyBase + next32(rng) % keySpan) & 0xFFFF;
      values.push_back((key << 16) | (next32(rng) & 0xFFFF));
    }
    return true;
  }

  /** A set around the thresholds: some keys, values per key near the average limit, maybe one crowded key. */
  std::vector<uint32_t> makeValues(Input & in, Rng & rng) {
    std::vector<uint32_t> values;
    const uint32_t shape = in.byte();
    if ((shape & 0x90) == 0x90 && boundaryValues(in, rng, values)) {
      if ((shape & 64) != 0) {
        std::sort(values.begin(), values.end());
      }
      return values;
    }
    const uint32_t keys = 1 + in.byte() % 96;
    const uint32_t perKey = 1 + in.byte() % 40;  // the average limit is 32
    const bool spreadKeys = (shape & 1) != 0;
    const uint32_t keyBase = in.u16();
    for (uint32_t k = 0; k < keys; ++k) {
      const uint32_t key = spreadKeys ? (next32(rng) >> 16) : ((keyBase + k) & 0xFFFF);
      const uint32_t n = (shape & 2) != 0 ? perKey : 1 + next32(rng) % perKey;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t low = (shape & 4) != 0 ? (i * 3) & 0xFFFF : (next32(rng) & 0xFFFF);
        values.push_back((key << 16) | low);
      }
    }
    if ((shape & 8) != 0) {
      // One crowded key, on either side of the largest array container.
      const uint32_t crowd = 4090 + in.byte() % 12;
      const uint32_t key = in.u16();
      for (uint32_t i = 0; i < crowd; ++i) {
        values.push_back((key << 16) | (i * 7 % 65536));
      }
    }
    if ((shape & 16) != 0) {
      values.push_back(0);
      values.push_back(0xFFFFFFFFU);
    }
    if ((shape & 32) != 0 && !values.empty()) {
      values.push_back(values[0]);  // a repeat
    }
    if ((shape & 128) != 0 && in.byte() == 0xA7) {
      // Now and then a set large enough for the storage's widest grouping.
      for (uint32_t i = 0; i < 132000; ++i) {
        values.push_back(next32(rng));
      }
    }
    if ((shape & 64) == 0) {
      for (size_t i = values.size(); i > 1; --i) {
        std::swap(values[i - 1], values[next32(rng) % i]);
      }
    } else {
      std::sort(values.begin(), values.end());
    }
    return values;
  }

  std::vector<uint32_t> valuesOf(const roaring_bitmap_t & bitmap) {
    std::vector<uint32_t> out(static_cast<size_t>(roaring_bitmap_get_cardinality(&bitmap)));
    roaring_bitmap_to_uint32_array(&bitmap, out.data());
    return out;
  }

  std::vector<uint32_t> valuesOf(const SparseValues & form) {
    std::vector<uint32_t> out(form.size());
    expect(form.read(0, out.data(), form.size()) == form.size(), "read whole");
    return out;
  }

  uint32_t valueAt(const SparseValues & form, uint32_t rank) {
    uint32_t value = 0;
    expect(form.read(rank, &value, 1) == 1, "read one", rank);
    return value;
  }

  /** Whether the library's bitmap is one the form may stand for: arrays only, within the average. */
  bool qualifiesInLibrary(const roaring_bitmap_t & bitmap) {
    const engine::Statistics stats = engine::statistics(bitmap);
    return stats.cardinality != 0 && stats.arrayContainers == stats.containers &&
           stats.cardinality <= SparseValues::valuesPerContainer * stats.containers;
  }

  void checkSame(const SparseValues & form, const roaring_bitmap_t & reference, const char * what) {
    if (!form.active()) {
      expect(roaring_bitmap_is_empty(&reference), what);
      return;
    }
    expect(valuesOf(form) == valuesOf(reference), what, form.size());
  }

  std::vector<unsigned char> bytesOf(const roaring_bitmap_t & bitmap, bool portable) {
    const bitmap32::SerializedLayout layout = bitmap32::layoutOf(bitmap, portable);
    std::vector<unsigned char> out(layout.bytes);
    bitmap32::writeSerialized(bitmap, layout, out.data());
    return out;
  }

  void checkForm(Input & in, const SparseValues & form, const roaring_bitmap_t & reference) {
    checkSame(form, reference, "values");
    expect(form.minimum() == roaring_bitmap_minimum(&reference), "minimum");
    expect(form.maximum() == roaring_bitmap_maximum(&reference), "maximum");
    const sparse::Packing packing = form.packing();
    const sparse::Packing chosen = sparse::packingFor(form.size());
    expect(packing.groupBits == chosen.groupBits && packing.width == chosen.width, "packing", form.size());
    expect(static_cast<size_t>(form.bytes()) == sparse::blockBytes(packing, form.size()), "bytes", form.size());
    SparseValues copy;
    expect(copy.copyOf(form), "copyOf");
    checkSame(copy, reference, "copy");
    expect(form.containers() == static_cast<uint32_t>(engine::containerCount(reference)), "containers");
    // Lookups: members, their neighbours and values from the input.
    for (uint32_t i = 0; i < 64; ++i) {
      const uint32_t probe = (i & 1) != 0 ? valueAt(form, in.u16() % form.size()) + (i & 2) / 2 - (i & 4) / 4 : in.u32();
      expect(form.contains(probe) == roaring_bitmap_contains(&reference, probe), "contains", probe);
    }
    engine::Bitmap built;
    expect(form.materialise(*built), "materialise");
    expect(roaring_bitmap_equals(built.get(), &reference), "materialised set");
    const engine::Statistics a = form.statistics();
    const engine::Statistics b = engine::statistics(*built);
    expect(std::memcmp(&a, &b, sizeof(a)) == 0, "statistics");
    // Whole and in batches of a size the input names, at every kernel level this CPU runs (the packed values are
    // decoded by each level's own routine). The buffer is one larger than asked: nothing is written past room.
    const uint32_t room = 1 + in.byte() % 19;
    const std::vector<uint32_t> expected = valuesOf(reference);
    for (int level = 0; level <= static_cast<int>(bitmap32::kernels::chosenLevel()); ++level) {
      engine::useExtractionLevel(static_cast<bitmap32::kernels::KernelLevel>(level));
      expect(valuesOf(form) == expected, "read whole", level);
      std::vector<uint32_t> batches;
      std::vector<uint32_t> batch(room + 1);
      for (uint32_t offset = 0;;) {
        batch[room] = 0xA5A5A5A5U;
        const uint32_t n = form.read(offset, batch.data(), room);
        expect(batch[room] == 0xA5A5A5A5U, "read within room", level);
        if (n == 0) {
          break;
        }
        batches.insert(batches.end(), batch.begin(), batch.begin() + n);
        offset += n;
      }
      expect(batches == expected, "batches", level);
    }
    engine::useExtractionLevel(bitmap32::kernels::chosenLevel());

    for (const bool portable : {true, false}) {
      const std::vector<unsigned char> expected = bytesOf(reference, portable);
      const bitmap32::SerializedLayout layout = sparse::layoutOf(form, portable);
      expect(layout.bytes == expected.size(), "layout", layout.bytes);
      std::vector<unsigned char> written(layout.bytes);
      sparse::writeSerialized(form, layout, written.data());
      expect(written == expected, "bytes", portable);
      if (portable) {
        std::vector<unsigned char> library(roaring_bitmap_portable_size_in_bytes(&reference));
        roaring_bitmap_portable_serialize(&reference, reinterpret_cast<char *>(library.data()));
        expect(written == library, "library's portable bytes");
      }
      // Read back whole, then damaged at a place the input picks.
      SparseValues decoded;
      expect(sparse::decode(written.data(), written.size(), portable, decoded) || !portable, "decode", portable);
      if (decoded.active()) {
        checkSame(decoded, reference, "decoded");
      }
      std::vector<unsigned char> damaged = written;
      if (!damaged.empty()) {
        damaged[in.u16() % damaged.size()] ^= static_cast<unsigned char>(1 + in.byte() % 255);
        if (in.byte() % 4 == 0) {
          damaged.resize(in.u16() % damaged.size());
        }
      }
      SparseValues fromDamaged;
      if (sparse::decode(damaged.data(), damaged.size(), portable, fromDamaged)) {
        engine::Bitmap usual;
        expect(bitmap32::decodeBitmap(damaged.data(), damaged.size(), portable, usual) == nullptr, "usual decode");
        checkSame(fromDamaged, *usual, "damaged image");
      }
    }
  }

  roaring_bitmap_t * libraryOperation(sparse::Operation op, const roaring_bitmap_t & a, const roaring_bitmap_t & b) {
    switch (op) {
      case sparse::Operation::intersection:
        return roaring_bitmap_and(&a, &b);
      case sparse::Operation::union_:
        return roaring_bitmap_or(&a, &b);
      case sparse::Operation::difference:
        return roaring_bitmap_andnot(&a, &b);
      default:
        return roaring_bitmap_xor(&a, &b);
    }
  }

  void checkAlgebra(const SparseValues & a, const roaring_bitmap_t & ra, const SparseValues & b,
    const roaring_bitmap_t & rb) {
    for (const sparse::Operation op : {sparse::Operation::intersection, sparse::Operation::union_,
           sparse::Operation::difference, sparse::Operation::symmetricDifference}) {
      engine::Bitmap expected(libraryOperation(op, ra, rb));
      SparseValues out;
      engine::Bitmap containers;
      expect(sparse::combine(op, a, b, out, *containers), "combine");
      expect(!(out.active() && !containers.ownsNothing()), "one result");
      if (out.active()) {
        checkSame(out, *expected, "combined");
        expect(qualifiesInLibrary(*expected), "combined qualifies");
      } else {
        expect(roaring_bitmap_equals(containers.get(), expected.get()), "combined in containers");
        expect(roaring_bitmap_is_empty(expected.get()) || !qualifiesInLibrary(*expected), "combined kept compact");
      }
      expect(sparse::combinedSize(op, a, b) == roaring_bitmap_get_cardinality(expected.get()), "combined size");
    }
  }

  /** A form against containers of every kind (the library bitmap, and a copy with run containers where smaller). */
  void checkFilter(const SparseValues & a, const roaring_bitmap_t & ra, const roaring_bitmap_t & other) {
    engine::Bitmap runs;
    expect(runs.copyOf(other), "copy");
    roaring_bitmap_run_optimize(runs.get());
    for (const roaring_bitmap_t * containers : {&other, static_cast<const roaring_bitmap_t *>(runs.get())}) {
      for (const bool keep : {true, false}) {
        engine::Bitmap expected(keep ? roaring_bitmap_and(&ra, containers) : roaring_bitmap_andnot(&ra, containers));
        SparseValues out;
        engine::Bitmap built;
        expect(sparse::filter(a, *containers, keep, out, *built), "filter");
        if (out.active()) {
          checkSame(out, *expected, "filtered");
        } else {
          expect(roaring_bitmap_equals(built.get(), expected.get()), "filtered into containers");
        }
      }
    }
  }

  /** Single changes through the form until it refuses one; then through the built containers, as the record does. */
  void checkChanges(Input & in, SparseValues & form, roaring_bitmap_t & reference) {
    engine::Bitmap left;
    bool inForm = true;
    const uint32_t steps = in.byte() % 64;
    for (uint32_t s = 0; s < steps; ++s) {
      const uint32_t pick = in.byte();
      uint32_t value = in.u32();
      if ((pick & 2) != 0 && roaring_bitmap_get_cardinality(&reference) != 0) {
        // A member or the value after one.
        roaring_bitmap_select(&reference, in.u16() % roaring_bitmap_get_cardinality(&reference), &value);
        value += (pick & 4) / 4;
      }
      const bool adding = (pick & 1) != 0;
      const bool expected = adding ? roaring_bitmap_add_checked(&reference, value)
                                   : roaring_bitmap_remove_checked(&reference, value);
      bool changed = false;
      if (inForm && form.active()) {
        const bool made = adding ? form.insert(value, changed) : form.erase(value, changed);
        if (made) {
          expect(changed == expected, "changed", value);
          if (form.active()) {
            expect(qualifiesInLibrary(reference), "still qualifies");
          }
          continue;
        }
        // Refused: the set leaves the form (still unchanged) for containers.
        expect(form.materialise(*left), "leave");
        form.release();
        inForm = false;
        changed = adding ? roaring_bitmap_add_checked(left.get(), value) : roaring_bitmap_remove_checked(left.get(), value);
        expect(changed == expected, "changed in containers", value);
        continue;
      }
      if (inForm) {
        // The form emptied: the record then holds the (empty) containers.
        inForm = false;
      }
      changed = adding ? roaring_bitmap_add_checked(left.get(), value) : roaring_bitmap_remove_checked(left.get(), value);
      expect(changed == expected, "changed after", value);
    }
    if (inForm) {
      checkSame(form, reference, "after changes");
      expect(form.containers() == static_cast<uint32_t>(engine::containerCount(reference)), "keys after changes");
    } else {
      expect(roaring_bitmap_equals(left.get(), &reference), "containers after changes");
    }
  }

  /**
   * The form takes a set exactly when the library's bitmap of it qualifies, except that input with more values
   * (repeats counted) than its containers' average allows is left to the containers unsorted.
   */
  void checkQualifies(SparseValues & form, const std::vector<uint32_t> & values, const roaring_bitmap_t & reference) {
    const bool taken = form.assign(values.data(), values.size());
    const bool qualifies = qualifiesInLibrary(reference);
    const uint64_t room = SparseValues::valuesPerContainer * engine::containerCount(reference);
    expect(taken ? qualifies : !qualifies || values.size() > room, "qualifies", values.size());
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  Input in{data, size};
  Rng rng{in.u32() | (static_cast<uint64_t>(in.u32()) << 32)};
  const std::vector<uint32_t> x = makeValues(in, rng);
  const std::vector<uint32_t> y = makeValues(in, rng);

  // The references are built from ascending values: in any other order the library shifts its whole key array for
  // each new key, which over many keys is a quadratic path.
  engine::Bitmap rx;
  engine::Bitmap ry;
  for (const auto & [values, reference] : {std::pair{&x, rx.get()}, std::pair{&y, ry.get()}}) {
    std::vector<uint32_t> ascending = *values;
    std::sort(ascending.begin(), ascending.end());
    roaring_bitmap_add_many(reference, ascending.size(), ascending.data());
  }

  SparseValues fx;
  SparseValues fy;
  checkQualifies(fx, x, *rx);
  checkQualifies(fy, y, *ry);
  if (fx.active()) {
    SparseValues copy;
    std::vector<uint32_t> sorted = valuesOf(*rx);
    expect(copy.assignSorted(sorted.data(), sorted.size()), "assignSorted");
    checkSame(copy, *rx, "assignSorted values");
  }

  std::vector<uint32_t> toSort = x;
  expect(sparse::sortValues(toSort.data(), toSort.size()), "sort");
  std::vector<uint32_t> sortedReference = x;
  std::sort(sortedReference.begin(), sortedReference.end());
  expect(toSort == sortedReference, "sorted");

  if (fx.active()) {
    checkForm(in, fx, *rx);
  }
  if (fy.active()) {
    checkForm(in, fy, *ry);
  }
  if (fx.active() && fy.active()) {
    checkAlgebra(fx, *rx, fy, *ry);
    checkAlgebra(fy, *ry, fx, *rx);
    checkAlgebra(fx, *rx, fx, *rx);
  }
  if (fx.active()) {
    checkFilter(fx, *rx, *ry);
  }
  if (fy.active()) {
    checkFilter(fy, *ry, *rx);
  }
  if (fx.active()) {
    checkChanges(in, fx, *rx);
  }
  engine::Bitmap nothing;
  sparse_pending_check::run(in, rng, fy.active() && (in.byte() & 1) != 0 ? *ry : *nothing);
  return 0;
}
