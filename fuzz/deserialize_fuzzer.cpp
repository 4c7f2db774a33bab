// libFuzzer target over the decoder behind RoaringBitmap32::doDeserialize, in both forms, over serializedSizeOf and
// over RoaringBitmap64's decoder of the portable 64-bit form. Every bitmap it accepts is put through operations that
// would expose an inconsistent one, and every image whose end serializedSizeOf finds must decode the same when cut
// there; any disagreement aborts.
#include <roaring/roaring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/cpp/core/bitmap64/bucket_algebra.h"
#include "../src/cpp/core/bitmap64/codec.h"
#include "../src/cpp/core/bitmap_codec.h"
#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/portable_validation.h"
#include "fuzz_support.h"

const char * const fuzz::targetName = "deserialize_fuzzer";

namespace {

  // Value-level checks copy every value; above this many they are skipped to keep executions fast.
  constexpr uint64_t valueCheckLimit = uint64_t{1} << 22;

  using fuzz::expect;
  using fuzz::fail;

  // Bitmaps held by value, as the addon holds them; a library result is adopted.
  using Bitmap = bitmap32::engine::Bitmap;
  using BitmapPtr = bitmap32::engine::BitmapPtr;

  const uint32_t smallValues[] = {0, 1, 2, 1000, 4095, 4096, 65535, 65536, 65537, 70000, 1u << 20, 0x7FFFFFFF,
    0x80000000, 0xFFFF0000, 0xFFFFFFFE, 0xFFFFFFFF};

  void checkValues(const roaring_bitmap_t & bitmap, uint64_t cardinality) {
    std::vector<uint32_t> values(static_cast<size_t>(cardinality));
    roaring_bitmap_to_uint32_array(&bitmap, values.data());
    for (size_t i = 1; i < values.size(); ++i) {
      expect(values[i - 1] < values[i], "values not strictly increasing");
    }

    // The buffered iterator's batch read, in batches of a few sizes (one value, part of a container, several).
    for (uint32_t batchSize : {1u, 1000u, 70000u}) {
      std::vector<uint32_t> batch(batchSize);
      bitmap32::engine::ValueCursor cursor;
      uint64_t seen = 0;
      for (uint32_t count; (count = bitmap32::engine::readValues(bitmap, cursor, batch.data(), batchSize)) != 0;) {
        expect(seen + count <= cardinality, "iteration yields more values than the cardinality");
        expect(std::memcmp(batch.data(), values.data() + seen, count * sizeof(uint32_t)) == 0,
          "iteration disagrees with the array");
        seen += count;
      }
      expect(seen == cardinality, "iteration yields fewer values than the cardinality");
    }

    if (cardinality > 0) {
      expect(roaring_bitmap_minimum(&bitmap) == values.front(), "minimum");
      expect(roaring_bitmap_maximum(&bitmap) == values.back(), "maximum");
      // A sample of positions: rank, select and membership agree with the array.
      const size_t step = values.size() / 64 + 1;
      for (size_t i = 0; i < values.size(); i += step) {
        expect(roaring_bitmap_contains(&bitmap, values[i]), "contains");
        expect(roaring_bitmap_rank(&bitmap, values[i]) == i + 1, "rank");
        uint32_t selected = 0;
        expect(roaring_bitmap_select(&bitmap, static_cast<uint32_t>(i), &selected) && selected == values[i], "select");
      }
    }
  }

