#include "process/selection.h"

#include <algorithm>
#include <vector>

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "process/field_editor.h"
#include "process/process_run.h"

namespace bramble {
namespace {

// The screen texts, PROCESS and DELETE.
struct ScreenTexts {
  const char* title;
  const char* keyName;
  const char* fields;
};

constexpr ScreenTexts kProcessTexts = {
    "Select files for Processing",
    "Key a File Name to be processed ---- or change directory by keying [d:]\\path",
    "File Name:                               Status:         Reformat:   ( ,1-9)",
};
constexpr ScreenTexts kDeleteTexts = {
    "Select files for Deleting",
    "Key a File Name to be deleted ------ or change directory by keying [d:]\\path",
    "File Name:                               Status:       Thru Date:        YMD",
};
constexpr const char* kHelpLine = "? or * allowed    Tab or arrow to select Status (KVBP)    Alt+F10 = End Task";

constexpr std::size_t kMaxMatches = 1000;
constexpr int kFieldRow = 24;
constexpr int kNameLength = 28;
constexpr int kNameColumn = 12;
constexpr int kStatusColumn = 50;
constexpr int kReformatColumn = 68;
constexpr int kThruDateColumn = 67;

// One PROCESS or DELETE task: the run, the three fields, and the directory the names are in.
struct Selection {
  ProcessTask task;
  FieldEditor editor;
  std::string nameField;
  std::string drive;  // empty or such as "B:"
  std::string path;   // empty or a directory ending in "\"
  bool pathShown = false;  // row 1 shows a path
  int activeField = 1;
};

const ScreenTexts& textsOf(const Selection& sel) { return sel.task.deleting ? kDeleteTexts : kProcessTexts; }

std::string fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Shows the three fields in the field colour.
void showFields(Context& ctx, Selection& sel) {
  Screen& screen = ctx.os.screen;
  screen.showCursor(false);
  setPair(ctx, 2);
  screen.locate(kFieldRow, kNameColumn);
  screen.write(fitted(sel.nameField, kNameLength + 2));
  screen.locate(kFieldRow, kStatusColumn);
  screen.write(sel.task.statusSelection);
  if (sel.task.deleting) {
    screen.locate(kFieldRow, kThruDateColumn);
    screen.write(sel.task.thruDate);
  } else {
    screen.locate(kFieldRow, kReformatColumn);
    screen.write(sel.task.reformatSelection);
  }
}

// One file of the listing, 18 columns as the PC's directory listing wrote it: the name padded
// to 8, ".", the extension padded to 3, 6 blanks.
std::string listingEntry(const std::string& hostName) {
  const std::string name = cp437ForDisplay(hostName);
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string entry = base;
  if (entry.size() < 8) entry.resize(8, ' ');
  entry += "." + extension;
  if (entry.size() < 12) entry.resize(12, ' ');
  return entry + "      ";
}

// Lists the data files of the selected directory in the window of rows 2-18: the listed
// drive's current directory, the files, the free space. A failure is shown about `keyed`.
void showListing(Context& ctx, Selection& sel, const std::string& keyed) {
  Screen& screen = ctx.os.screen;
  FileSystem& files = ctx.os.files;
  const char drive = driveLetterOf(sel.drive);
  setPair(ctx, 4);
  screen.showCursor(false);
  screen.setWindow(2, 18);
  screen.clearWindow();
  screen.writeLine(files.currentDirectory(drive));
  std::vector<DirEntry> matches;
  ErrorCode code = files.find(sel.drive + sel.path + "*.DE", matches);
  std::int64_t free = 0;
  if (code == kOk) {
    for (const DirEntry& match : matches) {
      const std::string entry = listingEntry(match.name);
      if (screen.column() > 1 && screen.column() - 1 + static_cast<int>(entry.size()) > Screen::kColumns) {
        screen.lineEnd();
      }
      screen.write(entry);
    }
    if (screen.column() > 1) screen.lineEnd();
    code = files.freeSpace(drive, free);
  }
  if (code == kOk) screen.writeLine(messageNumber(static_cast<long>(free)) + " Bytes free");
  screen.resetWindow();
  // Row 2 shows the drive's current directory, not the one selected; and a path shown from
  // before would tell of a directory no longer selected.
  if (!sel.path.empty()) {
    screen.locate(2, 1);
    screen.write(std::string(60, ' '));
  }
  if (!sel.path.empty() || sel.pathShown) {
    screen.locate(1, 35);
    screen.write(sel.path.empty() ? std::string(46, ' ') : "Path: " + fitted(sel.path, 40));
    sel.pathShown = !sel.path.empty();
  }
  if (code != kOk) {
    showMessage(ctx, code, keyed);
    sel.activeField = 1;
  }
}

// The full screen of an interactive task: title, keypad indicator, the three rows of help and
// fields, the listing.
void showScreen(Context& ctx, Selection& sel) {
  Screen& screen = ctx.os.screen;
  if (sel.editor.keypadLayoutOn) {
    setPair(ctx, 3);
    screen.locate(21, 1);
    screen.write(kKeypadIndicator);
  }
  setPair(ctx, 6);
  screen.locate(22, 1);
  screen.write(textsOf(sel).keyName);
  screen.locate(23, 1);
  screen.write(kHelpLine);
  screen.locate(24, 1);
  screen.write(textsOf(sel).fields);
  showListing(ctx, sel, "");
}

// The file name of a display name: up to its first ".".
std::string displayNameOf(const std::string& match) { return match.substr(0, match.find('.')); }

// Hands the files of `name` (no extension; a pattern is expanded in name order) to the run.
// False when the selection itself failed.
bool selectName(Context& ctx, Selection& sel, const std::string& name) {
  ProcessTask& task = sel.task;
  if (!task.interactive && name.find('.') != std::string::npos) {
    showMessage(ctx, kNameHasExtension, name);
    return false;
  }
  const std::string spec = sel.drive + sel.path + name + ".DE";
  if (!hasWildcard(name)) {
    processOneFile(ctx, task, spec, name);
    return true;
  }
  Screen& screen = ctx.os.screen;
  setPair(ctx, 4);
  screen.locate(18, 17);
  screen.write(std::string(17, ' '));
  std::vector<DirEntry> matches;  // in name order
  ErrorCode code = ctx.os.files.find(spec, matches);
  if (code == kOk && matches.empty()) code = kNothingMatches;
  if (code == kOk && matches.size() > kMaxMatches) code = kTooManyMatches;
  if (code != kOk) {
    showMessage(ctx, code, name);
    return false;
  }
  for (const DirEntry& match : matches) processOneFile(ctx, task, match.dosPath, displayNameOf(match.name));
  return true;
}

// A directory keyed in the file name field: from the root when it starts with "\", else below
// the selected one.
void changeDirectory(Context& ctx, Selection& sel, std::string dir) {
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  sel.path = dir[0] == '\\' ? dir : sel.path + dir;
  if (sel.path.back() != '\\') sel.path += '\\';
  sel.nameField.clear();
  sel.activeField = 1;
  showListing(ctx, sel, dir);
}

// The part of what was keyed after its drive, if any.
std::string_view afterDrive(std::string_view keyed) {
  const std::size_t colon = keyed.find(':', 1);
  return colon == std::string_view::npos ? keyed : keyed.substr(colon + 1);
}

// A directory keyed in the file name field: a path with a backslash, or "." or "..".
bool isDirectory(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos || name == "." || name == "..";
}

// What the operator keyed in the file name field: a drive, a directory, or a name to handle.
void handleName(Context& ctx, Selection& sel) {
  const std::string keyed = withoutTrailingBlanks(sel.nameField);
  // Only a file name must come without its extension: a directory may hold a dot ("..\").
  if (!isDirectory(afterDrive(keyed)) && keyed.find('.') != std::string::npos) {
    showMessage(ctx, kNameHasExtension, keyed);
    return;
  }
  std::string name = keyed;
  if (std::size_t colon = name.find(':', 1); colon != std::string::npos) {
    const std::string drive = name.substr(colon - 1, 2);
    if (drive != sel.drive) sel.path.clear();
    sel.drive = drive;
    name = name.substr(colon + 1);
    if (name.empty()) {
      sel.activeField = 1;
      showListing(ctx, sel, keyed);
      return;
    }
  }
  if (isDirectory(name)) {
    changeDirectory(ctx, sel, name);
    return;
  }
  if (name.empty() || !selectName(ctx, sel, name)) return;
  if (sel.task.deleting && !sel.task.stopped) {
    // the listing must not show files that are gone
    showListing(ctx, sel, keyed);
    showSummary(ctx, sel.task);
  }
}

bool validThirdField(const Selection& sel) {
  return sel.task.deleting ? validThruDate(sel.task.thruDate) : validReformatSelection(sel.task.reformatSelection);
}

// The text of field `n` and its length and column.
struct FieldPlace {
  std::string* text;
  int length;
  int column;
};

FieldPlace fieldPlace(Selection& sel) {
  ProcessTask& task = sel.task;
  switch (sel.activeField) {
    case 1: return {&sel.nameField, kNameLength, kNameColumn};
    case 2: return {&task.statusSelection, 4, kStatusColumn};
    default:
      return task.deleting ? FieldPlace{&task.thruDate, 6, kThruDateColumn}
                           : FieldPlace{&task.reformatSelection, 1, kReformatColumn};
  }
}

// The input loop of the selection screen, until Alt+F10.
void inputLoop(Context& ctx, Selection& sel) {
  Screen& screen = ctx.os.screen;
  for (;;) {
    showFields(ctx, sel);
    FieldPlace field = fieldPlace(sel);
    setPair(ctx, 2);
    screen.locate(kFieldRow, field.column);
    screen.showCursor(true);
    const int exitKey = editField(ctx, sel.editor, *field.text, field.length);
    blankMessageRow(ctx);
    if (exitKey == exit_key::kEndTask) return;

    const std::string subject = withoutTrailingBlanks(sel.nameField);
    if (sel.activeField == 2) {
      if (validStatusSelection(sel.task.statusSelection)) {
        sel.activeField = 3;
      } else {
        showMessage(ctx, kBadStatusSelection, subject);
      }
    } else if (sel.activeField == 3) {
      if (validThirdField(sel)) {
        sel.activeField = 1;
      } else {
        showMessage(ctx, sel.task.deleting ? kBadThruDate : kBadReformatNumber, subject);
      }
    } else if (exitKey == exit_key::kNext) {
      sel.activeField = 2;
    } else if (exitKey == exit_key::kFieldExit || exitKey == exit_key::kEndAsIs ||
               exitKey == exit_key::kFieldExit2) {
      handleName(ctx, sel);
      if (sel.task.stopped) return;  // Alt+F10 at a prompt ends the task
    }
  }
}

}  // namespace

bool validStatusSelection(std::string_view selection) {
  static constexpr std::string_view kLetters = "KVBP";
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const char c = selection[i];
    if (c != ' ' && (i >= kLetters.size() || (c != 'X' && c != kLetters[i]))) return false;
  }
  return true;
}

