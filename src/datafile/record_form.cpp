#include "datafile/record_form.h"

#include <algorithm>
#include <cstring>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "frame/text_format.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

// Shows `line` and rewrites `fileName` through `rebuild`, which reads the original and writes
// the new file; the original becomes the backup once the new file is complete. Any failure is
// reported with the task's file name, which then still holds the original.
template <typename Rebuild>
void rebuildKeepingBackup(Context& ctx, const std::string& line, Rebuild rebuild) {
  const std::string& name = ctx.params.fileName;
  File& source = ctx.taskFile;
  setPair(ctx, 6);
  ctx.os.screen.writeLine(cp437ForDisplay(line));
  setPair(ctx, 4);
  ErrorCode code = rewriteFile(ctx, {name, "", ctx.baseName + ".BAK"}, source,
                               [&](File& target) { return rebuild(source, target); });
  if (code != kOk) giveUpUnchanged(ctx, code, name, name);
}

// Both branches flush the writer. The status block case also needs `target` itself, because the
// block may have to be written over the end of the data.
ErrorCode finish(BufferedWriter& out, File& target, const DataFileInfo& info, const StatusBlock& block) {
  return info.hasStatusBlock ? finishWithStatusBlock(out, target, block) : out.flush();
}

// A closing record written afresh for records of `recLength` bytes of data, with or without
// the format code, then `lineEnd`. CHGLEN writes its text in the data part only, cut to the
// new length, with NUL for the format code (`textInData`); INSERT and REMOVE, whose records keep
// their length, write it over the data and format code as the record it replaces had it, so
// that its length always fits.
std::string freshClosingRecord(const DataFileInfo& info, int recLength, bool withFormatCode, bool textInData,
                               int verifyPosition, std::string_view lineEnd) {
  const int slot = recLength + (withFormatCode ? 2 : 0);
  std::string record = closingRecord(withFormatCode, recLength, info.verifiedCount, verifyPosition,
                                     textInData ? recLength : slot);
  record.resize(static_cast<std::size_t>(slot), '\0');
  record += lineEnd;
  return record;
}

ErrorCode changeLength(const DataFileInfo& info, int newLength, File& source, File& target) {
  const auto L = static_cast<std::size_t>(info.recLength);
  const auto N = static_cast<std::size_t>(newLength);
  const std::string_view lineEnd = info.hasCrLf ? "\r\n" : "";
  const std::size_t slot = N + 2 + lineEnd.size();
  BufferedReader in(source);
  BufferedWriter out(target);
  out.writeBackEvery(kWriteBackStep);
  std::vector<char> padded;
  int r = 1;
  for (;; ++r) {
    const char* old = nullptr;
    if (ErrorCode code = viewPaddedRecord(in, static_cast<std::size_t>(info.physLength), padded, old)) return code;
    if (old[0] == '\0' || old[0] == kClosingMark) break;
    // Past the records the file describes there must be the closing record (or the end).
    if (r >= info.nextRecord) return kNotDataFile;
    char* record = nullptr;
    if (ErrorCode code = out.room(slot, record)) return code;
    const std::size_t kept = std::min(L, N);
    std::memcpy(record, old, kept);
    std::memset(record + kept, ' ', N - kept);
    std::memcpy(record + N, info.hasFormatCode ? old + L : "  ", 2);
    std::memcpy(record + N + 2, lineEnd.data(), lineEnd.size());
  }
  if (ErrorCode code = out.write(freshClosingRecord(info, newLength, true, true, info.verifyPosition, lineEnd))) return code;

  using namespace status_field;
  StatusBlock block = info.statusBlock;
  writeInt16(block.data() + kRecLength, newLength);
  writeInt16(block.data() + kNextRecord, r);
  if (r - 1 < info.activeCount) writeInt16(block.data() + kActiveCount, r - 1);
  std::string formatName = info.hasFormatCode ? info.formatName : "Unknown ";
  std::memcpy(block.data() + kFormatName, formatName.data(), 8);
  return finish(out, target, info, block);
}

