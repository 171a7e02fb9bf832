#include "opstats/listos.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/printer_lines.h"
#include "frame/text_format.h"
#include "opstats/history.h"
#include "platform/buffered_file.h"
#include "platform/page_memory.h"

namespace bramble {
namespace {

constexpr const char* kSelecting = "Selecting the Operator Statistics records.";
constexpr const char* kNoneSelected = "No records were selected - Task Canceled!";
constexpr const char* kSorting = " records are now being sorted.";
constexpr const char* kPrinting = "Operator Statistics report is being printed.";
constexpr const char* kTitleWords[] = {"FORMAT", "FILE", "DATE"};
constexpr const char* kColumnHeadings[] = {
    "Format   File      Date  Type U# Records Strokes   HrsMin    Total Stks/Hr Corrs",
    "File     Format    Date  Type U# Records Strokes   HrsMin    Total Stks/Hr Corrs",
    " Date  File     Format   Type U# Records Strokes   HrsMin    Total Stks/Hr Corrs",
};
constexpr int kLastLine = 60;
constexpr std::size_t kPrinterPiece = 1024 * 1024;
// Room for a report line whose every number overflows its field, and its line end.
constexpr std::size_t kWidestLine = 256;

// Appends blanks to `text` until the next character goes to `column`.
void padTo(std::string& text, std::size_t column) {
  if (text.size() + 1 < column) text.resize(column - 1, ' ');
}

// The whole number at or below `value` (std::floor, without a library call for common values).
float wholeBelow(float value) {
  if (!(std::fabs(value) < 1.0e9f)) return std::floor(value);
  auto whole = static_cast<float>(static_cast<long>(value));
  return whole > value ? whole - 1.0f : whole;
}

// A report line built in place: text fields and number fields written straight into a buffer
// with room for `kWidestLine` bytes.
class LineWriter {
 public:
  explicit LineWriter(char* to) : end_(to) {}

