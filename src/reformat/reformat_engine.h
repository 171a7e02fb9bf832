// The hand-off from the process run to the reformat engine: a data file whose records are
// rebuilt by a reformat of its format on their way into the PROCESS output.
#pragma once

#include "output/output_file.h"
#include "reformat/field_value.h"
#include "reformat/loaded_format.h"
#include "reformat/reformat_program.h"

namespace bramble {

class BufferedReader;
class Rebuild;
struct Context;
struct DataFileInfo;

/// Statements one record may run through all its levels, and characters its statements may
/// handle (every value they read, and every value they store). No real reformat comes near
/// either, so a reformat that would run forever (a JUMP 0 on its own line) or that builds ever
/// longer texts in a loop cancels its file instead, within a fraction of a second.
inline constexpr long kStatementBudget = 100000;
inline constexpr long kCharacterBudget = 10000000;

/// Runs the statements of a reformat from reformat line `firstLine` on, on the record in hand.
using ReformatRunner = void (*)(Rebuild& rebuild, int firstLine);

/// What the reformat engine keeps from one data file to the next of a PROCESS task: the loaded
/// format with the level the last record ended in, its reformats compiled, and the work fields.
struct ReformatMemory {
  LoadedFormat format;
  ReformatProgram program;
  WorkFields workFields;
  /// The budget of each record (the fuzzer, which loops a lot, sets less).
  long statementBudget = kStatementBudget;
  long characterBudget = kCharacterBudget;
  /// What runs the statements: the compiled program when empty; the tests put a straight
  /// interpretation of the reformat lines beside it.
  ReformatRunner runner = nullptr;
};

/// Rebuilds every record of the data file `info` describes, read from `records` (positioned at
/// its first record), by reformat `selection` ('1'-'9') of the file's format, and appends the
/// output records through `output`'s writer. Returns true when the file was cancelled; the message,
/// the tone and the wait for Enter are done by then. Either way every record the file gave has
/// reached the output file when it returns.
bool reformatDataFile(Context& ctx, OutputFile& output, ReformatMemory& memory, BufferedReader& records,
                      const DataFileInfo& info, char selection);

}  // namespace bramble
