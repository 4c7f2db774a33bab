// libFuzzer target over frozen views (core/engine/frozen.h): every input is read both as a view and through the
// validated decoder. A view must refuse, at open or at its check, exactly the images the decoder refuses, and a view
// of any other must answer every read-only question as the decoded bitmap does. The image is placed at an offset
// that the input's length chooses, so that containers meet every alignment and the misaligned ones are copied.
#include <roaring/roaring.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/cpp/core/bitmap_codec.h"
#include "../src/cpp/core/engine/engine.h"
#include "../src/cpp/core/engine/frozen.h"
#include "../src/cpp/core/engine/navigation.h"
#include "fuzz_support.h"
#include "placed_bytes.h"

const char * const fuzz::targetName = "frozen_fuzzer";

namespace {

  using fuzz::expect;
  using fuzz::PlacedBytes;
  using Bitmap = bitmap32::engine::Bitmap;

  void compareValues(const roaring_bitmap_t & view, const roaring_bitmap_t & decoded) {
    const uint64_t cardinality = roaring_bitmap_get_cardinality(&decoded);
    expect(roaring_bitmap_get_cardinality(&view) == cardinality, "cardinality");
    expect(roaring_bitmap_equals(&view, &decoded), "equals");
    expect(bitmap32::engine::isSubset(view, decoded) && bitmap32::engine::isSubset(decoded, view), "subset");
    if (cardinality > (uint64_t{1} << 20)) {
      return;
    }
    std::vector<uint32_t> viewed(static_cast<size_t>(cardinality));
    std::vector<uint32_t> values(static_cast<size_t>(cardinality));
    roaring_bitmap_to_uint32_array(&view, viewed.data());
    roaring_bitmap_to_uint32_array(&decoded, values.data());
    expect(viewed == values, "values");
    if (cardinality == 0) {
      expect(roaring_bitmap_is_empty(&view), "empty");
      return;
    }
    expect(roaring_bitmap_minimum(&view) == values.front() && roaring_bitmap_maximum(&view) == values.back(), "ends");
    const size_t step = values.size() / 32 + 1;
    for (size_t i = 0; i < values.size(); i += step) {
      expect(roaring_bitmap_contains(&view, values[i]), "contains");
      expect(roaring_bitmap_contains(&view, values[i] + 1) == roaring_bitmap_contains(&decoded, values[i] + 1),
        "contains the next value");
      expect(roaring_bitmap_rank(&view, values[i]) == i + 1, "rank");
      uint32_t selected = 0;
      expect(bitmap32::engine::select(view, i, selected) && selected == values[i], "select");
      uint32_t next = 0;
      expect(bitmap32::navigation::nextValue(view, values[i], next) && next == values[i], "next value");
    }
  }

  void compareAlgebra(const roaring_bitmap_t & view, const roaring_bitmap_t & decoded) {
    const uint64_t cardinality = roaring_bitmap_get_cardinality(&decoded);
    expect(roaring_bitmap_and_cardinality(&view, &decoded) == cardinality, "and cardinality");
    expect(roaring_bitmap_xor_cardinality(&view, &decoded) == 0, "xor cardinality");
    Bitmap combined(roaring_bitmap_or(&view, &decoded));
    expect(roaring_bitmap_equals(combined.get(), &decoded), "or");
    Bitmap copy;
    expect(copy.copyOf(view) && roaring_bitmap_equals(copy.get(), &decoded), "copy");
    // A copy is the library's own bitmap: changing it must leave the view as it was.
    roaring_bitmap_add(copy.get(), 12345);
    roaring_bitmap_run_optimize(copy.get());
    expect(roaring_bitmap_get_cardinality(&view) == cardinality, "view changed through its copy");
    const size_t bytes = roaring_bitmap_portable_size_in_bytes(&decoded);
    expect(roaring_bitmap_portable_size_in_bytes(&view) == bytes, "portable size");
    std::vector<char> written(bytes);
    std::vector<char> expected(bytes);
    roaring_bitmap_portable_serialize(&view, written.data());
    roaring_bitmap_portable_serialize(&decoded, expected.data());
    expect(written == expected, "portable image");
    const bitmap32::engine::Statistics a = bitmap32::engine::statistics(view);
    const bitmap32::engine::Statistics b = bitmap32::engine::statistics(decoded);
    expect(a.cardinality == b.cardinality && a.containers == b.containers && a.runContainers == b.runContainers &&
             a.bitsetContainers == b.bitsetContainers && a.sumOfAllValues == b.sumOfAllValues,
      "statistics");
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  auto placed = bitmap32::makeShared<PlacedBytes>(data, size, size % 8);
  const unsigned char * bytes = placed->bytes();

  Bitmap decoded;
  size_t decodedBytes = 0;
  const bool decodes = bitmap32::engine::decodePortableChecked(bytes, size, decoded, decodedBytes);

  // The header count from a copy of the image's first bytes (how a file's headers are read) against the walk, for
  // copies of every length the input's bytes choose.
  bitmap32::engine::FrozenImage::Counts walked;
  size_t walkedBytes = 0;
  const bool walks = bitmap32::engine::FrozenImage::count(bytes, size, walked, walkedBytes);
  for (const size_t copied : {size, size / 2, size > 0 ? static_cast<size_t>(data[0]) % size : 0}) {
    const std::vector<unsigned char> copy(bytes, bytes + copied);
    bitmap32::engine::FrozenImage::Counts fromCopy;
    size_t copyBytes = 0;
    switch (bitmap32::engine::FrozenImage::countCopiedHeader(
      copy.data(), copy.size(), reinterpret_cast<uintptr_t>(bytes), size, fromCopy, copyBytes)) {
      case bitmap32::engine::FrozenImage::HeaderCount::counted:
        expect(walks && copyBytes == walkedBytes && fromCopy.containers == walked.containers &&
                 fromCopy.arrays == walked.arrays && fromCopy.bitsets == walked.bitsets &&
                 fromCopy.runs == walked.runs && fromCopy.copyWords == walked.copyWords,
          "the header count from a copy differs from the walk");
        break;
      case bitmap32::engine::FrozenImage::HeaderCount::refused:
        expect(!walks, "the header count from a copy refused what the walk reads");
        break;
      case bitmap32::engine::FrozenImage::HeaderCount::needsImage:
        break;
    }
  }

  size_t imageBytes = 0;
  std::unique_ptr<bitmap32::engine::FrozenImage> view = bitmap32::engine::FrozenImage::open(placed, bytes, size, imageBytes);
  expect(imageBytes == bitmap32::serializedSizeOf(bytes, size, true), "the header walk differs from serializedSizeOf");
  if (view == nullptr) {
    expect(!decodes, "a view refused an image the decoder reads");
    return 0;
  }
  expect(!view->readable(), "a view is readable before its check");
  const bool checked = view->check();
  expect(!view->outOfMemory(), "out of memory");
  expect(checked == decodes, "a view and the decoder disagree on an image");
  expect(view->check() == checked && view->readable() == checked, "a second check differs");
  if (!checked) {
    expect(roaring_bitmap_is_empty(view->bitmap()), "a refused view is not empty");
    return 0;
  }
  expect(imageBytes == decodedBytes, "image lengths differ");
  compareValues(*view->bitmap(), *decoded);
  compareAlgebra(*view->bitmap(), *decoded);
  // The view goes before its bytes, which it does not own.
  view.reset();
  return 0;
}
