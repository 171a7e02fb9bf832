// STATUS: one line per data file of a directory or pattern, on the screen and the printer.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

struct Context;
struct DataFileInfo;

/// The directory and name pattern STATUS lists for its path operand (the directory left
/// empty when the operand names none).
struct StatusScope {
  std::string directory;
  std::string pattern;
};
StatusScope statusScope(std::string_view pathName);

/// The listing row of one file; `checked` is false when its check failed.
std::string statusRow(std::string_view shownName, const DataFileInfo& info, bool checked);

/// Runs the STATUS task.
void statusTask(Context& ctx);

}  // namespace bramble
