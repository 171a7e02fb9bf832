/*
 * Lists the data files that match a path, one row each, on the screen and optionally on the
 * printer. The task turns the path into a directory and a name pattern, searches with ".DE"
 * appended, and runs the data-file check on each match. That check fills the context's shared
 * description, which is formatted into a row before the next match overwrites it. A file that
 * fails its check still gets a row, and the listing goes on.
 */
#include "datafile/status.h"

#include <algorithm>
#include <vector>

#include "datafile/data_file.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/printer_lines.h"
#include "frame/text_format.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

constexpr const char* kTitle = "                  'DE' File Status for  ";
constexpr const char* kColumnsScreen = "                  Record         -- # of Records --   User    (KVBP)    Date   ";
constexpr const char* kColumnsPrinter = "                  Record         -- # of Records --   User    (KVBP)    Date  ";
constexpr const char* kColumnsSecond = "Filename    Size  Length  CR/LF  Total Active Vfyed  Key Vfy  Status  Processed";
constexpr const char* kNoFiles = "No 'DE' files found";
constexpr const char* kMore = "   - -  More  - -   ";
constexpr const char* kUnreadable = " ****   ****  ****            ****";
constexpr int kRowsPerPage = 15;

// A colon counts too, so a bare drive such as "A:" gets no backslash and keeps meaning that
// drive's current directory.
bool isSeparator(char c) { return c == '\\' || c == ':'; }

std::string operatorShown(std::string id) {
  for (std::size_t i = 0; i < id.size() && i < 3; ++i) {
    if (id[i] == '\0') id[i] = ' ';
  }
  return id;
}

}  // namespace

// Splits at the last separator before the first wildcard: "C:/DATA/AB*.DE" gives directory
// "C:\DATA\" and pattern "AB*". Without a wildcard the whole text is a directory and the pattern
// is "*". The directory stays empty when no separator precedes the wildcard.
StatusScope statusScope(std::string_view pathName) {
  std::string a(pathName);
  std::replace(a.begin(), a.end(), '/', '\\');  // both separate; the listing shows the DOS form
  // The extension goes because the caller appends ".DE" itself.
  std::size_t dot = a.find('.');
  if (dot != std::string::npos) a.erase(dot);
  std::size_t wild = a.find_first_of("*?");
  if (wild == std::string::npos) {
    if (!a.empty() && !isSeparator(a.back())) a += '\\';
    return StatusScope{a, "*"};
  }
  std::size_t w = wild;
  while (w > 0 && !isSeparator(a[w - 1])) --w;
  return StatusScope{a.substr(0, w), a.substr(w)};
}

std::string statusRow(std::string_view shownName, const DataFileInfo& info, bool checked) {
  // Zero stands for unreadable and selects the asterisk columns; the size is still shown, since it
  // is set once the file could be opened.
  int recLength = checked ? info.recLength : 0;
  std::string row = pictureText(shownName, 9);
  row += picture("#######   ", static_cast<double>(info.fileSize));
  row += recLength == 0 ? std::string("****     ") : picture("####     ", recLength);
  row += pictureText(checked ? (info.hasCrLf ? "Y" : "N") : "*", 5);
  if (recLength == 0) return row + kUnreadable;
  row += picture("#####  ", info.totalRecords());
  row += picture("##### ", info.activeCount);
  row += picture("#####  ", info.verifiedCount);
  row += pictureText(operatorShown(info.keyOperator), 4);
  row += pictureText(operatorShown(info.verifyOperator), 6);
  row += pictureText(info.fileStatus, 8);
  if (info.processedDate > 0) row += picture("######", info.processedDate);
  return row;
}

void statusTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  const bool print = ctx.params.printOption;
  LinePrinter printer(ctx.os.printer);

  StatusScope scope = statusScope(ctx.params.pathName);
  if (scope.directory.empty()) {
    scope.directory = ctx.os.files.currentDirectory();
    if (scope.directory.back() != '\\') scope.directory += '\\';
  }
  const std::string pattern = scope.directory + scope.pattern + ".DE";

  setPair(ctx, 6);
  screen.writeLine(kTitle + pattern);
  screen.lineEnd();
  screen.writeLine(kColumnsScreen);
  screen.writeLine(kColumnsSecond);
  if (print) {
    printer.line(kTitle + pattern);
    printer.line("");
    printer.line(kColumnsPrinter);
    printer.line(kColumnsSecond);
  }

  screen.setWindow(8, 24);
  setPair(ctx, 4);
  screen.locate(8, 1);
  std::vector<DirEntry> matches;
  ErrorCode searched = ctx.os.files.find(pattern, matches);
  if (searched == kOk && matches.empty()) screen.writeLine(kNoFiles);

  int lines = 0;
  for (const DirEntry& match : matches) {
    if (printer.failure() != kOk) break;
    std::string shown = match.name.substr(0, match.name.find('.'));
    // Also the name a printer failure after the loop is reported with.
    ctx.params.fileName = shown;
    bool checked = checkDataFile(ctx, match.dosPath);
    ctx.taskFailed = false;  // a file that fails its check is listed, not reported
    std::string row = statusRow(cp437ForDisplay(shown), ctx.dataFile, checked);
    screen.writeLine(row);
    if (print) {
      printer.line(row);
    } else if (++lines > kRowsPerPage) {
      setPair(ctx, 6);
      screen.write(kMore);
      ctx.os.keyboard.wait();
      lines = 0;
      setPair(ctx, 4);
      screen.locate(screen.row(), 1);
      screen.write(std::string(40, ' '));
      screen.locate(screen.row(), 1);
    }
  }

  // The row is read before the window is reset, so that later output continues below the listing.
  int row = screen.row();
  screen.resetWindow();
  screen.locate(row, 1);
  if (searched != kOk) {
    giveUp(ctx, searched, pattern);
    return;
  }
  if (print) {
    printer.control("\f");
    ErrorCode code = printer.flush();
    ErrorCode finished = ctx.os.printer.finish();
    // The first failure is the one reported, but the printer is finished either way.
    if (code == kOk) code = finished;
    if (code != kOk) giveUp(ctx, code, ctx.params.fileName);
  }
}

}  // namespace bramble
