#include "opstats/history.h"

#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "frame/text_format.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

// Characters `from` (1-based) for `count` of `text`, shorter where the text ends first.
std::string_view part(std::string_view text, std::size_t from, std::size_t count) {
  return from - 1 < text.size() ? text.substr(from - 1, count) : std::string_view();
}

// The number rule with blanks anywhere: fields are almost always plain digits.
double fieldNumber(std::string_view field) {
  double value = 0;
  return readPlainField(field, value) ? value : readNumber(field, true);
}

}  // namespace

std::string historyDirectory(std::string_view pathName, std::string_view historyDirectorySetting) {
  std::string path = underDirectorySetting(pathName, historyDirectorySetting);
  if (!path.empty() && path.back() != ':' && path.back() != '\\' && path.back() != '/') path += '\\';
  return path;
}

long historyRecordCount(std::int64_t bytes) {
  return static_cast<long>(std::nearbyint(static_cast<double>(bytes) / kHistoryRecordLength));
}

bool locateHistoryFile(Context& ctx) {
  ctx.taskFailed = false;
  FileSystem& files = ctx.os.files;
  ctx.params.pathName = historyDirectory(ctx.params.pathName, ctx.os.env.get("DEHSTDIR").value_or(""));
  const std::string name = ctx.params.pathName + "DEHIST.SYS";
  // A missing file is an empty history, which the opening need not create only to delete it.
  // Anything but a regular file is refused without waiting on it, and never deleted. The purge
  // holds the history for itself; the others share it with each other.
  const FileUse use = ctx.params.commandWord == "PURGOS" ? FileUse::kChange : FileUse::kRead;
  ErrorCode code = openTaskFile(ctx, name, use, ctx.historyFile);
  std::int64_t bytes = 0;
  if (code == kOk) code = ctx.historyFile.size(bytes);
  if (code == kFileNotFound) {
    giveUp(ctx, kHistoryEmpty, ctx.params.fileName);
    return false;
  }
  if (code != kOk) {
    ctx.historyFile.release();
    // What keeps the task from the file is said of the file.
    const bool aboutTheFile = code == kFileInUse || code == kWriteProtected || code == kHardLinked ||
                              code == kCompletedFromStoppedRun;
    giveUp(ctx, code, aboutTheFile ? name : ctx.params.fileName);
    return false;
  }
  ctx.historyCount = historyRecordCount(bytes);
  if (ctx.historyCount > 0) return true;
  ctx.historyFile.release();
  // Only a file with no bytes at all goes: a partial record is still the operators' data.
  // the directory made durable where it can be; the file is gone either way
  if (bytes == 0 && files.remove(name) == kOk) static_cast<void>(files.syncDirectory(name));
  giveUp(ctx, kHistoryEmpty, ctx.params.fileName);
  return false;
}

double HistoryRecord::otherNumber(std::string_view field) { return readNumber(field, true); }

HistoryRecord historyRecordFrom(std::string_view stored) {
  HistoryRecord record;
  record.bytes.fill(' ');
  std::copy_n(stored.begin(), std::min<std::size_t>(stored.size(), kHistoryRecordLength), record.bytes.begin());
  return record;
}

ErrorCode readHistoryRecord(File& history, long n, HistoryRecord& record) {
  char buffer[kHistoryRecordLength];
  std::size_t got = 0;
  ErrorCode code = history.readAt(static_cast<std::int64_t>(n - 1) * kHistoryRecordLength, buffer, sizeof buffer, got);
  if (code == kOk) record = historyRecordFrom(std::string_view(buffer, got));
  return code;
}

double dateNumber(std::string_view yymmdd) { return fieldNumber(yymmdd); }

DateValue storedDate(std::string_view yymmdd) { return DateValue{dateNumber(yymmdd), dateFromText(yymmdd).complete}; }

DateValue commandDate(std::string_view mmddyy) {
  return storedDate(std::string(part(mmddyy, 5, 2)) + std::string(part(mmddyy, 1, 4)));
}

std::string centuryOf(std::string_view yymmdd) {
  double date = dateNumber(yymmdd);
  if (date <= 0) return "00";
  return date < 800000 ? "20" : "19";
}

std::string shownDate(std::string_view yymmdd) {
  std::string shown(part(yymmdd, 3, 2));
  shown += part(yymmdd, 5, 2);
  shown += part(yymmdd, 1, 2);
  return shown;
}

std::string slashedDate(std::string_view mmddyy) {
  return std::string(part(mmddyy, 1, 2)) + "/" + std::string(part(mmddyy, 3, 2)) + "/" +
         std::string(part(mmddyy, 5, 2));
}

}  // namespace bramble