  void checkRoundTrip(const roaring_bitmap_t & bitmap, bool portable) {
    const bitmap32::SerializedLayout layout = bitmap32::layoutOf(bitmap, portable);
    std::vector<unsigned char> bytes(layout.bytes);
    bitmap32::writeSerialized(bitmap, layout, bytes.data());
    if (portable || !layout.arrayKind) {
      const unsigned char * image = portable ? bytes.data() : bytes.data() + 1;
      const size_t imageBytes = portable ? bytes.size() : bytes.size() - 1;
      expect(imageBytes == roaring_bitmap_portable_size_in_bytes(&bitmap), "portable size");
      expect(bitmap32::isValidPortableImage(image, imageBytes), "the library's own image is refused");
    }
    Bitmap again;
    expect(bitmap32::decodeBitmap(bytes.data(), bytes.size(), portable, again) == nullptr,
      "a serialized bitmap does not decode");
    expect(roaring_bitmap_equals(&bitmap, again.get()), "round trip changes the bitmap");
  }

  void checkAlgebra(const roaring_bitmap_t & bitmap, uint64_t cardinality) {
    Bitmap small(roaring_bitmap_of_ptr(sizeof(smallValues) / sizeof(smallValues[0]), smallValues));
    if (cardinality > 0) {
      roaring_bitmap_add(small.get(), roaring_bitmap_minimum(&bitmap));
      roaring_bitmap_add(small.get(), roaring_bitmap_maximum(&bitmap) ^ 1);
    }
    const uint64_t smallCardinality = roaring_bitmap_get_cardinality(small.get());

    Bitmap both(roaring_bitmap_and(&bitmap, small.get()));
    Bitmap either(roaring_bitmap_or(&bitmap, small.get()));
    Bitmap one(roaring_bitmap_xor(&bitmap, small.get()));
    Bitmap onlyFirst(roaring_bitmap_andnot(&bitmap, small.get()));

    const uint64_t bothCount = roaring_bitmap_get_cardinality(both.get());
    const uint64_t eitherCount = roaring_bitmap_get_cardinality(either.get());
    expect(bothCount + eitherCount == cardinality + smallCardinality, "|a and b| + |a or b| != |a| + |b|");
    expect(roaring_bitmap_get_cardinality(one.get()) == eitherCount - bothCount, "xor cardinality");
    expect(roaring_bitmap_get_cardinality(onlyFirst.get()) == cardinality - bothCount, "andnot cardinality");
    expect(roaring_bitmap_and_cardinality(&bitmap, small.get()) == bothCount, "and_cardinality");
    expect(roaring_bitmap_or_cardinality(&bitmap, small.get()) == eitherCount, "or_cardinality");
    expect(roaring_bitmap_is_subset(both.get(), &bitmap), "a and b not within a");
    expect(roaring_bitmap_is_subset(&bitmap, either.get()), "a not within a or b");
    expect(roaring_bitmap_intersect(&bitmap, small.get()) == (bothCount != 0), "intersect");

    for (uint32_t value : smallValues) {
      const bool inFirst = roaring_bitmap_contains(&bitmap, value);
      expect(roaring_bitmap_contains(both.get(), value) == inFirst, "and membership");
      expect(roaring_bitmap_contains(either.get(), value), "or membership");
      expect(roaring_bitmap_contains(one.get(), value) == !inFirst, "xor membership");
    }

    // The in-place forms work on the containers themselves.
    Bitmap copy(roaring_bitmap_copy(&bitmap));
    roaring_bitmap_or_inplace(copy.get(), small.get());
    expect(roaring_bitmap_equals(copy.get(), either.get()), "or in place");
    roaring_bitmap_xor_inplace(copy.get(), small.get());
    expect(roaring_bitmap_equals(copy.get(), onlyFirst.get()), "xor in place");
    roaring_bitmap_or_inplace(copy.get(), both.get());
    expect(roaring_bitmap_equals(copy.get(), &bitmap), "or in place restores");
  }

