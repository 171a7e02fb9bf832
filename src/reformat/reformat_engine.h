// The hand-off from the process run to the reformat engine: a data file whose records are
// rebuilt by a reformat of its format on their way into the PROCESS output.
#pragma once

#include "process/run_state.h"
#include "reformat/field_value.h"
#include "reformat/loaded_format.h"

namespace bramble {

class BufferedReader;
struct Context;
struct DataFileInfo;

/// Statements one record may run through all its levels; no real reformat comes near it, so
/// a reformat that would run forever (a JUMP 0 on its own line) cancels its file instead.
inline constexpr long kStatementBudget = 100000;

/// What the reformat engine keeps from one data file to the next of a PROCESS task: the loaded
/// format with the level the last record ended in, and the work fields.
struct ReformatMemory {
  LoadedFormat format;
  WorkFields workFields;
  /// Statements one record may run (the fuzzer, which loops a lot, sets fewer).
  long statementBudget = kStatementBudget;
};

/// Rebuilds every record of the data file `info` describes, read from `records` (positioned at
/// its first record), by reformat `selection` ('1'-'9') of the file's format, and appends the
/// output records through `run`'s writer. Returns true when the file was cancelled; the message,
/// the tone and the wait for Enter are done by then. Either way every record the file gave has
/// reached the output file when it returns.
bool reformatDataFile(Context& ctx, RunState& run, ReformatMemory& memory, BufferedReader& records,
                      const DataFileInfo& info, char selection);

}  // namespace bramble
