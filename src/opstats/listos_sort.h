// The order of the LISTOS report: the lines that order the selected records, in byte order of
// whole lines.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/page_memory.h"

namespace bramble::listos {

/// The eight bytes at `bytes` as a number that compares as they do.
inline std::uint64_t bigEndianAt(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

/// The lines "key",n of the selected records in byte order of whole lines: the order of the
/// report, as if the lines were sorted as a text file. A line is at most 24 bytes, held as three
/// numbers that compare as its bytes do (NUL after its end) and its length, which tells a line
/// from a longer one it begins.
class SortedLines {
 public:
  static constexpr std::size_t kMostBytes = 24;

  /// Room for `count` lines.
  explicit SortedLines(std::size_t count) : block_(std::max<std::size_t>(count, 1) * sizeof(Line)) {
    lines_ = reinterpret_cast<Line*>(block_.data());
  }

  /// Adds a line of at most 24 bytes.
  void add(std::string_view line) {
    unsigned char bytes[kMostBytes] = {};
    std::memcpy(bytes, line.data(), std::min(line.size(), kMostBytes));
    new (lines_ + size_) Line{{bigEndianAt(bytes), bigEndianAt(bytes + 8), bigEndianAt(bytes + 16)},
                              static_cast<std::uint32_t>(size_),
                              static_cast<std::uint32_t>(std::min(line.size(), kMostBytes))};
    ++size_;
  }

  void sort();

  std::size_t size() const { return size_; }
  /// The place (from 0) in the order they were added of sorted line `k`.
  std::uint32_t index(std::size_t k) const { return lines_[k].index; }

 private:
  struct Line {
    std::uint64_t head[3];
    std::uint32_t index;   ///< the line's place in the order added
    std::uint32_t length;
  };

  // Lines this many or fewer are sorted by comparing them.
  static constexpr std::size_t kFewLines = 48;

  static bool less(const Line& a, const Line& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (a.head[2] != b.head[2]) return a.head[2] < b.head[2];
    return a.length < b.length;  // the same bytes: the shorter line is the start of the other
  }

  // Byte `d` (from 0) of a line, NUL past its end.
  static unsigned byteOf(const Line& line, std::size_t d) {
    return static_cast<unsigned>(line.head[d / 8] >> (56 - 8 * (d % 8))) & 0xff;
  }

  // Sorts `n` lines whose bytes before `d` are the same: into a bucket for each value of byte
  // `d` (through `scratch`, as large), then each bucket by the bytes after it.
  static void sortFrom(Line* lines, Line* scratch, std::size_t n, std::size_t d);

  PageBlock block_;
  Line* lines_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace bramble::listos