  /**
   * The same values held in other containers: rebuilt from the value array (no runs), run-optimised, then with the
   * runs removed again by the engine (the library's own removal writes out of bounds before 0.7.1). Equality must
   * hold both ways across container kinds.
   */
  void checkStorageForms(const roaring_bitmap_t & bitmap, uint64_t cardinality) {
    std::vector<uint32_t> values(static_cast<size_t>(cardinality));
    roaring_bitmap_to_uint32_array(&bitmap, values.data());
    Bitmap copy(roaring_bitmap_of_ptr(values.size(), values.data()));
    expect(roaring_bitmap_equals(copy.get(), &bitmap) && roaring_bitmap_equals(&bitmap, copy.get()),
      "the same values in array and bitset containers compare unequal");
    roaring_bitmap_run_optimize(copy.get());
    expect(roaring_bitmap_equals(copy.get(), &bitmap) && roaring_bitmap_equals(&bitmap, copy.get()),
      "the same values in run-optimised containers compare unequal");
    bitmap32::engine::removeRunCompression(*copy);
    expect(roaring_bitmap_equals(copy.get(), &bitmap) && roaring_bitmap_equals(&bitmap, copy.get()),
      "the same values after removing the runs compare unequal");
  }

  void exercise(const roaring_bitmap_t & bitmap) {
    const uint64_t cardinality = roaring_bitmap_get_cardinality(&bitmap);
    expect(roaring_bitmap_is_empty(&bitmap) == (cardinality == 0), "is_empty");
    if (cardinality <= valueCheckLimit) {
      checkValues(bitmap, cardinality);
      checkStorageForms(bitmap, cardinality);
    }
    checkRoundTrip(bitmap, true);
    checkRoundTrip(bitmap, false);
    checkAlgebra(bitmap, cardinality);
  }

  /**
   * The module's one-pass decoder must accept exactly what the validation accepts, and build from it what the
   * library's own decoder builds: the same keys, container kinds, capacities and contents.
   */
  void checkAgainstLibrary(const uint8_t * data, size_t size) {
    Bitmap ours;
    const bool accepted = bitmap32::engine::decodePortableChecked(data, size, ours);
    expect(accepted == bitmap32::isValidPortableImage(data, size), "the decoder and the validation disagree");
    if (!accepted) {
      expect(ours.ownsNothing(), "a refused image left storage behind");
      return;
    }
    Bitmap library;
    expect(bitmap32::engine::decodePortableUnchecked(data, size, library), "the library refused a valid image");
    expect(bitmap32::engine::sameContainers(ours, library), "the decoders built different containers");
  }

