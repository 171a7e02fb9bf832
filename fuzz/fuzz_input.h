// A fuzz input read from the front, as the pieces a target builds its files from; past the
// end every byte is 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  /// Two bytes, little-endian.
  int number() {
    const int low = byte();
    return low | (byte() << 8);
  }
  /// Up to `count` bytes, fewer at the end.
  std::string bytes(std::size_t count) {
    count = std::min(count, size - at);
    std::string text(reinterpret_cast<const char*>(data + at), count);
    at += count;
    return text;
  }
};
