#include "opstats/listos_sort.h"

#include <vector>

#include "opstats/listos.h"

namespace bramble {
namespace listos {

void SortedLines::sort() {
  PageBlock scratch(std::max<std::size_t>(size_, 1) * sizeof(Line));
  sortFrom(lines_, reinterpret_cast<Line*>(scratch.data()), size_, 0);
}

// Sorts `n` lines whose bytes before `d` are the same: into a bucket for each value of byte
// `d` (through `scratch`, as large), then each bucket by the bytes after it. Comparing them is
// slower for many lines that share long beginnings, as these lines do; a few lines, and
// lines whose 24 bytes are all alike, are compared.
void SortedLines::sortFrom(Line* lines, Line* scratch, std::size_t n, std::size_t d) {
  if (n <= kFewLines || d == kMostBytes) {
    std::sort(lines, lines + n, less);
    return;
  }
  std::size_t starts[257] = {};
  for (std::size_t i = 0; i < n; ++i) ++starts[byteOf(lines[i], d) + 1];
  if (std::find(starts + 1, starts + 257, n) != starts + 257) {
    sortFrom(lines, scratch, n, d + 1);  // all alike in this byte
    return;
  }
  for (std::size_t b = 1; b < 257; ++b) starts[b] += starts[b - 1];
  std::size_t next[256];
  std::copy(starts, starts + 256, next);
  for (std::size_t i = 0; i < n; ++i) scratch[next[byteOf(lines[i], d)]++] = lines[i];
  std::copy(scratch, scratch + n, lines);
  for (std::size_t b = 0; b < 256; ++b) {
    if (starts[b + 1] - starts[b] > 1) sortFrom(lines + starts[b], scratch + starts[b], starts[b + 1] - starts[b], d + 1);
  }
}

}  // namespace listos

std::vector<std::uint32_t> byteOrder(const std::vector<std::string_view>& lines) {
  listos::SortedLines sorted(lines.size());
  for (std::string_view line : lines) sorted.add(line);
  sorted.sort();
  std::vector<std::uint32_t> order(sorted.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = sorted.index(k);
  return order;
}

}  // namespace bramble