bool validThruDate(std::string_view date) {
  return std::all_of(date.begin(), date.end(), [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
}

bool validReformatSelection(std::string_view selection) {
  if (selection.find_first_not_of(' ') == std::string_view::npos) return true;
  return selection.size() == 1 && selection[0] >= '1' && selection[0] <= '9';
}

void selectFiles(Context& ctx, const std::string& outputName, const std::string& fileName,
                 const std::string& statusSelection, const std::string& reformatSelection,
                 const std::string& thruDate) {
  Screen& screen = ctx.os.screen;
  Selection sel;
  ProcessTask& task = sel.task;
  task.deleting = ctx.deleteMode;
  task.interactive = fileName.empty();
  task.statusSelection = fitted(statusSelection, 4);
  task.reformatSelection = fitted(reformatSelection, 1);
  task.thruDate = fitted(thruDate, 6);
  sel.nameField = fileName;
  startRun(ctx, task, outputName);

  setPair(ctx, 4);
  screen.showCursor(false);
  screen.locate(1, 1);
  screen.writeLine(textsOf(sel).title);
  if (task.interactive) {
    initializeFieldEditor(ctx, sel.editor);
    showScreen(ctx, sel);
    inputLoop(ctx, sel);
    setPair(ctx, 4);
    screen.clearRows(21, 24);
    screen.locate(21, 1);
  } else {
    if (!selectName(ctx, sel, fileName)) {
      // nothing was handled, so there is no output to finish
      screen.locate(21, 1);
      ctx.taskFailed = true;
      return;
    }
    setPair(ctx, 4);
    screen.clearRows(24, 24);
    screen.locate(24, 1);
  }
  screen.showCursor(false);
  task.interactive = false;
  finishRun(ctx, task);
  ctx.taskFailed = task.fileFailed;
}

void processTask(Context& ctx) {
  const TaskParameters& p = ctx.params;
  selectFiles(ctx, p.secondName, p.fileName, p.statusSelection, p.reformatSelection, "");
}

void deleteTask(Context& ctx) {
  const TaskParameters& p = ctx.params;
  selectFiles(ctx, "", p.fileName, p.statusSelection, "", p.thruDate);
}

}  // namespace bramble
