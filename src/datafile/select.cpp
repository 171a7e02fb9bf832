#include "datafile/select.h"

#include <algorithm>
#include <cstring>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

// A number as an item of a screen line: a leading blank (or minus sign) and a trailing blank.
std::string itemNumber(long value) { return messageNumber(value) + " "; }

// Positions count from 1, so next - 1 is the number of records copied so far.
struct Copied {
  int next = 1;            // the target's next record position
  int verified = 0;        // verified records copied
  int verifyPosition = 0;  // the target position of the last of them
};

ErrorCode copyRange(const DataFileInfo& info, int first, int last, File& source, File& target, Copied& copied) {
  const std::size_t P = static_cast<std::size_t>(info.physLength);
  BufferedReader in(source, static_cast<std::int64_t>(first - 1) * info.physLength);
  BufferedWriter out(target);
  for (int r = first; r <= last; ++r) {
    const char* record = nullptr;
    if (ErrorCode code = viewWholeRecord(in, P, record)) return code;
    if (record[0] == kDeletedMark) continue;
    if (ErrorCode code = out.write(record, P)) return code;
    if (r <= info.verifyPosition) {
      copied.verifyPosition = copied.next;
      ++copied.verified;
    }
    ++copied.next;
  }
  if (ErrorCode code = out.write(closingRecord(info.hasFormatCode, info.recLength, copied.verified,
                                               copied.verifyPosition, info.physLength))) {
    return code;
  }
  if (!info.hasStatusBlock) return out.flush();

  // The copy starts afresh: not processed, no status letters, no totals.
  using namespace status_field;
  StatusBlock block = info.statusBlock;
  writeInt16(block.data() + kNextRecord, copied.next);
  writeInt16(block.data() + kActiveCount, copied.next - 1);
  writeInt16(block.data() + kVerifiedCount, copied.verified);
  writeInt16(block.data() + kVerifyPosition, copied.verifyPosition);
  writeSingle(block.data() + kProcessedDate, 0);
  std::memcpy(block.data() + kFileStatus, "    ", 4);
  std::fill(block.begin() + kBatchTotals, block.begin() + kBatchTotals + kBatchTotalCount * 8, 0);
  return finishWithStatusBlock(out, target, block);
}

}  // namespace

void selectTask(Context& ctx) {
  const TaskParameters& p = ctx.params;
  const DataFileInfo& info = ctx.dataFile;
  FileSystem& files = ctx.os.files;
  auto fail = [&](ErrorCode code, const MessageFacts& facts = {}) {
    const ColourPair& pair = ctx.colours[4];
    ctx.os.screen.setColour(pair.fg + 16, pair.bg);  // pair 5, blinking
    ctx.os.screen.writeLine("Copy not completed!");
    giveUp(ctx, code, p.fileName, facts);
  };

  const int first = p.firstRecord;
  if (first >= info.nextRecord) {
    MessageFacts facts;
    facts.recordCount = info.totalRecords();
    fail(kFirstRecordBeyondEnd, facts);
    return;
  }
  const int last = std::min(p.lastRecord, info.totalRecords());
  if (p.fileName == p.secondName) {
    fail(kSameNames);
    return;
  }
  // A range that cannot be copied is refused before the target is made: a file that is not a
  // whole copy would only refuse the next try.
  if (first < 1) {
    fail(kBadRecordNumber);
    return;
  }
  if (static_cast<long>(last) - first + 1 > kMaxRecords) {
    fail(kTooManyRecords);
    return;
  }

  File& source = ctx.taskFile;
  File target;
  // A new file only, never through a symlink: a name taken since the check is taken.
  ErrorCode code = files.open(p.secondName, OpenMode::kCreateNew, target, Lock::kExclusive);
  if (code == kFileAlreadyExists) {
    giveUp(ctx, kOutputExists, p.secondName);
    return;
  }
  if (code != kOk) {
    fail(code);
    return;
  }
  setPair(ctx, 6);
  ctx.os.screen.writeLine(cp437ForDisplay(p.fileName + " Records" + itemNumber(first) + "to" + itemNumber(last) +
                                          "are being copied to " + p.secondName));
  setPair(ctx, 4);

  // A copy that is not whole goes, also when a signal ends the run: the source is untouched,
  // and the target's name is free for the next try.
  files.guardOnSignal(target, 0, '\0', true,
                      "bramble: SELECT was stopped; " + hostFromCp437(p.secondName) + ", not finished, is removed\n");
  Copied copied;
  code = copyRange(info, first, last, source, target, copied);
  if (code == kOk) code = target.sync();  // the copy durable before it counts as made
  files.dropSignalGuard();
  ErrorCode closed = target.close();
  if (code == kOk) code = closed;
  if (code == kOk) code = files.syncDirectory(p.secondName);  // the new name, durable
  if (code != kOk) {
    if (files.remove(p.secondName) != kOk) {
      // the message tells of the failure; what is left of the copy is there to be seen
    }
    fail(code);
  }
}

}  // namespace bramble
