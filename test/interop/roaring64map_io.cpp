// Built by test/bitmap64-interop.test.js against the installed CRoaring C++ headers: writes and reads the 64-bit
// byte form through the library's own Roaring64Map, as another program using the library would.
//
//   roaring64map_io write   reads lines "+value" (add), "-value" (remove) and "r" (runOptimize) from stdin, writes
//                           the image to stdout
//   roaring64map_io read    reads an image from stdin, prints its values in ascending order, one per line
#include <roaring/roaring64map.hh>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

// Newer releases declare the C++ classes in namespace roaring; 0.2.x declares them globally.
namespace roaring {}
using namespace roaring;

int main(int argc, char ** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: roaring64map_io write|read\n");
    return 2;
  }
  if (std::strcmp(argv[1], "write") == 0) {
    Roaring64Map map;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "r") {
        map.runOptimize();
        continue;
      }
      if (line.size() < 2) continue;
      const uint64_t value = std::strtoull(line.c_str() + 1, nullptr, 10);
      if (line[0] == '+') map.add(value);
      if (line[0] == '-') map.remove(value);
    }
    std::vector<char> bytes(map.getSizeInBytes(true));
    const size_t written = map.write(bytes.data(), true);
    std::fwrite(bytes.data(), 1, written, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "read") == 0) {
    std::vector<char> bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const Roaring64Map map = Roaring64Map::readSafe(bytes.data(), bytes.size());
    for (Roaring64MapSetBitForwardIterator it = map.begin(); it != map.end(); ++it) {
      std::printf("%" PRIu64 "\n", static_cast<uint64_t>(*it));
    }
    return 0;
  }
  return 2;
}
