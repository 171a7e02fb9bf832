// The output file of a PROCESS task and the writer every output record goes through: the plain
// copy of the process run and the reformat engine alike.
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

/// The output file with its staging buffer, the form of its records and their count.
struct OutputFile {
  std::string name;       ///< the DOS name; empty for DELETE
  File file;              ///< open from its first preparation to the end of the task
  bool prepared = false;  ///< the file was created in this task
  /// A record reached the writer in this task: from then on the file is never prepared
  /// (truncated) again, and the record length and line end stay fixed.
  bool written = false;
  long records = 0;       ///< records appended in this task, all files together
  // The form of the records, set through `setOutputForm` only.
  int recordLength = 0;   ///< data length of each record
  int slotLength = 0;     ///< record length plus the line end
  std::string lineEnd;    ///< CR LF or empty
  std::vector<char> buffer = std::vector<char>(kOutputBufferSize, ' ');
  int bufferFill = 0;          ///< bytes staged in `buffer`
  std::int64_t position = 0;   ///< file offset the staged bytes go to
  /// Takes the flushed bytes to `file` in large pieces; made when the first flush comes.
  std::unique_ptr<BufferedWriter> writer;
  int countRow = 22;  ///< the screen row whose column 39 shows the record count
};

/// Fixes the form of the output records: `recordLength` data bytes, then CR LF when `crLf`.
/// False, changing nothing, for a length outside 1 to 1,024.
bool setOutputForm(OutputFile& output, int recordLength, bool crLf);

/// Appends one output record: `record` cut, or padded with blanks, to the output record length,
/// then the line end; counts it and shows the count on the count row. The buffer is flushed
/// first when the slot would not fit into it, so the buffer can never overflow.
ErrorCode appendOutputRecord(Context& ctx, OutputFile& output, std::string_view record);

/// True when the next slot would not fit behind what is staged: the moment to flush.
bool outputBufferFull(const OutputFile& output);

/// Hands the staged bytes to the output file at `position` (nothing when none is staged).
/// They reach the file in large pieces as they come, and all of them by `writeOutOutput`.
/// Staged bytes that could not be handed over stay staged for the next flush.
ErrorCode flushOutput(OutputFile& output);

/// Flushes, then writes out all the bytes handed to the output file: the end of a file's
/// records. Bytes that could not be written are tried again by the next flush.
ErrorCode writeOutOutput(OutputFile& output);

}  // namespace bramble
