#include "opstats/listos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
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

// Hours and minutes of `seconds`: the minutes rounded to the nearest minute and not carried
// into the hours, so 3,599 seconds are 0 hours and 60 minutes.
std::string hoursAndMinutes(float seconds) {
  float hours = std::floor(seconds / 3600.0f);
  float minutes = std::floor((seconds - hours * 3600.0f + 30.0f) / 60.0f);
  return picture(" #####:", hours) + picture("##", minutes);
}

// The group field of `record` under `order`, and the sort key that orders by it.
const std::string& groupField(const HistoryRecord& record, int order) {
  if (order == 2) return record.dataFile;
  if (order == 3) return record.entryDate;
  return record.formatUsed;
}

std::string sortKey(const HistoryRecord& record, int order, bool byOperator) {
  std::string key = byOperator ? record.userId : std::string();
  if (order == 3) key += centuryOf(record.entryDate);
  key += groupField(record, order);
  // a line end inside a damaged field would split the work-file line
  std::replace_if(key.begin(), key.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return key;
}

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

// Reads one line without its CR LF; `got` is false at the end of the file.
ErrorCode readLine(BufferedReader& reader, std::string& line, bool& got) {
  line.clear();
  got = false;
  char c = 0;
  bool any = false;
  while (true) {
    if (ErrorCode code = reader.readByte(c, any)) return code;
    if (!any) break;
    got = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return kOk;
}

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
    if (p_.statsByOperator && (!haveOperator_ || record.userId != previousOperator_)) {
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
      previousOperator_ = record.userId;
      haveOperator_ = true;
    }
    bool startsGroup = false;
    if (groupField(record, order_) != groupKey_) {
      closeGroup();
      groupKey_ = groupField(record, order_);
      startsGroup = true;
    }
    if (lineCounter_ > kLastLine) heading();
    columns_ = {record.formatUsed, record.dataFile, shownDate(record.entryDate), record.userId};
    if (!startsGroup && lineCounter_ != 9) groupColumn().clear();

    LineFigures key{record.keyRecords, record.keyStrokes, record.keySeconds, record.keyTotalSeconds, 0};
    if (key.seconds < 0) key.seconds += 86400;  // the work ran past midnight
    if (key.any()) {
      groupKeyTotals_.add(key);
      if (!p_.statsSummary) printLine("KEY", key);
      blankNames();
      columns_.user.clear();
    }
    LineFigures verify{record.verifyRecords, record.verifyStrokes, record.verifySeconds, record.verifyTotalSeconds,
                       record.verifyCorrections};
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
    out_.line(reportLine(order_, columns_, type, figures));
    ++lineCounter_;
  }

  void emptyLine() {
    out_.line("");
    ++lineCounter_;
  }

  void setNames(std::string format, std::string file, std::string date) {
    columns_.format = std::move(format);
    columns_.file = std::move(file);
    columns_.date = std::move(date);
  }

  void blankNames() { setNames("", "", ""); }

  std::string& groupColumn() {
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
    std::string label = order_ == 3 ? "******" : "********";
    if (p_.statsSummary) label = order_ == 3 ? shownDate(groupKey_) : groupKey_;
    if (order_ == 1) setNames(label, "Total", "");
    if (order_ == 2) setNames("Total", label, "");
    if (order_ == 3) setNames("", "Total", label);

    LineFigures key = groupKeyTotals_;
    groupKeyTotals_ = {};
    if (!p_.statsByOperator) columns_.user.clear();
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
  ReportColumns columns_;
};

// Writes the work-file line of every selected record; `selected` counts them.
ErrorCode selectRecords(Context& ctx, int order, const std::string& workName, long& selected) {
  const TaskParameters& p = ctx.params;
  const double from = datePosition(commandDateNumber(p.statsFromDate));
  const double thru = datePosition(commandDateNumber(p.statsThruDate));
  const bool anyOperator = p.statsOperator == "   ";
  selected = 0;
  File work;
  ErrorCode code = ctx.os.files.open(workName, OpenMode::kCreate, work);
  if (code != kOk) return code;
  BufferedReader history(ctx.historyFile);
  BufferedWriter writer(work);
  char bytes[kHistoryRecordLength];
  for (long n = 1; n <= ctx.historyCount && code == kOk; ++n) {
    std::size_t got = 0;
    code = history.read(bytes, sizeof bytes, got);
    if (code != kOk) break;
    HistoryRecord record = historyRecordFrom(std::string_view(bytes, got));
    if (!record.isStatistics() || (!anyOperator && record.userId != p.statsOperator)) continue;
    double date = datePosition(dateNumber(record.entryDate));
    if (date < from || date > thru) continue;
    ++selected;
    code = writer.write("\"" + sortKey(record, order, p.statsByOperator) + "\"," + std::to_string(n) + "\r\n");
  }
  if (code == kOk) code = writer.flush();
  ErrorCode closed = work.close();
  return code != kOk ? code : closed;
}

ErrorCode printReport(Context& ctx, int order, File& sorted) {
  Report report(ctx, order);
  report.start();
  BufferedReader lines(sorted);
  std::string line;
  HistoryRecord record;
  ErrorCode code = kOk;
  while (code == kOk && report.failure() == kOk) {
    bool got = false;
    code = readLine(lines, line, got);
    if (code != kOk || !got) break;
    long n = recordNumberOf(line);
    if (n < 1 || n > ctx.historyCount) continue;
    code = readHistoryRecord(ctx.historyFile, n, record);
    if (code == kOk && record.isStatistics()) report.take(record);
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
  if (order == 2) {
    line = pictureText(columns.file, 9) + pictureText(columns.format, 9) + pictureText(columns.date, 7);
  } else if (order == 3) {
    line = pictureText(columns.date, 7) + pictureText(columns.file, 9) + pictureText(columns.format, 9);
  } else {
    line = pictureText(columns.format, 9) + pictureText(columns.file, 9) + pictureText(columns.date, 7);
  }
  line += pictureText(type, 3) + " " + pictureText(columns.user, 3);
  line += picture("#######", figures.records);
  line += picture(" ########", figures.strokes);
  line += hoursAndMinutes(figures.seconds);
  line += hoursAndMinutes(figures.totalSeconds);
  line += picture(" ######", figures.seconds == 0 ? 0.0f : figures.strokes / figures.seconds * 3600.0f);
  if (type == "VFY") line += picture(" ######", figures.corrections);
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

ErrorCode sortWorkFile(FileSystem& files, const std::string& from, const std::string& to) {
  File input;
  ErrorCode code = files.open(from, OpenMode::kRead, input);
  std::int64_t bytes = 0;
  if (code == kOk) code = input.size(bytes);
  if (code != kOk) return code;
  try {
    std::string text(static_cast<std::size_t>(bytes), '\0');
    std::size_t got = 0;
    BufferedReader reader(input);
    code = reader.read(text.data(), text.size(), got);
    input.close();
    if (code != kOk) return code;
    text.resize(got);

    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string_view rest(text);
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
    }
    // std::string_view compares as unsigned bytes: the byte order of whole lines
    std::sort(lines.begin(), lines.end());

    File output;
    code = files.open(to, OpenMode::kCreate, output);
    if (code != kOk) return code;
    BufferedWriter writer(output);
    for (std::string_view line : lines) {
      if (code == kOk) code = writer.write(line);
      if (code == kOk) code = writer.write("\r\n");
    }
    if (code == kOk) code = writer.flush();
    ErrorCode closed = output.close();
    return code != kOk ? code : closed;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

void listosTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  FileSystem& files = ctx.os.files;
  const int order = ctx.params.statsOrder >= 1 && ctx.params.statsOrder <= 3 ? ctx.params.statsOrder : 1;
  const std::string workName = workFileName("ZJDTA", ctx.operatorId);
  const std::string sortedName = workFileName("ZJSRT", ctx.operatorId);

  setPair(ctx, 6);
  screen.writeLine(kSelecting);
  ctx.taskFailed = false;
  long selected = 0;
  ErrorCode code = selectRecords(ctx, order, workName, selected);
  if (code != kOk) {
    giveUp(ctx, code, ctx.params.fileName);
    return;
  }
  if (selected == 0) {
    setPair(ctx, 5);
    screen.writeLine(kNoneSelected);
    waitForKey(ctx);
    ctx.taskFailed = true;
    return;
  }
  setPair(ctx, 6);
  screen.writeLine(" " + std::to_string(selected) + " " + kSorting);
  code = sortWorkFile(files, workName, sortedName);
  File sorted;
  if (code == kOk) code = files.open(sortedName, OpenMode::kRead, sorted);
  if (code != kOk) {
    giveUp(ctx, code, ctx.params.fileName);
    return;
  }

  setPair(ctx, 6);
  screen.writeLine(kPrinting);
  setPair(ctx, 4);
  code = printReport(ctx, order, sorted);
  sorted.close();
  ctx.historyFile.close();
  if (code == kOk) code = files.remove(workName);
  if (code == kOk) code = files.remove(sortedName);
  if (code != kOk) giveUp(ctx, code, ctx.params.fileName);
}

}  // namespace bramble
