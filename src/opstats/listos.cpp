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
#include "frame/rewrite.h"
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

// Printer bytes collected in one large buffer and sent a buffer at a time, so that a long
// report is a few large writes; lines are written straight into it. The first failure is kept
// and everything after it is dropped.
class PrinterOutput {
 public:
  explicit PrinterOutput(Printer& to) : printer_(to), buffer_(kPrinterPiece) {}

  ErrorCode failure() const { return failure_; }

  /// Room for `count` bytes (at most the buffer's size) after what is pending.
  char* room(std::size_t count) {
    if (used_ + count > buffer_.size()) flush();
    return buffer_.data() + used_;
  }
  /// Takes the bytes written into the room up to `end`.
  void took(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t take = std::min(bytes.size(), buffer_.size());
      char* to = room(take);
      std::memcpy(to, bytes.data(), take);
      took(to + take);
      bytes.remove_prefix(take);
    }
  }
  void line(std::string_view text) {
    send(text);
    send("\r\n");
  }
  void flush() {
    if (failure_ == kOk && used_ > 0) failure_ = printer_.write({buffer_.data(), used_});
    used_ = 0;
  }

 private:
  Printer& printer_;
  PageBlock buffer_;
  std::size_t used_ = 0;
  ErrorCode failure_ = kOk;
};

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
    // a plain loop: a library copy costs more than these few characters
    for (std::size_t i = 0; i < width; ++i) *end_++ = i < value.size() ? value[i] : ' ';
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
char* writeReportLine(char* to, int order, const ReportColumns& columns, std::string_view type,
                      const LineFigures& figures) {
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
  w.text(type, 4);
  w.text(columns.user, 3);
  w.number(7, figures.records);  // "#######"
  w.put(' ');
  w.number(8, figures.strokes);  // " ########"
  w.hoursAndMinutes(figures.seconds);
  w.hoursAndMinutes(figures.totalSeconds);
  w.put(' ');
  w.number(6, figures.seconds == 0 ? 0.0f : figures.strokes / figures.seconds * 3600.0f);  // " ######"
  if (type == "VFY") {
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

// Room for a work-file line.
constexpr std::size_t kWorkLineRoom = 64;

// Writes at `to` the work-file line of record `n`: its sort key in double quotes, a comma, the
// number and CR LF. Returns its end.
char* workLine(char* to, const HistoryRecord& record, long n, int order, bool byOperator) {
  char* at = to;
  *at++ = '"';
  auto put = [&at](std::string_view text) {
    for (char c : text) *at++ = c == '\r' || c == '\n' ? ' ' : c;  // a line end in a damaged field would split the line
  };
  if (byOperator) put(record.userId());
  if (order == 3) put(centuryOf(record.entryDate()));
  put(groupField(record, order));
  *at++ = '"';
  *at++ = ',';
  at = std::to_chars(at, to + kWorkLineRoom - 2, n).ptr;
  *at++ = '\r';
  *at++ = '\n';
  return at;
}

// The eight bytes at `bytes` as a number that compares as they do.
std::uint64_t bigEndianAt(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

void storeBigEndian(std::uint64_t value, char* bytes) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(bytes, &value, sizeof value);
}

// The lines of a work file in byte order of whole lines. A line is sorted by its first 24 bytes
// (NUL after its end), held as three numbers that compare as the bytes do, and by its text only
// where those are equal. For the lines this task writes, 24 bytes are the whole line: sorting
// then never reads the text, and the sorted lines are written from the numbers, so that nothing
// goes back to the text in its scattered order.
class SortedLines {
 public:
  explicit SortedLines(std::string_view text) {
    std::size_t count = 0;
    bool anyLong = false;
    forEachLine(text, [&](std::string_view line) {
      ++count;
      anyLong = anyLong || line.size() > kHead;
    });
    block_ = PageBlock(count * sizeof(Line));
    lines_ = reinterpret_cast<Line*>(block_.data());
    // a line of more than 24 bytes is told from another like it by the rest of its text
    if (anyLong) texts_.reserve(count);
    forEachLine(text, [&](std::string_view line) {
      unsigned char bytes[kHead] = {};
      std::memcpy(bytes, line.data(), std::min(line.size(), kHead));
      new (lines_ + size_) Line{{bigEndianAt(bytes), bigEndianAt(bytes + 8), bigEndianAt(bytes + 16)},
                                static_cast<std::uint32_t>(size_),
                                static_cast<std::uint32_t>(std::min(line.size(), kHead + 1))};
      ++size_;
      if (anyLong) texts_.push_back(line);
    });
    PageBlock scratch(size_ * sizeof(Line));
    sortFrom(lines_, reinterpret_cast<Line*>(scratch.data()), size_, 0);
  }

  std::size_t size() const { return size_; }
  /// The place (from 0) in the unsorted file of sorted line `k`.
  std::uint32_t index(std::size_t k) const { return lines_[k].index; }

  /// Writes sorted line `k` and a CR LF.
  ErrorCode write(BufferedWriter& writer, std::size_t k) const {
    const Line& line = lines_[k];
    if (line.length > kHead) {
      if (ErrorCode code = writer.write(texts_[line.index])) return code;
      return writer.write("\r\n");
    }
    char bytes[kHead + 2];
    for (std::size_t word = 0; word < 3; ++word) storeBigEndian(line.head[word], bytes + 8 * word);
    bytes[line.length] = '\r';
    bytes[line.length + 1] = '\n';
    return writer.write(bytes, line.length + 2);
  }

 private:
  static constexpr std::size_t kHead = 24;

  struct Line {
    std::uint64_t head[3];
    std::uint32_t index;   ///< the line's place in the unsorted file
    std::uint32_t length;  ///< the line's length, or kHead + 1 for any longer one
  };

  // Lines this many or fewer are sorted by comparing them.
  static constexpr std::size_t kFewLines = 48;

  bool less(const Line& a, const Line& b) const {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (a.head[2] != b.head[2]) return a.head[2] < b.head[2];
    // the same first 24 bytes: a line that ends within them is the start of the other
    if (a.length <= kHead || b.length <= kHead) return a.length < b.length;
    return texts_[a.index] < texts_[b.index];  // string_view compares as unsigned bytes
  }

  // Byte `d` (from 0) of a line's first 24, NUL past its end.
  static unsigned byteOf(const Line& line, std::size_t d) {
    return static_cast<unsigned>(line.head[d / 8] >> (56 - 8 * (d % 8))) & 0xff;
  }

  // Sorts `n` lines whose bytes before `d` are the same: into a bucket for each value of byte
  // `d` (through `scratch`, as large), then each bucket by the bytes after it. Comparing them is
  // slower for many lines that share long beginnings, as work-file lines do; a few lines, and
  // lines whose 24 bytes are all alike, are compared.
  void sortFrom(Line* lines, Line* scratch, std::size_t n, std::size_t d) const {
    if (n <= kFewLines || d == kHead) {
      std::sort(lines, lines + n, [this](const Line& a, const Line& b) { return less(a, b); });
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

  // Calls `take` with each line of `text` without its CR LF.
  template <typename Take>
  static void forEachLine(std::string_view text, Take take) {
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      take(line);
    }
  }

  PageBlock block_;
  Line* lines_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::string_view> texts_;  // by place in the unsorted file, when any line is long
};

// The record number at the end of a work-file line; 0 when there is none.
long recordNumberOf(std::string_view line) {
  std::size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return 0;
  long n = 0;
  for (std::size_t i = comma + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && n < 100000000; ++i) {
    n = n * 10 + (line[i] - '0');
  }
  return n;
}

// Reads a work file line by line, a buffer's worth at a time.
class LineReader {
 public:
  explicit LineReader(File& file) : file_(file) {}

  /// The next line without its CR LF, valid until the next call: in place in the buffer, or
  /// put together in `held_` when it runs over the buffer's end. `got` is false at the end.
  ErrorCode next(std::string_view& line, bool& got) {
    line = {};
    got = false;
    held_.clear();
    while (true) {
      if (next_ == filled_) {
        if (atEnd_) break;
        if (ErrorCode code = file_.readAt(offset_, buffer_.data(), buffer_.size(), filled_)) return code;
        offset_ += static_cast<std::int64_t>(filled_);
        next_ = 0;
        atEnd_ = filled_ < buffer_.size();
        if (filled_ == 0) break;
      }
      got = true;
      const char* from = buffer_.data() + next_;
      const void* end = std::memchr(from, '\n', filled_ - next_);
      std::size_t take = end == nullptr ? filled_ - next_ : static_cast<std::size_t>(static_cast<const char*>(end) - from);
      next_ += take;
      if (end == nullptr) {
        held_.append(from, take);
        continue;
      }
      ++next_;
      if (held_.empty()) {
        line = {from, take};
      } else {
        held_.append(from, take);
        line = held_;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return kOk;
    }
    line = held_;  // the last line, without a line end
    return kOk;
  }

 private:
  File& file_;
  std::int64_t offset_ = 0;
  PageBlock buffer_ = PageBlock(kDefaultBufferSize);
  std::string held_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
};

// The state of one printed report: pages, groups, totals and the columns of the next line.
class Report {
 public:
  Report(Context& ctx, int order) : p_(ctx.params), order_(order), out_(ctx.os.printer) {
    DateTime now = ctx.os.clock.now();
    char today[16];
    std::snprintf(today, sizeof today, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
    today_ = today;
  }

  ErrorCode failure() const { return out_.failure(); }

  void start() { heading(); }

  void take(const ReportRecord& record) {
    const std::string_view user = view(record.userId);
    if (p_.statsByOperator && (!haveOperator_ || user != previousOperator_)) {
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
    if (groupField(record, order_) != groupKey_) {
      closeGroup();
      groupKey_ = groupField(record, order_);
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
      if (!p_.statsSummary) printLine("KEY", record.key);
      blankNames();
      columns_.user = {};
    }
    if (record.verify.records != 0) {
      groupVerifyTotals_.add(record.verify);
      if (!p_.statsSummary) printLine("VFY", record.verify);
    }
    groupOpen_ = true;
    if (lineCounter_ > kLastLine) heading();
  }

  void finish() {
    closeGroup();
    if (lineCounter_ > kLastLine) heading();
    grandTotal();
    out_.flush();
  }

 private:
  void printLine(std::string_view type, const LineFigures& figures) {
    char* end = writeReportLine(out_.room(kWidestLine), order_, columns_, type, figures);
    *end++ = '\r';
    *end++ = '\n';
    out_.took(end);
    ++lineCounter_;
  }

  void emptyLine() {
    out_.line("");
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
    if (lineCounter_ != 1) out_.send("\f");
    ++pageNumber_;
    const bool named = p_.statsOrder >= 1 && p_.statsOrder <= 3;
    std::string title = today_;
    padTo(title, 28);
    title += p_.statsSummary ? "STATISTICS SUMMARY BY " : "OPERATOR STATISTICS BY ";
    if (named) title += kTitleWords[p_.statsOrder - 1];
    padTo(title, 71);
    title += "Page " + std::to_string(pageNumber_) + " ";
    out_.send("\n\n");
    out_.line(title);
    out_.line(std::string(33, ' ') + "For the Period");
    out_.line(std::string(30, ' ') + slashedDate(p_.statsFromDate) + " To " + slashedDate(p_.statsThruDate));
    out_.line("");
    out_.line(kColumnHeadings[order_ - 1]);
    out_.line("");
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
      printLine("KEY", key);
      blankNames();
    }
    LineFigures verify = groupVerifyTotals_;
    groupVerifyTotals_ = {};
    if (verify.any()) {
      grandVerify_.add(verify);
      printLine("VFY", verify);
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
      printLine("KEY", grandKey_);
      blankNames();
    }
    if (grandVerify_.any()) printLine("VFY", grandVerify_);
    if (lineCounter_ != 1) {
      out_.send("\f");
      lineCounter_ = 1;
    }
  }

  const TaskParameters& p_;
  int order_;
  PrinterOutput out_;
  std::string today_;
  int lineCounter_ = 1;
  int pageNumber_ = 0;
  bool groupOpen_ = false;
  std::string groupKey_;
  bool haveOperator_ = false;
  std::string previousOperator_;
  LineFigures groupKeyTotals_;
  LineFigures groupVerifyTotals_;
  LineFigures grandKey_;
  LineFigures grandVerify_;
  // The columns of the next line, and the texts they show that are made for it.
  ReportColumns columns_;
  std::array<char, 6> dateText_{};
  std::string labelText_;
};

// The selected records as the selection read them, in the order of the selection file, so
// that the report need not go back to the history for each: memory for the selected records
// only, kept in pieces so that growing never copies what is already held.
class Selection {
 public:
  long count() const { return static_cast<long>(count_); }

  void add(long n, const HistoryRecord& record) {
    if (count_ % kPiece == 0) pieces_.emplace_back().reserve(kPiece);
    pieces_.back().push_back(reportRecordOf(record, n));
    ++count_;
  }

  /// The `i`-th selected record if it is record `n`, else null.
  const ReportRecord* at(std::size_t i, long n) const {
    if (i >= count_) return nullptr;
    const ReportRecord& record = pieces_[i / kPiece][i % kPiece];
    return record.number == n ? &record : nullptr;
  }

 private:
  static constexpr std::size_t kPiece = 4096;
  std::size_t count_ = 0;
  std::vector<std::vector<ReportRecord>> pieces_;
};

// Writes the work-file line of every selected record and keeps the record.
ErrorCode selectRecords(Context& ctx, int order, File& work, Selection& selection) {
  const TaskParameters& p = ctx.params;
  const DateValue from = commandDate(p.statsFromDate);
  const DateValue thru = commandDate(p.statsThruDate);
  const bool anyOperator = p.statsOperator == "   ";
  ErrorCode code = kOk;
  BufferedReader history(ctx.historyFile);
  BufferedWriter writer(work);
  HistoryRecord record;
  char line[kWorkLineRoom];
  for (long n = 1; n <= ctx.historyCount && code == kOk; ++n) {
    std::size_t got = 0;
    code = history.read(record.bytes.data(), kHistoryRecordLength, got);
    if (code != kOk) break;
    if (got < kHistoryRecordLength) record = historyRecordFrom(std::string_view(record.bytes.data(), got));
    if (!record.isStatistics() || (!anyOperator && record.userId() != p.statsOperator)) continue;
    const DateValue date = storedDate(record.entryDate());
    if (compareDates(date, from) < 0 || compareDates(date, thru) > 0) continue;
    selection.add(n, record);
    code = writer.write(line, static_cast<std::size_t>(workLine(line, record, n, order, p.statsByOperator) - line));
  }
  return code == kOk ? writer.flush() : code;
}

// Prints the report of the sorted file. `sortOrder` tells for each sorted line which line of
// the selection file, and so which kept record, it came from; a line that does not match
// (never, for files this run wrote) has its record read from the history.
ErrorCode printReport(Context& ctx, int order, const Selection& selection, const std::vector<std::uint32_t>& sortOrder,
                      File& sorted) {
  Report report(ctx, order);
  report.start();
  LineReader lines(sorted);
  std::string_view line;
  HistoryRecord record;
  ReportRecord read;
  ErrorCode code = kOk;
  for (std::size_t k = 0; code == kOk && report.failure() == kOk; ++k) {
    bool got = false;
    code = lines.next(line, got);
    if (code != kOk || !got) break;
    long n = recordNumberOf(line);
    if (n < 1 || n > ctx.historyCount) continue;
    const ReportRecord* kept = k < sortOrder.size() ? selection.at(sortOrder[k], n) : nullptr;
    if (kept == nullptr) {
      code = readHistoryRecord(ctx.historyFile, n, record);
      if (code != kOk || !record.isStatistics()) continue;
      read = reportRecordOf(record, n);
      kept = &read;
    }
    report.take(*kept);
  }
  if (code == kOk && report.failure() == kOk) report.finish();
  if (code == kOk) code = report.failure();
  ErrorCode finished = ctx.os.printer.finish();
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
  return {line, writeReportLine(line, order, columns, type, figures)};
}

std::string workFileName(std::string_view prefix, std::string_view operatorId) {
  std::string id(operatorId);
  for (char& c : id) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view("$#&@!%()-{}'`_~^").find(c) == std::string_view::npos) c = '_';
  }
  return std::string(prefix) + id + ".SYS";
}

ErrorCode sortWorkFile(File& from, File& to, std::vector<std::uint32_t>* order) {
  std::int64_t bytes = 0;
  ErrorCode code = from.size(bytes);
  if (code != kOk) return code;
  try {
    PageBlock text(static_cast<std::size_t>(bytes));
    std::size_t got = 0;
    code = from.readAt(0, text.data(), static_cast<std::size_t>(bytes), got);
    if (code != kOk) return code;

    const SortedLines lines(std::string_view(text.data(), got));
    if (order != nullptr) {
      order->clear();
      order->reserve(lines.size());
      for (std::size_t k = 0; k < lines.size(); ++k) order->push_back(lines.index(k));
    }

    BufferedWriter writer(to);
    for (std::size_t k = 0; k < lines.size() && code == kOk; ++k) code = lines.write(writer, k);
    return code == kOk ? writer.flush() : code;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

void listosTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  FileSystem& files = ctx.os.files;
  const int order = ctx.params.statsOrder >= 1 && ctx.params.statsOrder <= 3 ? ctx.params.statsOrder : 1;
  // The work files are this run's own, whatever other run of the same operator id is going on,
  // and go when the task ends, however it ends.
  const std::string workName = workFileName("ZJDTA", ctx.operatorId);
  const std::string sortedName = workFileName("ZJSRT", ctx.operatorId);
  WorkFile work(files);
  WorkFile sorted(files);

  setPair(ctx, 6);
  screen.writeLine(kSelecting);
  ctx.taskFailed = false;
  Selection selection;
  ErrorCode code = work.create(baseName(workName), workName);
  try {
    if (code == kOk) code = selectRecords(ctx, order, work.file(), selection);
  } catch (const std::bad_alloc&) {
    code = kOutOfMemory;
  }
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
  std::vector<std::uint32_t> sortOrder;
  code = sorted.create(baseName(sortedName), sortedName);
  if (code == kOk) code = sortWorkFile(work.file(), sorted.file(), &sortOrder);
  if (code != kOk) {
    giveUp(ctx, code, ctx.params.fileName);
    return;
  }

  setPair(ctx, 6);
  screen.writeLine(kPrinting);
  setPair(ctx, 4);
  code = printReport(ctx, order, selection, sortOrder, sorted.file());
  ctx.historyFile.close();
  if (code != kOk) giveUp(ctx, code, ctx.params.fileName);
}

}  // namespace bramble
