#include "opstats/listos.h"

#include <algorithm>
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
constexpr std::size_t kPrinterPiece = 16 * 1024;

// Printer bytes collected into pieces, so that a long report is not one write per line. The
// first failure is kept and everything after it is dropped.
struct PrinterOutput {
  explicit PrinterOutput(Printer& to) : printer(to) {}

  Printer& printer;
  std::string pending;
  ErrorCode failure = kOk;

  void send(std::string_view bytes) {
    pending += bytes;
    if (pending.size() >= kPrinterPiece) flush();
  }
  void line(std::string_view text) {
    send(text);
    send("\r\n");
  }
  void flush() {
    if (failure == kOk && !pending.empty()) failure = printer.write(pending);
    pending.clear();
  }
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
// wide enough for a line whose every number overflows its field.
class LineWriter {
 public:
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
  std::string_view line() const { return {buffer_, static_cast<std::size_t>(end_ - buffer_)}; }

 private:
  char buffer_[256];
  char* end_ = buffer_;
};

void appendReportLine(std::string& out, int order, const ReportColumns& columns, std::string_view type,
                      const LineFigures& figures) {
  LineWriter w;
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
  out.append(w.line());
}

// The group field of `record` under `order`, and the sort key that orders by it.
std::string_view groupField(const HistoryRecord& record, int order) {
  if (order == 2) return record.dataFile();
  if (order == 3) return record.entryDate();
  return record.formatUsed();
}

// The work-file line of record `n`: its sort key in double quotes, a comma and the number.
void workLine(std::string& line, const HistoryRecord& record, long n, int order, bool byOperator) {
  line = '"';
  if (byOperator) line += record.userId();
  if (order == 3) line += centuryOf(record.entryDate());
  line += groupField(record, order);
  // a line end inside a damaged field would split the work-file line
  std::replace_if(line.begin() + 1, line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  line += "\",";
  char digits[24];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  line += "\r\n";
}

// A work-file line to sort, with its first 16 bytes as two numbers that compare as the bytes
// do, so that most comparisons need not look at the text itself.
struct SortLine {
  SortLine(std::string_view line, std::uint32_t at) : text(line), index(at) {
    for (std::size_t i = 0; i < 16; ++i) {
      std::uint64_t byte = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
      head[i / 8] = head[i / 8] << 8 | byte;
    }
  }
  bool operator<(const SortLine& other) const {
    if (head[0] != other.head[0]) return head[0] < other.head[0];
    if (head[1] != other.head[1]) return head[1] < other.head[1];
    return text < other.text;  // string_view compares as unsigned bytes
  }

  std::uint64_t head[2] = {0, 0};
  std::string_view text;
  std::uint32_t index;  ///< the line's place in the unsorted file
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

  /// The next line without its CR LF; `got` is false at the end of the file.
  ErrorCode next(std::string& line, bool& got) {
    line.clear();
    got = false;
    while (true) {
      if (next_ == filled_) {
        if (atEnd_) return kOk;
        if (ErrorCode code = file_.readAt(offset_, buffer_.data(), buffer_.size(), filled_)) return code;
        offset_ += static_cast<std::int64_t>(filled_);
        next_ = 0;
        atEnd_ = filled_ < buffer_.size();
        if (filled_ == 0) return kOk;
      }
      got = true;
      const char* from = buffer_.data() + next_;
      const void* end = std::memchr(from, '\n', filled_ - next_);
      std::size_t take = end == nullptr ? filled_ - next_ : static_cast<std::size_t>(static_cast<const char*>(end) - from);
      line.append(from, take);
      next_ += take;
      if (end != nullptr) {
        ++next_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return kOk;
      }
    }
  }

 private:
  File& file_;
  std::int64_t offset_ = 0;
  std::vector<char> buffer_ = std::vector<char>(kDefaultBufferSize);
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

  ErrorCode failure() const { return out_.failure; }

  void start() { heading(); }

  void take(const HistoryRecord& record) {
    if (p_.statsByOperator && (!haveOperator_ || record.userId() != previousOperator_)) {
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
      previousOperator_ = record.userId();
      haveOperator_ = true;
    }
    bool startsGroup = false;
    if (groupField(record, order_) != groupKey_) {
      closeGroup();
      groupKey_ = groupField(record, order_);
      startsGroup = true;
    }
    if (lineCounter_ > kLastLine) heading();
    columns_.format = record.formatUsed();
    columns_.file = record.dataFile();
    dateText_ = shownDate(record.entryDate());
    columns_.date = dateText_;
    columns_.user = record.userId();
    if (!startsGroup && lineCounter_ != 9) groupColumn() = {};

    LineFigures key{record.keyRecords(), record.keyStrokes(), record.keySeconds(), record.keyTotalSeconds(), 0};
    if (key.seconds < 0) key.seconds += 86400;  // the work ran past midnight
    if (key.any()) {
      groupKeyTotals_.add(key);
      if (!p_.statsSummary) printLine("KEY", key);
      blankNames();
      columns_.user = {};
    }
    LineFigures verify{record.verifyRecords(), record.verifyStrokes(), record.verifySeconds(), record.verifyTotalSeconds(),
                       record.verifyCorrections()};
    if (verify.seconds < 0) verify.seconds += 86400;
    if (verify.records != 0) {
      groupVerifyTotals_.add(verify);
      if (!p_.statsSummary) printLine("VFY", verify);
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
    appendReportLine(out_.pending, order_, columns_, type, figures);
    out_.send("\r\n");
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
  std::string dateText_;
  std::string labelText_;
};

// The selected records as the selection read them, in the order of the selection file, so
// that the report need not go back to the history for each: memory for the selected records
// only, kept in pieces so that growing never copies what is already held.
class Selection {
 public:
  long count() const { return static_cast<long>(numbers_.size()); }

  void add(long n, const HistoryRecord& record) {
    if (pieces_.empty() || pieces_.back().size() == kPiece) pieces_.emplace_back().reserve(kPiece);
    pieces_.back().push_back(record);
    numbers_.push_back(n);
  }

  /// The `i`-th selected record if it is record `n`, else null.
  const HistoryRecord* at(std::size_t i, long n) const {
    return i < numbers_.size() && numbers_[i] == n ? &pieces_[i / kPiece][i % kPiece] : nullptr;
  }

 private:
  static constexpr std::size_t kPiece = 4096;
  std::vector<long> numbers_;
  std::vector<std::vector<HistoryRecord>> pieces_;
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
  char bytes[kHistoryRecordLength];
  std::string line;
  for (long n = 1; n <= ctx.historyCount && code == kOk; ++n) {
    std::size_t got = 0;
    code = history.read(bytes, sizeof bytes, got);
    if (code != kOk) break;
    HistoryRecord record = historyRecordFrom(std::string_view(bytes, got));
    if (!record.isStatistics() || (!anyOperator && record.userId() != p.statsOperator)) continue;
    const DateValue date = storedDate(record.entryDate());
    if (compareDates(date, from) < 0 || compareDates(date, thru) > 0) continue;
    selection.add(n, record);
    workLine(line, record, n, order, p.statsByOperator);
    code = writer.write(line);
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
  std::string line;
  HistoryRecord record;
  ErrorCode code = kOk;
  for (std::size_t k = 0; code == kOk && report.failure() == kOk; ++k) {
    bool got = false;
    code = lines.next(line, got);
    if (code != kOk || !got) break;
    long n = recordNumberOf(line);
    if (n < 1 || n > ctx.historyCount) continue;
    const HistoryRecord* kept = k < sortOrder.size() ? selection.at(sortOrder[k], n) : nullptr;
    if (kept == nullptr) {
      code = readHistoryRecord(ctx.historyFile, n, record);
      kept = &record;
    }
    if (code == kOk && kept->isStatistics()) report.take(*kept);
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
  std::string line;
  appendReportLine(line, order, columns, type, figures);
  return line;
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
    std::string text(static_cast<std::size_t>(bytes), '\0');
    std::size_t got = 0;
    BufferedReader reader(from);
    code = reader.read(text.data(), text.size(), got);
    if (code != kOk) return code;
    text.resize(got);

    std::vector<SortLine> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string_view rest(text);
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.emplace_back(line, static_cast<std::uint32_t>(lines.size()));
    }
    std::sort(lines.begin(), lines.end());
    if (order != nullptr) {
      order->clear();
      order->reserve(lines.size());
      for (const SortLine& line : lines) order->push_back(line.index);
    }

    BufferedWriter writer(to);
    for (const SortLine& line : lines) {
      if (code == kOk) code = writer.write(line.text);
      if (code == kOk) code = writer.write("\r\n");
    }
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