// INSERT (`adding`) or REMOVE: every record that is not deleted with CR LF appended or its
// last two bytes dropped, then a closing record written afresh, so that the new file holds
// what the check read from the old one.
ErrorCode changeLineEnds(const DataFileInfo& info, bool adding, File& source, File& target) {
  const auto P = static_cast<std::size_t>(info.physLength);
  const std::size_t kept = adding ? P : P - 2;
  BufferedReader in(source);
  BufferedWriter out(target);
  out.writeBackEvery(kWriteBackStep);
  std::vector<char> padded;
  int w = 0;
  int verifyPosition = 0;
  for (int r = 1; r <= info.nextRecord; ++r) {
    const bool closing = r == info.nextRecord;
    const char* old = nullptr;
    ErrorCode code = closing ? viewPaddedRecord(in, P, padded, old) : viewWholeRecord(in, P, old);
    if (code != kOk) return code;
    if (closing && old[0] != kClosingMark) return kNotDataFile;
    if (old[0] == kDeletedMark) continue;
    ++w;
    if (r <= info.verifyPosition) verifyPosition = w;
    if (closing) {
      const std::string fresh = freshClosingRecord(info, info.recLength, info.hasFormatCode, false, verifyPosition,
                                                   adding ? "\r\n" : "");
      if (ErrorCode failed = out.write(fresh)) return failed;
      break;
    }
    char* record = nullptr;
    if (ErrorCode failed = out.room(adding ? P + 2 : kept, record)) return failed;
    std::memcpy(record, old, kept);
    if (adding) std::memcpy(record + P, "\r\n", 2);
  }

  using namespace status_field;
  StatusBlock block = info.statusBlock;
  writeInt16(block.data() + kHasCrLf, adding ? -1 : 0);
  writeInt16(block.data() + kNextRecord, w);
  writeInt16(block.data() + kActiveCount, w - 1);
  writeInt16(block.data() + kVerifyPosition, verifyPosition);
  return finish(out, target, info, block);
}

}  // namespace

bool checkRecordForm(Context& ctx) {
  const DataFileInfo& info = ctx.dataFile;
  const bool newLength = ctx.params.commandWord == "CHGLEN";
  File& file = ctx.taskFile;
  char first = '\0';
  std::size_t got = 0;
  ErrorCode code = file.readAt(static_cast<std::int64_t>(info.nextRecord - 1) * info.physLength, &first, 1, got);
  if (code == kOk && first != kClosingMark && newLength && first != '\0') {
    // The copy may also end at an empty record before the one the counts point at.
    BufferedReader in(file);
    std::vector<char> padded;
    bool ended = false;
    for (int r = 1; r < info.nextRecord && code == kOk && !ended; ++r) {
      const char* record = nullptr;
      code = viewPaddedRecord(in, static_cast<std::size_t>(info.physLength), padded, record);
      ended = code == kOk && (record[0] == '\0' || record[0] == kClosingMark);
    }
    if (ended) first = kClosingMark;
  }
  if (code == kOk && first != kClosingMark && !(newLength && first == '\0')) code = kNotDataFile;
  if (code == kOk) return true;
  giveUp(ctx, code, ctx.params.fileName);
  return false;
}

void changeLengthTask(Context& ctx) {
  const int newLength = ctx.params.recordLength;
  // No blank after "of": messageNumber puts one in front of the number.
  const std::string line = ctx.params.fileName + " being created with record length of" + messageNumber(newLength);
  rebuildKeepingBackup(ctx, line, [&](File& source, File& target) {
    return changeLength(ctx.dataFile, newLength, source, target);
  });
}

void insertCrLfTask(Context& ctx) {
  rebuildKeepingBackup(ctx, ctx.params.fileName + " being created with Carriage Return/Line Feeds",
                       [&](File& source, File& target) { return changeLineEnds(ctx.dataFile, true, source, target); });
}

void removeCrLfTask(Context& ctx) {
  rebuildKeepingBackup(ctx, ctx.params.fileName + " being created without Carriage Return/Line Feeds",
                       [&](File& source, File& target) { return changeLineEnds(ctx.dataFile, false, source, target); });
}

}  // namespace bramble
