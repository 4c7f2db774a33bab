// The binding's floor: the same CRoaring calls the addon makes, made directly from C++ on the same data, timed the
// same way (untimed setup, one timed body per batch, median batch). Prints one line per operation:
//   <op> TAB <ns per unit> TAB <digest>
// where the digest (count:sum:xor of the resulting values, or a plain number) matches the JavaScript side's.
//
//   floor <data prefix> <repetitions> [cold]
// cold: every batch starts after a write over 64 MiB, as the JavaScript side's batches start after a full collection
// has walked the heap and freed the previous batch's results; without it the previous batch's memory is still in
// the caches when the next one takes it back.
#include <roaring/roaring.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The addon's own V8-free core: its owning bitmap type, its codec (validation in the same pass as the copy) and the
// engine's routines it calls in place of the library's (building from values, lookups, extraction, many-input
// union), exactly as the addon runs them.
#include "bitmap_codec.h"
#include "engine/engine.h"

namespace {

using Values = std::vector<uint32_t>;

Values readValues(const std::string & file) {
  Values values;
  std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!f) {
    std::fprintf(stderr, "floor: cannot open %s\n", file.c_str());
    std::exit(2);
  }
  std::fseek(f.get(), 0, SEEK_END);
  long bytes = std::ftell(f.get());
  std::fseek(f.get(), 0, SEEK_SET);
  values.resize(static_cast<size_t>(bytes) / 4);
  if (!values.empty() && std::fread(values.data(), 4, values.size(), f.get()) != values.size()) std::exit(2);
  return values;
}

// Held by value as the addon holds it; library results are adopted.
using Bitmap = bitmap32::engine::Bitmap;

void addValues(roaring_bitmap_t * r, const Values & values) {
  bitmap32::engine::addValues(*r, values.data(), values.size());
}

Bitmap fromValues(const Values & values) {
  Bitmap r(roaring_bitmap_create());
  addValues(r.get(), values);
  return r;
}

inline bool contains(const roaring_bitmap_t * r, uint32_t v) {
  return bitmap32::engine::contains(*r, v);
}

/** Reads up to capacity values from the walk's position on, as the buffered iterator does. */
struct Walk {
  const roaring_bitmap_t * r;
  bitmap32::engine::ValueCursor cursor;
  explicit Walk(const roaring_bitmap_t * r) : r(r) {}
  uint32_t read(uint32_t * out, uint32_t capacity) { return bitmap32::engine::readValues(*r, cursor, out, capacity); }
};

void writeAll(const roaring_bitmap_t * r, uint32_t * out, uint64_t cardinality) {
  bitmap32::engine::writeAllValues(*r, out, cardinality);
}

struct Digest {
  uint64_t count = 0, sum = 0;
  uint32_t x = 0;
  std::string str() const {
    return std::to_string(count) + ":" + std::to_string(sum) + ":" + std::to_string(x);
  }
};

bool digestVisit(uint32_t value, void * param) {
  Digest * d = static_cast<Digest *>(param);
  d->count++;
  d->sum += value;
  d->x ^= value;
  return true;
}

std::string digestOf(const roaring_bitmap_t * r) {
  Digest d;
  roaring_iterate(r, digestVisit, &d);
  return d.str();
}

std::string digestOf(const uint32_t * values, size_t n) {
  Digest d;
  for (size_t i = 0; i < n; i++) digestVisit(values[i], &d);
  return d.str();
}

int repetitions = 5;

/**
 * setup() prepares the state of one run; run() is timed; digest() describes the last result after the clock stopped;
 * teardown() drops it. As on the JavaScript side, a batch repeats the run enough times to last about minBatchMs
 * (setup and teardown of each repetition outside the clock), and the figure is the median batch.
 */
struct Timed {
  std::function<void()> setup;
  std::function<void()> run;
  std::function<std::string()> digest;
  std::function<void()> teardown;
};

double minBatchMs = 20;

// Written over before each batch in cold mode (see the head of the file).
std::vector<char> coldSweep;

