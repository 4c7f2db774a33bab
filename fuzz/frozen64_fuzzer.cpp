// libFuzzer target over 64-bit frozen views (core/bitmap64/frozen.h): every input is read both as a view and through
// the validated 64-bit decoder. A view must refuse, at open or at its check, exactly the images the decoder refuses,
// and the buckets of a view of any other must be the decoded ones: the same highs, the same inline buckets, the same
// bytes written, the same answers to queries and algebra. The image is placed at an offset that the input's length
// chooses, so that containers meet every alignment and the misaligned ones are copied.
#include <roaring/roaring.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/cpp/core/bitmap64/buckets.h"
#include "../src/cpp/core/bitmap64/codec.h"
#include "../src/cpp/core/bitmap64/frozen.h"
#include "fuzz_support.h"
#include "placed_bytes.h"

const char * const fuzz::targetName = "frozen64_fuzzer";

namespace {

  using fuzz::expect;
  using fuzz::PlacedBytes;

  std::vector<unsigned char> written(const bitmap64::Buckets & buckets) {
    std::vector<unsigned char> bytes(bitmap64::serializedSize(buckets));
    bitmap64::serialize(buckets, bytes.data());
    return bytes;
  }

  void compare(const bitmap64::Buckets & view, const bitmap64::Buckets & decoded) {
    expect(view.list.size() == decoded.list.size(), "bucket count");
    for (size_t i = 0; i < view.list.size() && i < decoded.list.size(); ++i) {
      const bitmap64::Bucket & a = view.list[i];
      const bitmap64::Bucket & b = decoded.list[i];
      expect(a.high == b.high && a.isSmall() == b.isSmall() && a.cardinality() == b.cardinality(), "bucket");
    }
    const uint64_t cardinality = decoded.cardinality();
    expect(view.cardinality() == cardinality, "cardinality");
    expect(written(view) == written(decoded), "bytes written");
    expect(bitmap64::isEqual(view, decoded) && bitmap64::isSubset(view, decoded), "equal");
    expect(bitmap64::andCardinality(view, decoded) == cardinality, "and cardinality");
    expect(bitmap64::xorCardinality(view, decoded) == 0, "xor cardinality");
    bitmap64::Buckets combined;
    expect(bitmap64::orOf(view, decoded, combined) && bitmap64::isEqual(combined, decoded), "or");
    bitmap64::Buckets copy;
    expect(copy.copyFrom(view) && bitmap64::isEqual(copy, decoded), "copy");
    // A copy owns its bitmaps: changing it must leave the view as it was.
    bool added = false;
    expect(copy.add(12345, added), "change the copy");
    static_cast<void>(copy.runOptimize());
    expect(view.cardinality() == cardinality, "view changed through its copy");
    if (cardinality == 0) {
      return;
    }
    expect(view.minimum() == decoded.minimum() && view.maximum() == decoded.maximum(), "ends");
    bitmap64::Vector<uint64_t> before;
    expect(view.countBefore(before), "counts");
    const uint64_t step = cardinality / 16 + 1;
    for (uint64_t rank = 0; rank < cardinality; rank += step) {
      uint64_t value = 0;
      expect(view.select(rank, value, before), "select");
      expect(decoded.contains(value) && view.contains(value), "contains");
      expect(view.contains(value + 1) == decoded.contains(value + 1), "contains the next value");
      expect(view.rank(value, before) == rank + 1, "rank");
    }
  }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t * data, size_t size) {
  auto placed = bitmap32::makeShared<PlacedBytes>(data, size, size % 8);
  const unsigned char * bytes = placed->bytes();

  bitmap64::Buckets decoded;
  size_t decodedBytes = 0;
  const bool decodes = bitmap64::deserialize(bytes, size, decoded, &decodedBytes) == bitmap64::DecodeResult::ok;

  std::unique_ptr<bitmap64::FrozenImage64> view;
  size_t imageBytes = 0;
  const bitmap64::FrozenImage64::Opened opened = bitmap64::FrozenImage64::open(placed, bytes, size, view, imageBytes);
  expect(opened != bitmap64::FrozenImage64::Opened::outOfMemory, "out of memory at open");
  expect(imageBytes == bitmap64::imageSizeOf(bytes, size), "the header walk differs from imageSizeOf");
  if (opened != bitmap64::FrozenImage64::Opened::ok) {
    expect(!decodes, "a view refused an image the decoder reads");
    return 0;
  }
  expect(!view->readable(), "a view is readable before its check");
  bitmap64::Buckets built;
  const bool checked = view->check(built);
  expect(!view->outOfMemory(), "out of memory");
  expect(checked == decodes, "a view and the decoder disagree on an image");
  expect(view->readable() == checked, "readable after the check");
  if (!checked) {
    expect(built.empty(), "a refused view built buckets");
    expect(!view->check(built) && built.empty(), "a second check differs");
    return 0;
  }
  expect(imageBytes == decodedBytes, "image lengths differ");
  compare(built, decoded);
  // The view's bitmaps are its own: the buckets let go of them, then the view goes, before its bytes.
  bitmap64::FrozenImage64::forget(built);
  view.reset();
  return 0;
}
