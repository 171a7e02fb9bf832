// The PROCESS and DELETE tasks: the files of a name or pattern, or the selection screen on
// which the operator keys one name after another, each handled at once.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

struct Context;

/// True for a reformat selection PROCESS can run by: blank, or one of the digits 1-9.
bool validReformatSelection(std::string_view selection);
/// True for a status selection: each position blank, "X" or its own letter of "KVBP".
bool validStatusSelection(std::string_view selection);
/// True for a thru date: each character a blank or a digit (no further date check).
bool validThruDate(std::string_view date);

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
