#include "datafile/purge.h"

#include <algorithm>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

// Writes the purged form of `source` to `target`: the kept records, the closing record and,
// for a file with a status block, NUL records over the freed positions and the old closing
// record, the rest of the file as it was and the block with the new counts, so that the file
// keeps its length. A file without status block ends after its closing record: NUL records
// there would hide the closing record from the check that looks for it near the end.
ErrorCode purgeInto(const DataFileInfo& info, File& source, File& target) {
  const auto P = static_cast<std::size_t>(info.physLength);
  const int records = info.totalRecords();
  BufferedReader in(source);
  BufferedWriter out(target);
  out.writeBackEvery(kWriteBackStep);
  int w = 1;
  int verifyPosition = info.verifyPosition;
  for (int r = 1; r <= records; ++r) {
    const char* record = nullptr;
    if (ErrorCode code = viewWholeRecord(in, P, record)) return code;
    if (record[0] != kDeletedMark) {
      if (ErrorCode code = out.write(record, P)) return code;
      ++w;
    } else if (verifyPosition >= w) {
      --verifyPosition;  // it keeps pointing at the same verified record
    }
  }
  std::string closing = closingRecord(info.hasFormatCode, info.recLength, info.verifiedCount, verifyPosition,
                                      info.physLength);
  if (!info.hasStatusBlock) {
    if (ErrorCode code = out.write(closing)) return code;
    return out.flush();
  }

  // Nothing goes past the old end of the file, also when its closing record did not fit.
  std::int64_t room = info.fileSize - out.position();
  auto limited = [&](std::int64_t count) { return std::max<std::int64_t>(0, std::min(count, room)); };
  std::int64_t count = limited(static_cast<std::int64_t>(P));
  if (ErrorCode code = out.write(closing.data(), static_cast<std::size_t>(count))) return code;
  room -= count;
  const std::int64_t oldClosingEnd = static_cast<std::int64_t>(info.nextRecord) * info.physLength;
  count = limited(oldClosingEnd - out.position());
  if (ErrorCode code = writeNuls(out, count)) return code;
  room -= count;
  const char* oldClosing = nullptr;
  std::size_t got = 0;
  if (ErrorCode code = in.view(P, oldClosing, got)) return code;
  if (ErrorCode code = copyRest(in, out, room)) return code;
  if (ErrorCode code = out.flush()) return code;

  StatusBlock block = info.statusBlock;
  writeInt16(block.data() + status_field::kNextRecord, w);
  writeInt16(block.data() + status_field::kActiveCount, w - 1);
  writeInt16(block.data() + status_field::kVerifyPosition, verifyPosition);
  return target.writeAt((info.statusBlockIndex - 1) * kStatusBlockSize, block.data(), block.size());
}

}  // namespace

void purgeTask(Context& ctx) {
  const std::string& name = ctx.params.fileName;
  const DataFileInfo& info = ctx.dataFile;
  if (!recordCountFits(ctx, info.totalRecords())) return;
  setPair(ctx, 6);
  ctx.os.screen.writeLine(cp437ForDisplay(name + " Deleted records are being purged."));
  setPair(ctx, 4);

  // The purged file is written beside the original and takes its place only when complete, so
  // that a failure or an interruption leaves the original as it was.
  File& source = ctx.taskFile;
  ErrorCode code = rewriteFile(ctx, {name, "", ""}, source, [&](File& target) { return purgeInto(info, source, target); });
  if (code != kOk) giveUpUnchanged(ctx, code, name, name);
}

}  // namespace bramble