void sweepCaches() {
  if (coldSweep.empty()) return;
  for (size_t i = 0; i < coldSweep.size(); i += 64) coldSweep[i] = static_cast<char>(coldSweep[i] + 1);
}

// Results of a batch stay alive until the batch is over, as they do on the JavaScript side (where the collector
// frees them later), so that no run gets the previous run's memory back warm.
std::vector<Bitmap> deadBitmaps;
std::vector<std::unique_ptr<void, void (*)(void *)>> deadBlocks;

void measure(const char * op, double units, const Timed & t) {
  using clock = std::chrono::steady_clock;
  std::vector<double> times;
  auto started = clock::now();
  // Warm-up, which also sizes the batches.
  if (t.setup) t.setup();
  auto w0 = clock::now();
  t.run();
  double once = std::chrono::duration<double, std::nano>(clock::now() - w0).count();
  const std::string first = t.digest();
  if (t.teardown) t.teardown();
  deadBitmaps.clear();
  deadBlocks.clear();
  const int perBatch = static_cast<int>(std::max(1.0, std::min(1000.0, std::ceil(minBatchMs * 1e6 / std::max(once, 1.0)))));
  for (int i = 0; i < repetitions; i++) {
    double total = 0;
    std::string d;
    sweepCaches();
    for (int k = 0; k < perBatch; k++) {
      if (t.setup) t.setup();
      auto t0 = clock::now();
      t.run();
      auto t1 = clock::now();
      total += std::chrono::duration<double, std::nano>(t1 - t0).count();
      if (k == 0) d = t.digest();
      if (t.teardown) t.teardown();
    }
    if (d != first) {
      std::printf("%s\tNaN\tunstable %s %s\n", op, first.c_str(), d.c_str());
      return;
    }
    deadBitmaps.clear();
    deadBlocks.clear();
    times.push_back(total / perBatch);
    if (clock::now() - started > std::chrono::seconds(5)) break;
  }
  std::sort(times.begin(), times.end());
  size_t m = times.size() / 2;
  double median = times.size() % 2 ? times[m] : (times[m - 1] + times[m]) / 2;
  std::printf("%s\t%.4f\t%s\n", op, median / units, first.c_str());
  std::fflush(stdout);
}

// The module's native frame: kind 1 = count + ascending values, kind 2 = portable image.
size_t nativeSize(const roaring_bitmap_t * r, bool * arrayKind) {
  uint64_t card = roaring_bitmap_get_cardinality(r);
  size_t portable = roaring_bitmap_portable_size_in_bytes(r);
  uint64_t arrayBody = 4 + 4 * card;
  *arrayKind = !(arrayBody > 0xFFFFFD || portable < arrayBody);
  return *arrayKind ? 1 + static_cast<size_t>(arrayBody) : 1 + portable;
}

}  // namespace

