// The state of one PROCESS or DELETE task, and the output writer every processed record goes
// through (the copy of the process run and the reformat engine alike).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/file_system.h"

namespace bramble {

struct Context;

/// Size of the staging buffer of the output file.
inline constexpr int kOutputBufferSize = 16384;

/// One PROCESS or DELETE task: the output file with its staging buffer, and the counters.
struct RunState {
  std::string outputName;       ///< PROCESS output file (DOS name); empty for DELETE
  File output;                  ///< open from its first preparation to the end of the task
  bool outputPrepared = false;  ///< the output file was created in this task
  /// A record reached the writer in this task: from then on the output is never prepared
  /// (truncated) again, and the record length and line end stay fixed.
  bool outputWritten = false;
  long recordsWritten = 0;      ///< records appended in this task, all files together
  // The form of the output records, set through `setOutputForm` only.
  int outputRecordLength = 0;   ///< data length of each output record
  int outputSlotLength = 0;     ///< record length plus the line end
  std::string outputLineEnd;    ///< CR LF or empty
  std::vector<char> outputBuffer = std::vector<char>(kOutputBufferSize, ' ');
  int bufferFill = 0;           ///< bytes staged in `outputBuffer`
  std::int64_t outputPosition = 0;  ///< file offset the staged bytes go to
  /// Takes the flushed bytes to `output` in large pieces; made when the first flush comes.
  std::unique_ptr<BufferedWriter> outputWriter;
  int filesHandled = 0;
  std::vector<std::string> handledNames;
  int namesRow = 20;            ///< where the next name of the names window goes
  int namesColumn = 1;
  long processingDate = 0;      ///< the date the task started, YYMMDD
  int summaryRow = 22;          ///< 18 while the selection screen is up, else 22
};

/// Fixes the form of the output records: `recordLength` data bytes, then CR LF when `crLf`.
/// False, changing nothing, for a length outside 1 to 1,024.
bool setOutputForm(RunState& run, int recordLength, bool crLf);

/// Appends one output record: `record` cut, or padded with blanks, to the output record length,
/// then the line end; counts it and shows the count on the summary row. The buffer is flushed
/// first when the slot would not fit into it, so the buffer can never overflow.
ErrorCode appendOutputRecord(Context& ctx, RunState& run, std::string_view record);

/// True when the next slot would not fit behind what is staged: the moment to flush.
bool outputBufferFull(const RunState& run);

/// Hands the staged bytes to the output file at `outputPosition` (nothing when none is staged).
/// They reach the file in large pieces as they come, and all of them by `writeOutOutput`.
/// Staged bytes that could not be handed over stay staged for the next flush.
ErrorCode flushOutput(RunState& run);

/// Flushes, then writes out all the bytes handed to the output file: the end of a file's
/// records. Bytes that could not be written are tried again by the next flush.
ErrorCode writeOutOutput(RunState& run);

}  // namespace bramble