  inline uint64_t loadLE(const uint8_t * p, int bytes) {
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) {
      value = (value << 8) | p[k];
    }
    return value;
  }

  /**
   * The 64-bit decoder must accept an image only when the library, walking it bucket by bucket with its own
   * decoder, finds the same buckets (keys ascending, the same values, empty ones dropped) ending where ours ended;
   * what it accepts must round-trip through serialize byte for byte and answer rank and select consistently.
   */
  void check64(const uint8_t * data, size_t size) {
    bitmap64::Buckets decoded;
    size_t used = 0;
    if (bitmap64::deserialize(data, size, decoded, &used) != bitmap64::DecodeResult::ok) {
      expect(decoded.empty(), "a refused 64-bit image left buckets behind");
      return;
    }
    expect(used >= 8 && used <= size, "the 64-bit image length is outside the input");
    const uint64_t count = loadLE(data, 8);
    size_t position = 8;
    size_t next = 0;
    int64_t previousKey = -1;
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t key = static_cast<uint32_t>(loadLE(data + position, 4));
      expect(static_cast<int64_t>(key) > previousKey, "an accepted 64-bit image has keys out of order");
      previousKey = key;
      position += 4;
      const char * image = reinterpret_cast<const char *>(data + position);
      const size_t imageBytes = roaring_bitmap_portable_deserialize_size(image, size - position);
      expect(imageBytes > 0, "the library finds no bucket image where ours decoded one");
      BitmapPtr library(roaring_bitmap_portable_deserialize_safe(image, size - position));
      expect(library != nullptr, "the library refused a bucket image ours accepted");
      if (!roaring_bitmap_is_empty(library.get())) {
        expect(next < decoded.list.size() && decoded.list[next].high == key &&
                 bitmap64::sameValues(decoded.list[next], library.get()),
          "the 64-bit decoder built a different bucket");
        ++next;
      }
      position += imageBytes;
    }
    expect(next == decoded.list.size() && position == used, "the 64-bit decoder and the library disagree on the image");

    std::vector<unsigned char> bytes(bitmap64::serializedSize(decoded));
    bitmap64::serialize(decoded, bytes.data());
    bitmap64::Buckets again;
    size_t againUsed = 0;
    expect(bitmap64::deserialize(bytes.data(), bytes.size(), again, &againUsed) == bitmap64::DecodeResult::ok &&
             againUsed == bytes.size() && bitmap64::isEqual(decoded, again),
      "a 64-bit bitmap does not round-trip");
    const uint64_t cardinality = decoded.cardinality();
    bitmap64::Vector<uint64_t> before;
    expect(decoded.countBefore(before) && before.back() == cardinality, "the counts ahead of the buckets disagree with the cardinality");
    if (cardinality > 0) {
      uint64_t first = 0, last = 0;
      expect(decoded.select(0, first, before) && first == decoded.minimum() &&
               decoded.select(cardinality - 1, last, before) && last == decoded.maximum() &&
               decoded.rank(last, before) == cardinality && decoded.rank(first, before) == 1 &&
               !decoded.select(cardinality, last, before),
        "rank and select disagree with the extremes");
    }
  }

  /**
   * The validation at every kernel level the process runs against the portable level's, on the input and on the
   * input one byte on (so that the containers' values sit at odd addresses too); the process's level afterwards.
   */
  void checkValidationLevels(const uint8_t * data, size_t size) {
    namespace k = bitmap32::kernels;
    const k::KernelLevel top = k::chosenLevel();
    for (size_t skip = 0; skip < 2 && skip <= size; ++skip) {
      bitmap32::useValidationLevel(k::KernelLevel::portable);
      const bool portable = bitmap32::isValidPortableImage(data + skip, size - skip);
      for (int level = 1; level <= static_cast<int>(top); ++level) {
        bitmap32::useValidationLevel(static_cast<k::KernelLevel>(level));
        expect(bitmap32::isValidPortableImage(data + skip, size - skip) == portable,
          "a kernel level's validation disagrees with the portable level's");
      }
    }
    bitmap32::useValidationLevel(top);
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  checkValidationLevels(data, size);
  checkAgainstLibrary(data, size);
  check64(data, size);
  for (bool portable : {true, false}) {
    const uint64_t imageBytes = bitmap32::serializedSizeOf(data, size, portable);
    expect(imageBytes <= size, "serializedSizeOf: past the bytes");
    if (portable && imageBytes != 0) {
      // A structurally complete image: the library's own size routine (safe on such bytes) agrees.
      expect(roaring_bitmap_portable_deserialize_size(reinterpret_cast<const char *>(data), size) == imageBytes,
        "serializedSizeOf and the library's portable_deserialize_size disagree");
    }
    Bitmap decoded;
    const char * error = bitmap32::decodeBitmap(data, size, portable, decoded);
    if (error != nullptr) {
      expect(decoded.ownsNothing(), "a refused image left storage behind");
      continue;
    }
    // Whatever decodes has an end that serializedSizeOf finds, except the empty input (the empty bitmap).
    expect(size == 0 || imageBytes != 0, "serializedSizeOf: 0 for an image that decodes");
    if (imageBytes != 0) {
      Bitmap again;
      expect(bitmap32::decodeBitmap(data, static_cast<size_t>(imageBytes), portable, again) == nullptr,
        "the image cut at serializedSizeOf does not decode");
      expect(roaring_bitmap_equals(again.get(), decoded.get()), "the image cut at serializedSizeOf decodes differently");
    }
    exercise(*decoded);
  }
  return 0;
}