  void text(std::string_view value, std::size_t width) {
    // Blanks over the field, then the value over them, in a few whole-word moves: a loop over
    // the characters, or a library copy, costs more for these few.
    std::memset(end_, ' ', width);
    const std::size_t n = std::min(value.size(), width);
    const char* from = value.data();
    if (n >= 8) {
      std::memcpy(end_, from, 8);
      std::memcpy(end_ + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(end_, from, 4);
      std::memcpy(end_ + n - 4, from + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) end_[i] = from[i];
    }
    end_ += width;
  }
  void put(char c) { *end_++ = c; }
  /// A number in the field of a picture's run of `width` "#".
  void number(std::size_t width, double value) { end_ = writeNumberField(end_, width, value); }
  /// Hours and minutes of `seconds`, pictures " #####:" and "##": the minutes rounded to the
  /// nearest minute and not carried into the hours, so 3,599 seconds are 0 hours 60 minutes.
  void hoursAndMinutes(float seconds) {
    float hours = wholeBelow(seconds / 3600.0f);
    float minutes = wholeBelow((seconds - hours * 3600.0f + 30.0f) / 60.0f);
    put(' ');
    number(5, hours);
    put(':');
    number(2, minutes);
  }
  char* end() const { return end_; }

 private:
  char* end_;
};

// Writes the report line at `to`, which has room for `kWidestLine` bytes; returns its end.
char* writeReportLine(char* to, int order, const ReportColumns& columns, bool verify, const LineFigures& figures) {
  LineWriter w(to);
  if (order == 2) {
    w.text(columns.file, 9);
    w.text(columns.format, 9);
    w.text(columns.date, 7);
  } else if (order == 3) {
    w.text(columns.date, 7);
    w.text(columns.file, 9);
    w.text(columns.format, 9);
  } else {
    w.text(columns.format, 9);
    w.text(columns.file, 9);
    w.text(columns.date, 7);
  }
  w.text(verify ? "VFY" : "KEY", 4);
  w.text(columns.user, 3);
  w.number(7, figures.records);  // "#######"
  w.put(' ');
  w.number(8, figures.strokes);  // " ########"
  w.hoursAndMinutes(figures.seconds);
  w.hoursAndMinutes(figures.totalSeconds);
  w.put(' ');
  w.number(6, figures.seconds == 0 ? 0.0f : figures.strokes / figures.seconds * 3600.0f);  // " ######"
  if (verify) {
    w.put(' ');
    w.number(6, figures.corrections);
  }
  return w.end();
}

template <std::size_t N>
std::string_view view(const std::array<char, N>& field) {
  return {field.data(), N};
}

// A selected history record as the report uses it: the texts as stored and the figures read
// once, a negative time with its day added. Smaller than the stored record.
struct ReportRecord {
  std::array<char, 8> dataFile;
  std::array<char, 8> formatUsed;
  std::array<char, 6> entryDate;
  std::array<char, 3> userId;
  std::uint32_t number;  ///< the record number in the history, its low 32 bits (a larger one never matches)
  LineFigures key;
  LineFigures verify;
};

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

std::string_view groupField(const ReportRecord& record, int order) {
  if (order == 2) return view(record.dataFile);
  if (order == 3) return view(record.entryDate);
  return view(record.formatUsed);
}

// The eight bytes at `bytes` as a number that compares as they do.
std::uint64_t bigEndianAt(const unsigned char* bytes) {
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

  void sort() {
    PageBlock scratch(std::max<std::size_t>(size_, 1) * sizeof(Line));
    sortFrom(lines_, reinterpret_cast<Line*>(scratch.data()), size_, 0);
  }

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
  // `d` (through `scratch`, as large), then each bucket by the bytes after it. Comparing them is
  // slower for many lines that share long beginnings, as these lines do; a few lines, and
  // lines whose 24 bytes are all alike, are compared.
  static void sortFrom(Line* lines, Line* scratch, std::size_t n, std::size_t d) {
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

  PageBlock block_;
  Line* lines_ = nullptr;
  std::size_t size_ = 0;
};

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

// A field of at most 8 characters as a number that equals another field's of the same width
// when their characters do: a group key or an operator compared without a library call.
std::uint64_t packed(std::string_view field) {
  std::uint64_t value = 0;
  switch (field.size()) {
    case 8:
      std::memcpy(&value, field.data(), 8);
      break;
    case 6:
      std::memcpy(&value, field.data(), 6);
      break;
    case 3:
      std::memcpy(&value, field.data(), 3);
      break;
    default:
      std::memcpy(&value, field.data(), std::min<std::size_t>(field.size(), 8));
      break;
  }
  return value;
}

// The state of one printed report: pages, groups, totals and the columns of the next line.
class Report {
 public:
  Report(Context& ctx, int order) : p_(ctx.params), order_(order), out_(ctx.os.printer, 80, kPrinterPiece, false) {
    DateTime now = ctx.os.clock.now();
    char today[16];
    std::snprintf(today, sizeof today, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
    today_ = today;
  }

  ErrorCode failure() const { return out_.failure(); }

  void start() { heading(); }

  void take(const ReportRecord& record) {
    const std::string_view user = view(record.userId);
    if (p_.statsByOperator && (!haveOperator_ || packed(user) != packed(previousOperator_))) {
      // The first record opens the first part; only a later change of operator ends one.
      if (haveOperator_) {
        closeGroup();
        if (lineCounter_ > kLastLine) heading();
        grandTotal();
        grandKey_ = {};
        grandVerify_ = {};
        groupOpen_ = false;
        pageNumber_ = 0;
        heading();
      }
      previousOperator_ = user;
      haveOperator_ = true;
    }
    bool startsGroup = false;
    const std::string_view field = groupField(record, order_);
    if (!haveGroupKey_ || packed(field) != packed(groupKey_)) {
      closeGroup();
      groupKey_ = field;
      haveGroupKey_ = true;
      startsGroup = true;
    }
    if (lineCounter_ > kLastLine) heading();
    columns_.format = view(record.formatUsed);
    columns_.file = view(record.dataFile);
    // the date shown as MMDDYY
    const std::array<char, 6>& date = record.entryDate;
    dateText_ = {date[2], date[3], date[4], date[5], date[0], date[1]};
    columns_.date = view(dateText_);
    columns_.user = user;
    if (!startsGroup && lineCounter_ != 9) groupColumn() = {};

    if (record.key.any()) {
      groupKeyTotals_.add(record.key);
      if (!p_.statsSummary) printLine(false, record.key);
      blankNames();
      columns_.user = {};
    }
    if (record.verify.records != 0) {
      groupVerifyTotals_.add(record.verify);
      if (!p_.statsSummary) printLine(true, record.verify);
    }
    groupOpen_ = true;
    if (lineCounter_ > kLastLine) heading();
  }

  void finish() {
    closeGroup();
    if (lineCounter_ > kLastLine) heading();
    grandTotal();
    static_cast<void>(out_.flush());  // a failure stays for `failure`
  }

 private:
  void printLine(bool verify, const LineFigures& figures) {
    char* end = writeReportLine(out_.room(kWidestLine), order_, columns_, verify, figures);
    *end++ = '\r';
    *end++ = '\n';
    out_.took(end);
    ++lineCounter_;
  }

  void emptyLine() {
    out_.wholeLine("");
    ++lineCounter_;
  }

  void setNames(std::string_view format, std::string_view file, std::string_view date) {
    columns_.format = format;
    columns_.file = file;
    columns_.date = date;
  }

  void blankNames() { setNames("", "", ""); }

  std::string_view& groupColumn() {
    if (order_ == 2) return columns_.file;
    if (order_ == 3) return columns_.date;
    return columns_.format;
  }

  void heading() {
    if (lineCounter_ != 1) out_.control("\f");
    ++pageNumber_;
    const bool named = p_.statsOrder >= 1 && p_.statsOrder <= 3;
    std::string title = today_;
    padTo(title, 28);
    title += p_.statsSummary ? "STATISTICS SUMMARY BY " : "OPERATOR STATISTICS BY ";
    if (named) title += kTitleWords[p_.statsOrder - 1];
    padTo(title, 71);
    title += "Page " + std::to_string(pageNumber_) + " ";
    out_.control("\n\n");
    out_.wholeLine(title);
    out_.wholeLine(std::string(33, ' ') + "For the Period");
    out_.wholeLine(std::string(30, ' ') + slashedDate(p_.statsFromDate) + " To " + slashedDate(p_.statsThruDate));
    out_.wholeLine("");
    out_.wholeLine(kColumnHeadings[order_ - 1]);
    out_.wholeLine("");
    lineCounter_ = 9;
  }

  void closeGroup() {
    if (!groupOpen_) return;
    if (!p_.statsSummary) emptyLine();
    if (p_.statsByOperator) columns_.user = previousOperator_;
    labelText_ = order_ == 3 ? "******" : "********";
    if (p_.statsSummary) labelText_ = order_ == 3 ? shownDate(groupKey_) : groupKey_;
    if (order_ == 1) setNames(labelText_, "Total", "");
    if (order_ == 2) setNames("Total", labelText_, "");
    if (order_ == 3) setNames("", "Total", labelText_);

    LineFigures key = groupKeyTotals_;
    groupKeyTotals_ = {};
    if (!p_.statsByOperator) columns_.user = {};
    if (key.any()) {
      grandKey_.add(key);
      printLine(false, key);
      blankNames();
    }
    LineFigures verify = groupVerifyTotals_;
    groupVerifyTotals_ = {};
    if (verify.any()) {
      grandVerify_.add(verify);
      printLine(true, verify);
    }
    emptyLine();
  }

  void grandTotal() {
    emptyLine();
    // order 3 splits the label over its first two columns
    if (order_ == 1) setNames("** GRAND", "TOTAL", "");
    if (order_ == 2) setNames("TOTAL", "** GRAND", "");
    if (order_ == 3) setNames("", "D TOTAL", "** GRAN");
    if (grandKey_.any()) {
      printLine(false, grandKey_);
      blankNames();
    }
    if (grandVerify_.any()) printLine(true, grandVerify_);
    if (lineCounter_ != 1) {
      out_.control("\f");
      lineCounter_ = 1;
    }
  }

  const TaskParameters& p_;
  int order_;
  LinePrinter out_;
  std::string today_;
  int lineCounter_ = 1;
  int pageNumber_ = 0;
  bool groupOpen_ = false;
  // The group key and the operator, views of the record they came from, which the selection
  // keeps for the whole report.
  std::string_view groupKey_;
  bool haveGroupKey_ = false;
  bool haveOperator_ = false;
  std::string_view previousOperator_;
  LineFigures groupKeyTotals_;
  LineFigures groupVerifyTotals_;
  LineFigures grandKey_;
  LineFigures grandVerify_;
  // The columns of the next line, and the texts they show that are made for it.
  ReportColumns columns_;
  std::array<char, 6> dateText_{};
  std::string labelText_;
};

// The selected records as the selection read them, in the order of the history, and their
// lines in byte order: memory for two arrays as long as the history, which only the records
// selected take up.
class Selection {
 public:
  explicit Selection(long historyCount)
      : records_(static_cast<std::size_t>(std::max(historyCount, 1L)) * sizeof(ReportRecord)),
        lines_(static_cast<std::size_t>(std::max(historyCount, 0L))) {}

  long count() const { return static_cast<long>(count_); }

  void add(long n, const HistoryRecord& record, std::string_view line) {
    new (records() + count_) ReportRecord(reportRecordOf(record, n));
    lines_.add(line);
    ++count_;
  }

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

// Prints the report of the selected records in their order.
ErrorCode printReport(Context& ctx, int order, const Selection& selection) {
  Report report(ctx, order);
  report.start();
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < static_cast<std::size_t>(selection.count()) && report.failure() == kOk; ++k) {
    selection.prefetch(k + kAhead);
    report.take(selection.sorted(k));
  }
  if (report.failure() == kOk) report.finish();
  const ErrorCode code = report.failure();
  const ErrorCode finished = ctx.os.printer.finish();
  return code != kOk ? code : finished;
}

}  // namespace

void LineFigures::add(const LineFigures& other) {
  records += other.records;
  strokes += other.strokes;
  seconds += other.seconds;
  totalSeconds += other.totalSeconds;
  corrections += other.corrections;
}

std::string reportLine(int order, const ReportColumns& columns, std::string_view type, const LineFigures& figures) {
  char line[kWidestLine];
  return {line, writeReportLine(line, order, columns, type == "VFY", figures)};
}

std::vector<std::uint32_t> byteOrder(const std::vector<std::string_view>& lines) {
  SortedLines sorted(lines.size());
  for (std::string_view line : lines) sorted.add(line);
  sorted.sort();
  std::vector<std::uint32_t> order(sorted.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = sorted.index(k);
  return order;
}

void listosTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  const int order = ctx.params.statsOrder >= 1 && ctx.params.statsOrder <= 3 ? ctx.params.statsOrder : 1;
  setPair(ctx, 6);
  screen.writeLine(kSelecting);
  ctx.taskFailed = false;
  ErrorCode code = kOk;
  try {
    Selection selection(ctx.historyCount);
    code = selectRecords(ctx, order, selection);
    if (code != kOk) {
      giveUp(ctx, code, ctx.params.fileName);
      return;
    }
    if (selection.count() == 0) {
      setPair(ctx, 5);
      screen.writeLine(kNoneSelected);
      waitForKey(ctx);
      ctx.taskFailed = true;
      return;
    }
    setPair(ctx, 6);
    screen.writeLine(" " + std::to_string(selection.count()) + " " + kSorting);
    selection.sort();

    setPair(ctx, 6);
    screen.writeLine(kPrinting);
    setPair(ctx, 4);
    code = printReport(ctx, order, selection);
  } catch (const std::bad_alloc&) {
    code = kOutOfMemory;
  }
  ctx.historyFile.release();
  if (code != kOk) giveUp(ctx, code, ctx.params.fileName);
}

}  // namespace bramble
