// EXPORT: the records of data files, cut into the fields of their format, or the history, as
// CSV or JSON Lines on standard output.
#pragma once

#include <string_view>

namespace bramble {

struct Context;

/// True when the file parameter of EXPORT names the history file DEHIST.SYS (in a directory of
/// its own, or in the one DEHSTDIR names).
bool namesHistory(std::string_view fileName);

/// Runs EXPORT of `fileName`: a data file or a pattern of them (in name order, as one stream),
/// or the history. The data goes to `standardOutput`, the messages to the screen.
void exportTask(Context& ctx);

}  // namespace bramble
