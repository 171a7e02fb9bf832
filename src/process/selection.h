// The PROCESS and DELETE tasks: the files of a name or pattern, or the selection screen on
// which the operator keys one name after another, each handled at once.
#pragma once

#include <string>

namespace bramble {

struct Context;

/// Selects the files of `fileName` (a name or pattern without extension) and hands each to the
/// run; with an empty `fileName` the selection screen comes up until Alt+F10. `outputName` is
/// the PROCESS output, empty for DELETE; the selections start as given.
void selectFiles(Context& ctx, const std::string& outputName, const std::string& fileName,
                 const std::string& statusSelection, const std::string& reformatSelection,
                 const std::string& thruDate);

/// PROCESS: copies finished files into one output and marks them processed.
void processTask(Context& ctx);

/// DELETE: deletes finished files.
void deleteTask(Context& ctx);

}  // namespace bramble
