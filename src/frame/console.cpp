/*
 * Handles the short exchanges a task has with the user about its files: a key pause, a pending-Esc
 * marker, and the name checks made before a file is written. The two checks clear `taskFailed`
 * first and refuse through `giveUp`, which shows the message and sets the flag again, so a caller
 * need only test the returned bool.
 */
#include "frame/console.h"

#include <algorithm>
#include <vector>

#include "frame/context.h"
#include "frame/messages.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace bramble {

std::string baseName(std::string_view fileName) {
  std::size_t lastPart = fileName.find_last_of("\\/:");
  std::size_t from = lastPart == std::string_view::npos ? 0 : lastPart + 1;
  // Searching from the last component keeps dots in the path out of it: "..\JOBS.DE" gives
  // "..\JOBS".
  std::size_t dot = fileName.find('.', from);
  return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

void waitForKey(Context& ctx) {
  Screen& screen = ctx.os.screen;
  setPair(ctx, 6);
  int column = screen.column();
  screen.write("Strike a key when ready . . .");
  ctx.os.keyboard.wait();
  setPair(ctx, 4);
  screen.showCursor(false);
  // Going back to the saved column spares text already on the row; 30 blanks cover the
  // 29-character prompt.
  screen.locate(screen.row(), column);
  screen.writeLine(std::string(30, ' '));
}

void showEscapePending(Context& ctx, int row, int column, std::string_view text, bool pending) {
  Screen& screen = ctx.os.screen;
  const int cursorRow = screen.row(), cursorColumn = screen.column();
  const bool cursorShown = screen.cursorVisible();
  const int fg = screen.foreground(), bg = screen.background();
  screen.showCursor(false);
  setPair(ctx, pending ? 6 : 4);
  screen.locate(row, column);
  screen.write(pending ? std::string(text) : std::string(text.size(), ' '));
  screen.setColour(fg, bg);
  // The saved column is capped at the screen width, so a position past the right edge is never
  // passed to `locate`.
  screen.locate(cursorRow, std::min(cursorColumn, Screen::kColumns));
  screen.showCursor(cursorShown);
}

bool checkTargetName(Context& ctx, std::string& target) {
  ctx.taskFailed = false;
  if (target.find('.') == std::string::npos) target += ".DE";
  std::vector<DirEntry> matches;
  ErrorCode code = ctx.os.files.find(target, matches);
  // Anything under the name counts, a directory or a symlink that leads nowhere included.
  if (code == kOk && matches.empty() && (hasWildcard(target) || !ctx.os.files.exists(target))) return true;
  // From here `params.fileName` holds the refused target, no longer the input name.
  ctx.params.fileName = target;
  giveUp(ctx, code == kOk ? kOutputExists : code, target);
  return false;
}

bool readyBackup(Context& ctx, const std::string& fileName) {
  ctx.taskFailed = false;
  // Must be set before `announceBackup`, which prints it.
  ctx.baseName = baseName(fileName);
  if (upperCase(fileName).find(".BAK") == std::string::npos) return true;
  giveUp(ctx, kBackupGiven, fileName);
  return false;
}

void announceBackup(Context& ctx, const std::string& fileName) {
  setPair(ctx, 6);
  ctx.os.screen.writeLine(cp437ForDisplay(fileName + " renamed to " + ctx.baseName + ".BAK"));
  setPair(ctx, 4);
}

bool makeBackup(Context& ctx, const std::string& fileName) {
  if (!readyBackup(ctx, fileName)) return false;
  announceBackup(ctx, fileName);
  return true;
}

}  // namespace bramble
