#include "frame/dispatch.h"

#include "datafile/record_form.h"
#include "datafile/record_io.h"
#include "frame/command_line.h"
#include "frame/console.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "frame/tasks.h"
#include "format/format_path.h"
#include "opstats/history.h"
#include "platform/dos_names.h"
#include "process/selection.h"

namespace bramble {
namespace {

void notAvailable(Context& ctx) {
  setPair(ctx, 4);
  ctx.os.screen.writeLine(ctx.params.commandWord + " is not available in this build.");
  ctx.taskFailed = true;
}

// A file without a status block keeps its record length in its closing record alone, whose
// text CHGLEN cuts to the new length: the mark, "FC" and at least one digit must fit in it.
constexpr int kLeastLengthWithoutStatusBlock = 4;

bool recordLengthInBounds(Context& ctx, int least = kMinRecordLength) {
  int length = ctx.params.recordLength;
  if (length >= least && length <= kMaxRecordLength) return true;
  MessageFacts facts;
  facts.recordLength = length;
  giveUp(ctx, kRecordLengthOutOfBounds, ctx.params.fileName, facts);
  return false;
}

// The status selection and thru date of the command line get the checks the selection screen
// gives its fields, before any file is touched: a mistake must not pass for "any".
bool selectionsValid(Context& ctx) {
  const TaskParameters& p = ctx.params;
  if (!validStatusSelection(p.statusSelection)) {
    giveUp(ctx, kBadStatusSelection, p.fileName);
    return false;
  }
  if (!validThruDate(p.thruDate)) {
    giveUp(ctx, kBadThruDate, p.fileName);
    return false;
  }
  return true;
}

bool crLfAsRequired(Context& ctx, bool wanted) {
  if (ctx.dataFile.hasCrLf == wanted) return true;
  giveUp(ctx, wanted ? kCrLfAbsent : kCrLfPresent, ctx.params.fileName);
  return false;
}

}  // namespace

ColourScheme decodeScheme(std::string_view schemeText) {
  ColourScheme scheme{};
  auto number = [&](std::size_t position) {
    std::size_t i = position - 1;
    if (i + 1 >= schemeText.size()) return 0;
    return (schemeText[i] - '0') * 10 + (schemeText[i + 1] - '0');
  };
  for (std::size_t n = 0; n < scheme.size(); ++n) {
    scheme[n].fg = number(7 + 6 * n);
    scheme[n].bg = number(10 + 6 * n);
  }
  return scheme;
}

std::string operatorIdFrom(std::string_view userId) {
  std::string id = upperCase((std::string(userId) + "   ").substr(0, 3));
  if (id == "   ") id = "XXX";
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

void startUp(Context& ctx) {
  Screen& screen = ctx.os.screen;
  screen.setColour(7, 0);
  screen.clearScreen();
  screen.locate(4, 1);
  ctx.startDirectory = ctx.os.files.currentDirectory();
  ctx.operatorId = operatorIdFrom(ctx.os.env.get("DEUSERID").value_or(""));
  ctx.videoMode = videoModeOf(ctx.os.display);
  std::string_view scheme = kColourScheme;
  ctx.monochromeDisplay = true;
  if (ctx.videoMode == 7) {
    scheme = kMonochromeScheme;
  } else if (ctx.videoMode == 0 || ctx.videoMode == 2) {
    scheme = kBlackAndWhiteScheme;
  } else {
    ctx.monochromeDisplay = false;
  }
  ctx.colours = decodeScheme(scheme);
}

void dispatch(Context& ctx) {
  TaskParameters& p = ctx.params;
  const std::string& word = p.commandWord;
  const TaskFunction task = taskFor(word);
  auto run = [&]() {
    if (task != nullptr) {
      task(ctx);
    } else {
      notAvailable(ctx);
    }
  };
  // The backup is announced only for a task this build has.
  auto backup = [&](const std::string& name) {
    if (task == nullptr) {
      notAvailable(ctx);
      return false;
    }
    return makeBackup(ctx, name);
  };
  // A file the new counts would not fit, or whose closing record is not where its counts put it
  // (`checkRecordForm`), is refused before its backup is announced.
  auto countFits = [&]() { return recordCountFits(ctx, ctx.dataFile.totalRecords()); };

  if (word == "STATUS" || word == "CONVFMT" || word == "EXPORT") {
    run();
  } else if (word == "PURGE" || word == "MENUSPC") {
    if (checkDataFile(ctx, p.fileName, FileUse::kChange, ctx.taskFile)) run();
  } else if (word == "SELECT") {
    if (checkDataFile(ctx, p.fileName, FileUse::kRead, ctx.taskFile) && checkTargetName(ctx, p.secondName)) run();
  } else if (word == "CONVERT") {
    // the input and output-name checks and the backup rename belong to the conversion itself
    if (recordLengthInBounds(ctx)) run();
  } else if (word == "CHGLEN") {
    if (checkDataFile(ctx, p.fileName, FileUse::kChange, ctx.taskFile) &&
        recordLengthInBounds(ctx, ctx.dataFile.hasStatusBlock ? kMinRecordLength : kLeastLengthWithoutStatusBlock) &&
        countFits() && checkRecordForm(ctx) && backup(p.fileName)) {
      run();
    }
  } else if (word == "INSERT" || word == "REMOVE") {
    if (checkDataFile(ctx, p.fileName, FileUse::kChange, ctx.taskFile) && crLfAsRequired(ctx, word == "REMOVE") &&
        countFits() && checkRecordForm(ctx) && backup(p.fileName)) {
      run();
    }
  } else if (word == "LISTFMT" || word == "MERGE") {
    if (checkFormatName(ctx)) run();
  } else if (word == "LISTOS" || word == "SHOWOS") {
    if (locateHistoryFile(ctx)) run();
  } else if (word == "PURGOS") {
    if (!locateHistoryFile(ctx)) return;
    p.fileName = p.pathName + "DEHIST.SYS";
    if (backup(p.fileName)) run();
  } else if (word == "PROCESS") {
    // Without an output name every file would fail; a pattern names no file to create.
    if (p.secondName.empty()) {
      giveUp(ctx, kBadParameters, p.fileName);
      return;
    }
    if (hasWildcard(p.secondName)) {
      giveUp(ctx, kBadFileName, p.secondName);
      return;
    }
    // Refused once here rather than file by file; "12" must not pass for reformat 1.
    if (!validReformatSelection(p.reformatSelection)) {
      giveUp(ctx, kBadReformatNumber, p.fileName);
      return;
    }
    if (!selectionsValid(ctx)) return;
    if (p.secondName.find('.') == std::string::npos) p.secondName += '.';
    if (!checkTargetName(ctx, p.secondName)) return;
    ctx.processMode = true;
    ctx.deleteMode = false;
    run();
  } else if (word == "DELETE") {
    if (!selectionsValid(ctx)) return;
    ctx.processMode = false;
    ctx.deleteMode = true;
    run();
  }
}

int runProgram(Services& services, std::string_view tail, std::string* closingSummary) {
  Context ctx(services);
  startUp(ctx);
  if (parseCommandLine(ctx, normaliseTail(tail))) dispatch(ctx);

  // The way out, whatever happened: files closed, the start directory current again.
  // A task closes what it wrote itself and reports it; what is left here was only held.
  ctx.taskFile.release();
  ctx.formatFile.release();
  ctx.historyFile.release();
  FileSystem& files = services.files;
  // A start directory that went away meanwhile cannot be made current again; there is nowhere
  // better to be on the way out.
  if (driveLetterOf(ctx.startDirectory) != 0) static_cast<void>(files.selectDrive(driveLetterOf(ctx.startDirectory)));
  static_cast<void>(files.changeDirectory(ctx.startDirectory));
  services.screen.present();
  if (closingSummary != nullptr) *closingSummary = ctx.closingSummary;
  return ctx.errorReported || ctx.taskFailed ? 1 : 0;
}

}  // namespace bramble
