// Small services shared by the tasks: the key pause, the free-name check, the backup rename.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

struct Context;

/// The file name without its extension: up to the first "." of its last component (after the
/// last "\", "/" or ":").
std::string baseName(std::string_view fileName);

/// Shows "Strike a key when ready . . .", waits for a key and erases the prompt.
void waitForKey(Context& ctx);

/// Shows `text` at `row`, `column` in the prompt colour while an Esc typed at a person's pace
/// waits for the key it is the prefix of (`pending`), and blanks it again once that key came.
/// The cursor and the colour stay as they were.
void showEscapePending(Context& ctx, int row, int column, std::string_view text, bool pending);

/// Checks that `target` (".DE" added when it has no ".") names no existing file. On success
/// `target` holds the extended name; otherwise error 249 is shown and `taskFailed` set.
bool checkTargetName(Context& ctx, std::string& target);

/// Readies the backup of `fileName`, which the task's rewrite makes once the new file is
/// complete (`rewriteFile`): sets `ctx.baseName` and shows the rename line. A ".BAK" file is
/// refused (253, `taskFailed` set).
bool makeBackup(Context& ctx, const std::string& fileName);
/// The first half of `makeBackup`: `ctx.baseName` set and a ".BAK" file refused.
bool readyBackup(Context& ctx, const std::string& fileName);
/// The second half of `makeBackup`: the rename line.
void announceBackup(Context& ctx, const std::string& fileName);

}  // namespace bramble
