// What the fuzz targets share: their seeds and the bytes of an input taken in order. The files of
// the tasks they run are on the test platform's disk in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bramble::fuzz {

/// Inputs to start from: a name and the bytes of each.
using Seeds = std::vector<std::pair<std::string, std::string>>;

/// The seeds of the target, made from the sample data. The replay driver runs every target
/// over its own and writes them out for a fuzzing run; a target may have none.
Seeds seeds();

/// The bytes of an input, taken from the front; past its end every byte is 0.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  int number() {
    const int low = byte();  // the low byte first, whatever order the compiler evaluates in
    return low | (byte() << 8);
  }
  /// Up to `count` bytes, fewer at the end.
  std::string bytes(std::size_t count) {
    count = std::min(count, size - std::min(at, size));
    std::string taken(reinterpret_cast<const char*>(data) + std::min(at, size), count);
    at += count;
    return taken;
  }
  /// Everything not yet taken.
  std::string rest() {
    std::string bytes(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));
    at = size;
    return bytes;
  }
};

/// The two bytes of `value` as `Input::number` takes them.
inline std::string numberBytes(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

/// Stops the run when a promise of the program is broken, so that the fuzzer keeps the input;
/// says first which promise it was.
inline void require(bool promise, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (promise) return;
  std::fprintf(stderr, "%s:%d: a promise is broken\n", file, line);
  std::abort();
}

}  // namespace bramble::fuzz
