/*
 * Gives the data-file tasks their common steps on top of BufferedReader and BufferedWriter:
 * viewing the next record, filling with NULs, copying the remainder, placing the status block and
 * refusing too many records. The file helpers hand any error code straight back to the caller,
 * which does the reporting.
 */
#include "datafile/record_io.h"

#include <algorithm>

#include "frame/context.h"
#include "frame/messages.h"

namespace bramble {

ErrorCode viewWholeRecord(BufferedReader& in, std::size_t length, const char*& record) {
  std::size_t got = 0;
  if (ErrorCode code = in.view(length, record, got)) return code;
  return got == length ? kOk : kInputPastEnd;
}

// `record` points into the reader's buffer for a full record but into `padded` for a short one, so
// `padded` must live, unchanged, as long as `record` is used.
ErrorCode viewPaddedRecord(BufferedReader& in, std::size_t length, std::vector<char>& padded, const char*& record) {
  std::size_t got = 0;
  if (ErrorCode code = in.view(length, record, got)) return code;
  if (got == length) return kOk;
  padded.assign(length, '\0');
  std::copy(record, record + got, padded.begin());
  record = padded.data();
  return kOk;
}

ErrorCode writeNuls(BufferedWriter& out, std::int64_t count) {
  static const char kZeros[4096] = {};
  while (count > 0) {
    // A count of 10000 goes out as 4096, 4096 and 1808 bytes; a zero or negative count writes
    // nothing.
    auto piece = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof kZeros));
    if (ErrorCode code = out.write(kZeros, piece)) return code;
    count -= static_cast<std::int64_t>(piece);
  }
  return kOk;
}

ErrorCode copyRest(BufferedReader& in, BufferedWriter& out, std::int64_t most) {
  for (;;) {
    const char* bytes = nullptr;
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(most, 0, kMostInPlace));
    if (want == 0) return kOk;
    if (ErrorCode code = in.view(want, bytes, got)) return code;
    if (ErrorCode code = out.write(bytes, got)) return code;
    // Getting less than asked for means the input has ended, which is no error here because `most`
    // is only an upper limit.
    if (got < want) return kOk;
    most -= static_cast<std::int64_t>(got);
  }
}

ErrorCode finishWithStatusBlock(BufferedWriter& out, File& file, const StatusBlock& block) {
  std::int64_t dataEnd = out.position();
  // Block indexes count from 1, so index 3 starts at 2 * kStatusBlockSize.
  std::int64_t blockStart = (newStatusBlockIndex(dataEnd) - 1) * kStatusBlockSize;
  if (blockStart >= dataEnd) {
    if (ErrorCode code = writeNuls(out, blockStart - dataEnd)) return code;
    if (ErrorCode code = out.write(block.data(), block.size())) return code;
    return out.flush();
  }
  // One byte past a block boundary: the status block covers the last byte written.
  if (ErrorCode code = out.flush()) return code;
  // Must come after the flush, or the buffered data would later be written over the block.
  return file.writeAt(blockStart, block.data(), block.size());
}

bool recordCountFits(Context& ctx, std::int64_t records) {
  if (records <= kMaxRecords) return true;
  if (ctx.params.commandWord == "MENUSPC") {
    ctx.errorReported = true;
    ctx.taskFailed = true;
  } else {
    giveUp(ctx, kTooManyRecords, ctx.params.fileName);
  }
  return false;
}

}  // namespace bramble
