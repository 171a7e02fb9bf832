// Small services shared by the tasks: the key pause, the free-name check, the backup rename.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

struct Context;

/// The file name without its extension: up to the first "." of its last component.
std::string baseName(std::string_view fileName);

/// Shows "Strike a key when ready . . .", waits for a key and erases the prompt.
void waitForKey(Context& ctx);

/// Checks that `target` (".DE" added when it has no ".") names no existing file. On success
/// `target` holds the extended name; otherwise error 249 is shown and `taskFailed` set.
bool checkTargetName(Context& ctx, std::string& target);

/// Moves `fileName` to its ".BAK" name (an old backup is deleted first) and sets
/// `ctx.baseName`; on failure shows the error and sets `taskFailed`.
bool makeBackup(Context& ctx, const std::string& fileName);

}  // namespace bramble