int main(int argc, char ** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor <data prefix> <repetitions>\n");
    return 2;
  }
  const std::string prefix = argv[1];
  repetitions = std::max(1, std::atoi(argv[2]));
  if (argc > 3 && std::strcmp(argv[3], "cold") == 0) coldSweep.assign(64 << 20, 0);
  std::printf("version\t%d.%d.%d\t-\n", ROARING_VERSION_MAJOR, ROARING_VERSION_MINOR, ROARING_VERSION_REVISION);

  const Values a = readValues(prefix + ".a");
  const Values aSorted = readValues(prefix + ".as");
  const Values bSorted = readValues(prefix + ".bs");
  const Values probes = readValues(prefix + ".probes");
  const Values adds = readValues(prefix + ".adds");
  const Values partLengths = readValues(prefix + ".plen");
  const Values partValues = readValues(prefix + ".parts");
  const double n = static_cast<double>(a.size());

  Bitmap result;
  std::string text;
  auto resultDigest = [&] { return digestOf(result.get()); };
  auto dropResult = [&] { deadBitmaps.push_back(std::move(result)); };

  measure("build.random", n, {nullptr, [&] { result = fromValues(a); }, resultDigest, dropResult});
  measure("build.sorted", n, {nullptr, [&] { result = fromValues(aSorted); }, resultDigest, dropResult});
  measure("addMany", n,
    {[&] { result = Bitmap(roaring_bitmap_create()); },
      [&] { addValues(result.get(), a); }, resultDigest, dropResult});

  Bitmap A = fromValues(aSorted);
  Bitmap B = fromValues(bSorted);

  uint64_t hits = 0;
  measure("has", static_cast<double>(probes.size()),
    {[&] { hits = 0; },
      [&] {
        const roaring_bitmap_t * r = A.get();
        uint64_t h = 0;
        for (uint32_t v : probes) h += contains(r, v);
        hits = h;
      },
      [&] { return std::to_string(hits); }, nullptr});
  measure("has.library", static_cast<double>(probes.size()),
    {[&] { hits = 0; },
      [&] {
        const roaring_bitmap_t * r = A.get();
        uint64_t h = 0;
        for (uint32_t v : probes) h += roaring_bitmap_contains(r, v);
        hits = h;
      },
      [&] { return std::to_string(hits); }, nullptr});

  measure("add", static_cast<double>(adds.size()),
    {[&] { result = Bitmap(roaring_bitmap_create()); },
      [&] {
        roaring_bitmap_t * r = result.get();
        for (uint32_t v : adds) roaring_bitmap_add(r, v);
      },
      resultDigest, dropResult});

  measure("size", 1000,
    {nullptr,
      [&] {
        uint64_t total = 0;
        for (int i = 0; i < 1000; i++) total += roaring_bitmap_get_cardinality(A.get());
        hits = total;
      },
      [&] { return std::to_string(hits); }, nullptr});

  using BinaryOp = roaring_bitmap_t * (*)(const roaring_bitmap_t *, const roaring_bitmap_t *);
  using InPlaceOp = void (*)(roaring_bitmap_t *, const roaring_bitmap_t *);
  struct { const char * name; BinaryOp op; } binaries[] = {
    {"and", roaring_bitmap_and}, {"or", roaring_bitmap_or}, {"xor", roaring_bitmap_xor}, {"andNot", roaring_bitmap_andnot}};
  for (auto & b : binaries) {
    measure(b.name, 1, {nullptr, [&] { result = Bitmap(b.op(A.get(), B.get())); }, resultDigest, dropResult});
  }
  struct { const char * name; InPlaceOp op; } inplace[] = {{"andInPlace", roaring_bitmap_and_inplace},
    {"orInPlace", roaring_bitmap_or_inplace}, {"xorInPlace", roaring_bitmap_xor_inplace},
    {"andNotInPlace", roaring_bitmap_andnot_inplace}};
  for (auto & b : inplace) {
    measure(b.name, 1,
      {[&] { result = Bitmap(roaring_bitmap_copy(A.get())); }, [&] { b.op(result.get(), B.get()); }, resultDigest, dropResult});
  }
  measure("clone", 1, {nullptr, [&] { result = Bitmap(roaring_bitmap_copy(A.get())); }, resultDigest, dropResult});

  uint64_t card = 0;
  measure("andCardinality", 1,
    {nullptr, [&] { card = roaring_bitmap_and_cardinality(A.get(), B.get()); }, [&] { return std::to_string(card); }, nullptr});
  measure("orCardinality", 1,
    {nullptr, [&] { card = roaring_bitmap_or_cardinality(A.get(), B.get()); }, [&] { return std::to_string(card); }, nullptr});

  // The engine's own batched read, the cost any walk from JavaScript builds on.
  uint64_t sum = 0;
  std::vector<uint32_t> buffer(4096);
  measure("walk", n,
    {nullptr,
      [&] {
        Walk it(A.get());
        uint64_t s = 0;
        for (uint32_t got; (got = it.read(buffer.data(), 4096)) != 0;) {
          for (uint32_t i = 0; i < got; i++) s += buffer[i];
        }
        sum = s;
      },
      [&] { return std::to_string(sum); }, nullptr});

  // The floor does the module's work: a fresh block for the values, then the conversion. For reference, the
  // conversion alone into a block allocated before the clock starts and reused warm, and the fresh block zero-filled
  // as new Uint32Array(n) is.
  uint64_t arrayLength = roaring_bitmap_get_cardinality(A.get());
  std::vector<uint32_t> warmArray(arrayLength + 1);
  measure("toUint32Array.warm", n,
    {nullptr,
      [&] {
        arrayLength = roaring_bitmap_get_cardinality(A.get());
        writeAll(A.get(), warmArray.data(), arrayLength);
      },
      [&] { return digestOf(warmArray.data(), arrayLength); }, nullptr});
  std::unique_ptr<uint32_t[], void (*)(void *)> array(nullptr, std::free);
  measure("toUint32Array", n,
    {nullptr,
      [&] {
        arrayLength = roaring_bitmap_get_cardinality(A.get());
        array.reset(static_cast<uint32_t *>(std::malloc(arrayLength * 4 + 4)));
        writeAll(A.get(), array.get(), arrayLength);
      },
      [&] { return digestOf(array.get(), arrayLength); },
      [&] { deadBlocks.emplace_back(array.release(), std::free); }});
  measure("toUint32Array.calloc", n,
    {nullptr,
      [&] {
        arrayLength = roaring_bitmap_get_cardinality(A.get());
        array.reset(static_cast<uint32_t *>(std::calloc(arrayLength + 1, 4)));
        writeAll(A.get(), array.get(), arrayLength);
      },
      [&] { return digestOf(array.get(), arrayLength); },
      [&] { deadBlocks.emplace_back(array.release(), std::free); }});

  // Serialization, like the module, sizes the image, takes a fresh block of that size and lets the library write it.
  // For reference, the same writes into one block allocated before the clock starts and reused warm.
  size_t byteLength = 0;
  std::unique_ptr<char[], void (*)(void *)> fresh(nullptr, std::free);
  char * bytes = nullptr;
  std::vector<char> block(2 * roaring_bitmap_portable_size_in_bytes(A.get()) + 4 * static_cast<size_t>(n) + 16);
  std::vector<char> lastImage;
  auto dropFresh = [&] {
    if (fresh) {
      lastImage.assign(fresh.get(), fresh.get() + byteLength);
      deadBlocks.emplace_back(fresh.release(), std::free);
    }
  };
  auto writePortable = [&](bool warm) {
    byteLength = roaring_bitmap_portable_size_in_bytes(A.get());
    if (warm) {
      bytes = block.data();
    } else {
      fresh.reset(static_cast<char *>(std::malloc(byteLength)));
      bytes = fresh.get();
    }
    roaring_bitmap_portable_serialize(A.get(), bytes);
  };
  auto writeNative = [&](bool warm) {
    bool arrayKind = false;
    byteLength = nativeSize(A.get(), &arrayKind);
    if (warm) {
      bytes = block.data();
    } else {
      fresh.reset(static_cast<char *>(std::malloc(byteLength)));
      bytes = fresh.get();
    }
    if (arrayKind) {
      uint32_t count = static_cast<uint32_t>(roaring_bitmap_get_cardinality(A.get()));
      bytes[0] = 1;
      std::memcpy(bytes + 1, &count, 4);
      roaring_bitmap_to_uint32_array(A.get(), reinterpret_cast<uint32_t *>(bytes + 5));
    } else {
      bytes[0] = 2;
      roaring_bitmap_portable_serialize(A.get(), bytes + 1);
    }
  };
  auto portableDigest = [&] {
    Bitmap back(roaring_bitmap_portable_deserialize_safe(bytes, byteLength));
    return digestOf(back.get());
  };
  auto nativeDigest = [&] {
    Bitmap back;
    if (bytes[0] == 1) {
      uint32_t count;
      std::memcpy(&count, bytes + 1, 4);
      back = Bitmap(roaring_bitmap_of_ptr(count, reinterpret_cast<const uint32_t *>(bytes + 5)));
    } else {
      back = Bitmap(roaring_bitmap_portable_deserialize_safe(bytes + 1, byteLength - 1));
    }
    return digestOf(back.get());
  };
  measure("serialize.portable", n, {nullptr, [&] { writePortable(false); }, portableDigest, dropFresh});
  const std::vector<char> portableImage = lastImage;
  std::printf("bytes.portable\t%zu\t-\n", portableImage.size());
  measure("serialize.portable.warm", n, {nullptr, [&] { writePortable(true); }, portableDigest, nullptr});
  measure("serialize.native", n, {nullptr, [&] { writeNative(false); }, nativeDigest, dropFresh});
  const std::vector<char> nativeImage = lastImage;
  std::printf("bytes.native\t%zu\t%d\n", nativeImage.size(), nativeImage[0]);
  measure("serialize.native.warm", n, {nullptr, [&] { writeNative(true); }, nativeDigest, nullptr});

  // The library's portable decode alone (what the addon calls once an image has passed validation).
  auto libraryDecode = [](const std::vector<char> & image) {
    Bitmap decoded;
    bitmap32::engine::decodePortableUnchecked(
      reinterpret_cast<const unsigned char *>(image.data()), image.size(), decoded);
    return decoded;
  };
  measure("deserialize.portable.library", n,
    {nullptr, [&] { result = libraryDecode(portableImage); }, resultDigest, dropResult});

  auto codecDecode = [](const std::vector<char> & image, bool portable) {
    Bitmap decoded;
    bitmap32::decodeBitmap(reinterpret_cast<const unsigned char *>(image.data()), image.size(), portable, decoded);
    return decoded;
  };
  measure("deserialize.portable", n,
    {nullptr, [&] { result = codecDecode(portableImage, true); }, resultDigest, dropResult});
  measure("deserialize.native", n,
    {nullptr, [&] { result = codecDecode(nativeImage, false); }, resultDigest, dropResult});
  std::printf("codec\tyes\t-\n");

  // Reserved up front: the bitmaps are held by value, so the pointers below must not move.
  std::vector<Bitmap> parts;
  parts.reserve(partLengths.size());
  std::vector<const roaring_bitmap_t *> partPointers;
  size_t at = 0;
  for (uint32_t length : partLengths) {
    Values p(partValues.begin() + at, partValues.begin() + at + length);
    at += length;
    parts.push_back(fromValues(p));
    partPointers.push_back(parts.back().get());
  }
  // As the addon does it: the engine's key-by-key merge where it applies, the library's heap-based union otherwise.
  auto orMany = [&]() -> Bitmap {
    Bitmap merged;
    if (bitmap32::engine::combineMany(partPointers.size(), partPointers.data(), false, *merged)) {
      return merged;
    }
    return Bitmap(roaring_bitmap_or_many_heap(static_cast<uint32_t>(partPointers.size()), partPointers.data()));
  };
  measure("orMany", 1, {nullptr, [&] { result = orMany(); }, resultDigest, dropResult});
  measure("orMany.heap", 1,
    {nullptr,
      [&] { result = Bitmap(roaring_bitmap_or_many_heap(static_cast<uint32_t>(partPointers.size()), partPointers.data())); },
      resultDigest, dropResult});
  measure("orMany.lazy", 1,
    {nullptr, [&] { result = Bitmap(roaring_bitmap_or_many(partPointers.size(), partPointers.data())); }, resultDigest,
      dropResult});

  // Bytes the allocator hands out per value for bitmaps built the way the module builds them.
  {
    const int instances = 20;
    std::vector<Bitmap> kept;
    struct mallinfo2 before = mallinfo2();
    for (int i = 0; i < instances; i++) kept.push_back(fromValues(aSorted));
    struct mallinfo2 after = mallinfo2();
    double perValue = static_cast<double>(after.uordblks + after.hblkhd - before.uordblks - before.hblkhd) / (instances * n);
    std::printf("memory\t%.4f\t-\n", perValue);
  }
  return 0;
}
