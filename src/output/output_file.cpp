#include "output/output_file.h"

#include <algorithm>
#include <cstring>

#include "datafile/data_file.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"

namespace bramble {
namespace {

static_assert(kOutputBufferSize <= static_cast<int>(kMostInPlace), "a staged piece goes to the writer in one");

// The writer of the output from `position` on: a new one when the output was prepared
// afresh. A failure it met before is forgotten, so that what it could not write is tried again.
BufferedWriter& outputWriter(OutputFile& output) {
  if (!output.writer || output.writer->position() != output.position) {
    output.writer = std::make_unique<BufferedWriter>(output.file, output.position);
    // The disk takes the output as it grows, so that the sync before a file is marked is short.
    output.writer->writeBackEvery(kWriteBackStep);
  }
  output.writer->retry();
  return *output.writer;
}

}  // namespace

bool setOutputForm(OutputFile& output, int recordLength, bool crLf) {
  if (recordLength < 1 || recordLength > kMaxRecordLength) return false;
  output.recordLength = recordLength;
  output.lineEnd = crLf ? "\r\n" : "";
  output.slotLength = recordLength + static_cast<int>(output.lineEnd.size());
  return true;
}

bool outputBufferFull(const OutputFile& output) { return output.bufferFill + output.slotLength > kOutputBufferSize; }

ErrorCode flushOutput(OutputFile& output) {
  if (output.bufferFill == 0) return kOk;
  char* room = nullptr;
  const auto staged = static_cast<std::size_t>(output.bufferFill);
  if (ErrorCode code = outputWriter(output).room(staged, room)) return code;
  std::memcpy(room, output.buffer.data(), staged);
  output.position += output.bufferFill;
  output.bufferFill = 0;
  return kOk;
}

ErrorCode writeOutOutput(OutputFile& output) {
  if (ErrorCode code = flushOutput(output)) return code;
  return outputWriter(output).flush();
}

ErrorCode appendOutputRecord(Context& ctx, OutputFile& output, std::string_view record) {
  if (outputBufferFull(output)) {
    if (ErrorCode code = flushOutput(output)) return code;
  }
  const auto length = static_cast<std::size_t>(output.recordLength);
  char* slot = output.buffer.data() + output.bufferFill;
  const std::size_t kept = std::min(length, record.size());
  std::memcpy(slot, record.data(), kept);
  std::memset(slot + kept, ' ', length - kept);
  std::memcpy(slot + length, output.lineEnd.data(), output.lineEnd.size());
  output.bufferFill += output.slotLength;
  output.written = true;
  ++output.records;

  setPair(ctx, 4);
  Screen& screen = ctx.os.screen;
  screen.showCursor(false);
  screen.locate(output.countRow, 39);
  screen.write(messageNumber(output.records));
  return kOk;
}

}  // namespace bramble
