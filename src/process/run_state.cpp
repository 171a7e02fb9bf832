#include "process/run_state.h"

#include <algorithm>
#include <cstring>

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"

namespace bramble {
namespace {

static_assert(kOutputBufferSize <= static_cast<int>(kMostInPlace), "a staged piece goes to the writer in one");

// The writer of the output from `outputPosition` on: a new one when the output was prepared
// afresh. A failure it met before is forgotten, so that what it could not write is tried again.
BufferedWriter& outputWriter(RunState& run) {
  if (!run.outputWriter || run.outputWriter->position() != run.outputPosition) {
    run.outputWriter = std::make_unique<BufferedWriter>(run.output, run.outputPosition);
    // The disk takes the output as it grows, so that the sync before a file is marked is short.
    run.outputWriter->writeBackEvery(kWriteBackStep);
  }
  run.outputWriter->retry();
  return *run.outputWriter;
}

}  // namespace

bool setOutputForm(RunState& run, int recordLength, bool crLf) {
  if (recordLength < 1 || recordLength > kMaxRecordLength) return false;
  run.outputRecordLength = recordLength;
  run.outputLineEnd = crLf ? "\r\n" : "";
  run.outputSlotLength = recordLength + static_cast<int>(run.outputLineEnd.size());
  return true;
}

bool outputBufferFull(const RunState& run) { return run.bufferFill + run.outputSlotLength > kOutputBufferSize; }

ErrorCode flushOutput(RunState& run) {
  if (run.bufferFill == 0) return kOk;
  char* room = nullptr;
  const auto staged = static_cast<std::size_t>(run.bufferFill);
  if (ErrorCode code = outputWriter(run).room(staged, room)) return code;
  std::memcpy(room, run.outputBuffer.data(), staged);
  run.outputPosition += run.bufferFill;
  run.bufferFill = 0;
  return kOk;
}

ErrorCode writeOutOutput(RunState& run) {
  if (ErrorCode code = flushOutput(run)) return code;
  return outputWriter(run).flush();
}

ErrorCode appendOutputRecord(Context& ctx, RunState& run, std::string_view record) {
  if (outputBufferFull(run)) {
    if (ErrorCode code = flushOutput(run)) return code;
  }
  const auto length = static_cast<std::size_t>(run.outputRecordLength);
  char* slot = run.outputBuffer.data() + run.bufferFill;
  const std::size_t kept = std::min(length, record.size());
  std::memcpy(slot, record.data(), kept);
  std::memset(slot + kept, ' ', length - kept);
  std::memcpy(slot + length, run.outputLineEnd.data(), run.outputLineEnd.size());
  run.bufferFill += run.outputSlotLength;
  run.outputWritten = true;
  ++run.recordsWritten;

  setPair(ctx, 4);
  Screen& screen = ctx.os.screen;
  screen.showCursor(false);
  screen.locate(run.summaryRow, 39);
  screen.write(messageNumber(run.recordsWritten));
  return kOk;
}

}  // namespace bramble
