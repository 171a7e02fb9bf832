#include "opstats/listos_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/context.h"
#include "frame/printer_lines.h"
#include "frame/text_format.h"
#include "opstats/history.h"

namespace bramble {
namespace listos {
namespace {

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
    // Blanks over the field, then the value over them.
    std::memset(end_, ' ', width);
    copyText(end_, value.substr(0, width));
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

// The group field of `record` under `order`.
std::string_view groupField(const ReportRecord& record, int order) {
  if (order == 2) return view(record.dataFile);
  if (order == 3) return view(record.entryDate);
  return view(record.formatUsed);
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

}  // namespace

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

}  // namespace listos

void LineFigures::add(const LineFigures& other) {
  records += other.records;
  strokes += other.strokes;
  seconds += other.seconds;
  totalSeconds += other.totalSeconds;
  corrections += other.corrections;
}

std::string reportLine(int order, const ReportColumns& columns, std::string_view type, const LineFigures& figures) {
  char line[listos::kWidestLine];
  return {line, listos::writeReportLine(line, order, columns, type == "VFY", figures)};
}

}  // namespace bramble
