#include "opstats/listos_selection.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/context.h"
#include "frame/dates.h"
#include "opstats/history.h"
#include "platform/buffered_file.h"

namespace bramble::listos {
namespace {

ReportRecord reportRecordOf(const HistoryRecord& record, long n) {
  ReportRecord r;
  auto copy = [](std::string_view from, auto& to) { std::memcpy(to.data(), from.data(), to.size()); };
  copy(record.dataFile(), r.dataFile);
  copy(record.formatUsed(), r.formatUsed);
  copy(record.entryDate(), r.entryDate);
  copy(record.userId(), r.userId);
  r.number = static_cast<std::uint32_t>(n);
  r.key = {record.keyRecords(), record.keyStrokes(), record.keySeconds(), record.keyTotalSeconds(), 0};
  if (r.key.seconds < 0) r.key.seconds += 86400;  // the work ran past midnight
  r.verify = {record.verifyRecords(), record.verifyStrokes(), record.verifySeconds(), record.verifyTotalSeconds(),
              record.verifyCorrections()};
  if (r.verify.seconds < 0) r.verify.seconds += 86400;
  return r;
}

// The group field of `record` under `order`, and the sort key that orders by it.
std::string_view groupField(const HistoryRecord& record, int order) {
  if (order == 2) return record.dataFile();
  if (order == 3) return record.entryDate();
  return record.formatUsed();
}

// The line of record `n` that orders it: its sort key in double quotes, a comma and the number
// (the line a work file of the selection would hold), at `to`, which has room for 24 bytes.
// Returns its length.
std::size_t orderLine(char* to, const HistoryRecord& record, long n, int order, bool byOperator,
                      std::string_view century) {
  char* at = to;
  *at++ = '"';
  auto put = [&at](std::string_view text) {
    for (char c : text) *at++ = c == '\r' || c == '\n' ? ' ' : c;  // a line end in a damaged field would split the line
  };
  if (byOperator) put(record.userId());
  if (order == 3) put(century);
  put(groupField(record, order));
  *at++ = '"';
  *at++ = ',';
  at = std::to_chars(at, to + SortedLines::kMostBytes, n).ptr;
  return static_cast<std::size_t>(at - to);
}

// What the selection takes of a stored date: whether it lies in the range, and its century.
// The few dates of a history are each worked out once.
class DateRange {
 public:
  DateRange(DateValue from, DateValue thru) : from_(from), thru_(thru) {}

  /// True when `yymmdd` lies in the range; `century` becomes its century.
  bool holds(std::string_view yymmdd, std::string_view& century) {
    std::uint64_t key = 1;  // never 0, which an empty entry has
    for (char c : yymmdd) key = key << 8 | static_cast<unsigned char>(c);
    Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (entry.key != key) {
      const DateValue date = storedDate(yymmdd);
      entry.key = key;
      entry.holds = compareDates(date, from_) >= 0 && compareDates(date, thru_) <= 0;
      const std::string text = centuryOf(yymmdd);
      std::memcpy(entry.century, text.data(), 2);
    }
    century = {entry.century, 2};
    return entry.holds;
  }

 private:
  static constexpr int kBits = 12;
  struct Entry {
    std::uint64_t key = 0;
    bool holds = false;
    char century[2] = {};
  };

  DateValue from_;
  DateValue thru_;
  std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << kBits);
};

}  // namespace

void Selection::add(long n, const HistoryRecord& record, std::string_view line) {
  new (records() + count_) ReportRecord(reportRecordOf(record, n));
  lines_.add(line);
  ++count_;
}

// Keeps every selected record with the line that orders it.
ErrorCode selectRecords(Context& ctx, int order, Selection& selection) {
  const TaskParameters& p = ctx.params;
  DateRange range(commandDate(p.statsFromDate), commandDate(p.statsThruDate));
  const bool anyOperator = p.statsOperator == "   ";
  ErrorCode code = kOk;
  BufferedReader history(ctx.historyFile);
  HistoryRecord record;
  char line[SortedLines::kMostBytes];
  for (long n = 1; n <= ctx.historyCount && code == kOk; ++n) {
    std::size_t got = 0;
    code = history.read(record.bytes.data(), kHistoryRecordLength, got);
    if (code != kOk) break;
    if (got < kHistoryRecordLength) record = historyRecordFrom(std::string_view(record.bytes.data(), got));
    if (!record.isStatistics() || (!anyOperator && record.userId() != p.statsOperator)) continue;
    std::string_view century;
    if (!range.holds(record.entryDate(), century)) continue;
    selection.add(n, record, {line, orderLine(line, record, n, order, p.statsByOperator, century)});
  }
  return code;
}

}  // namespace bramble::listos
