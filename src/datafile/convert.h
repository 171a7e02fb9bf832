// CONVERT: makes a data file of a text file or a file of fixed-length records from outside.
#pragma once

namespace bramble {

struct Context;

/// Runs the CONVERT task: its input and output-name checks, the backup of the input, the
/// conversion of `fileName` with records of `recordLength` into a data file.
void convertTask(Context& ctx);

}  // namespace bramble
