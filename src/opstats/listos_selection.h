// The LISTOS selection: the history records of the operator and dates asked for, each kept with
// the line that orders it in the report.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "opstats/listos.h"
#include "opstats/listos_sort.h"
#include "platform/error_code.h"
#include "platform/page_memory.h"

namespace bramble {

struct Context;
struct HistoryRecord;

namespace listos {

/// A text field of a record.
template <std::size_t N>
std::string_view view(const std::array<char, N>& field) {
  return {field.data(), N};
}

/// A selected history record as the report uses it: the texts as stored and the figures read
/// once, a negative time with its day added. Smaller than the stored record.
struct ReportRecord {
  std::array<char, 8> dataFile;
  std::array<char, 8> formatUsed;
  std::array<char, 6> entryDate;
  std::array<char, 3> userId;
  std::uint32_t number;  ///< the record number in the history, its low 32 bits (a larger one never matches)
  LineFigures key;
  LineFigures verify;
};

/// The selected records as the selection read them, in the order of the history, and their
/// lines in byte order: memory for two arrays as long as the history, which only the records
/// selected take up.
class Selection {
 public:
  explicit Selection(long historyCount)
      : records_(static_cast<std::size_t>(std::max(historyCount, 1L)) * sizeof(ReportRecord)),
        lines_(static_cast<std::size_t>(std::max(historyCount, 0L))) {}

  long count() const { return static_cast<long>(count_); }

  /// Keeps `record`, number `n` of the history, and `line`, which orders it.
  void add(long n, const HistoryRecord& record, std::string_view line);

  void sort() { lines_.sort(); }
  /// The record the report takes `k`-th.
  const ReportRecord& sorted(std::size_t k) const { return records()[lines_.index(k)]; }
  /// Asks for the record the report takes `k`-th to be fetched into the cache: the sorted
  /// records lie scattered, and each would otherwise be waited for.
  void prefetch(std::size_t k) const {
    if (k >= count_) return;
    const char* record = reinterpret_cast<const char*>(records() + lines_.index(k));
    __builtin_prefetch(record);
    __builtin_prefetch(record + sizeof(ReportRecord) - 1);
  }

 private:
  ReportRecord* records() const { return reinterpret_cast<ReportRecord*>(records_.data()); }

  PageBlock records_;
  SortedLines lines_;
  std::size_t count_ = 0;
};

/// Keeps every selected record of the history with the line that orders it under `order`.
ErrorCode selectRecords(Context& ctx, int order, Selection& selection);

}  // namespace listos
}  // namespace bramble
