#include "process/process_run.h"

#include <algorithm>
#include <vector>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/dates.h"
#include "frame/messages.h"
#include "frame/text_format.h"

namespace bramble {
namespace {

constexpr char kEndOfOutput = 26;
// The list of handled names is full: the generic message of a subscript out of range.
constexpr ErrorCode kNamesFull = 9;

constexpr const char* kNotVerified = " not Verified!   ESC to Skip file, Enter to Process it.";
constexpr const char* kNotBalanced = " not Balanced!   ESC to Skip file, Enter to Process it.";
constexpr const char* kProcessedBefore = " already Processed!   ESC to Skip file, Enter to Process it.";

// A number as an item of a screen line: a leading and a trailing blank.
std::string item(long value) { return messageNumber(value) + " "; }

bool allBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Refuses the file with `code`; the run goes on with the next.
void refuse(Context& ctx, ProcessTask& task, ErrorCode code, const std::string& name, const MessageFacts& facts = {}) {
  showMessage(ctx, code, name, facts);
  task.fileFailed = true;
}

// Asks on row 25 whether to go on with the file: Enter goes on, Esc skips it, and so does the
// end of the input.
bool confirm(Context& ctx, ProcessTask& task, const std::string& name, const char* question) {
  Screen& screen = ctx.os.screen;
  setPair(ctx, 5);
  screen.locate(25, 1);
  screen.write(std::string_view("  " + name + question).substr(0, Screen::kColumns));
  screen.locate(25, 1);
  screen.showCursor(true);
  bool goOn = false;
  for (;;) {
    const Key key = ctx.os.keyboard.wait();
    if (key == Key::character(13)) {
      goOn = true;
      break;
    }
    if (key == Key::character(27) || ctx.os.keyboard.ended()) break;
  }
  blankMessageRow(ctx);
  if (!goOn) task.fileFailed = true;
  return goOn;
}

// The file's status against the selection: blank positions are not compared, "X" wants a
// blank, a letter that letter. A file without status block passes every selection.
bool statusSelected(const std::string& selection, const DataFileInfo& info) {
  if (!info.hasStatusBlock || allBlank(selection)) return true;
  for (std::size_t i = 0; i < 4 && i < selection.size(); ++i) {
    const char wanted = selection[i];
    const char shown = info.fileStatus[i];
    if (wanted == ' ') continue;
    if (wanted == 'X' ? shown != ' ' : shown != wanted) return false;
  }
  return true;
}

// The verification and balancing a file's status block asks for: refused when required,
// asked about when wanted.
bool requirementsMet(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& name) {
  if (!info.hasStatusBlock) return true;
  const bool verified = info.fileStatus[1] == 'V';
  const bool balanced = info.fileStatus[2] == 'B';
  if (info.verifyRule == 'R' && !verified) {
    refuse(ctx, task, kVerificationRequired, name);
    return false;
  }
  if (info.balanceRule == 'R' && !balanced) {
    refuse(ctx, task, kBalancingRequired, name);
    return false;
  }
  if (info.verifyRule == 'W' && !verified && !confirm(ctx, task, name, kNotVerified)) return false;
  return info.balanceRule != 'W' || balanced || confirm(ctx, task, name, kNotBalanced);
}

// The file's records are rebuilt by a reformat of its format rather than copied.
bool reformatting(const ProcessTask& task, const DataFileInfo& info) {
  return !allBlank(task.reformatSelection) && !allBlank(info.formatName) && info.formatName != "Unknown ";
}

// Makes the output ready for the file's records while none has reached it: created on the
// first file, and given the file's record length and line end.
bool prepareOutput(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& name) {
  RunState& run = task.run;
  if (run.outputWritten) return true;
  if (!run.outputPrepared) {
    if (ErrorCode code = ctx.os.files.open(outputFileName(run.outputName), OpenMode::kCreateNew, run.output)) {
      refuse(ctx, task, code, name);
      return false;
    }
    run.outputPrepared = true;
  }
  setOutputForm(run, info.recLength, info.hasCrLf);
  run.outputPosition = 0;
  run.bufferFill = 0;
  return true;
}

// Adds the display name to the names window, two blanks or a new line after it.
void listName(Context& ctx, ProcessTask& task, const std::string& name) {
  Screen& screen = ctx.os.screen;
  RunState& run = task.run;
  setPair(ctx, 2);
  screen.showCursor(false);
  screen.setWindow(task.interactive ? 19 : 3, 20);
  screen.locate(run.namesRow, std::min(run.namesColumn, Screen::kColumns));
  if (static_cast<int>(name.size()) + run.namesColumn > Screen::kColumns) {
    screen.lineEnd();
    screen.write(name);
    screen.write("  ");
  } else {
    screen.write(name);
    if (screen.column() > 78) {
      screen.lineEnd();
    } else {
      screen.write("  ");
    }
  }
  run.namesRow = screen.row();
  run.namesColumn = screen.column();
  screen.resetWindow();
}

void showSummary(Context& ctx, const ProcessTask& task) {
  Screen& screen = ctx.os.screen;
  const RunState& run = task.run;
  setPair(ctx, 4);
  screen.showCursor(false);
  screen.locate(run.summaryRow, 1);
  if (task.deleting) {
    screen.write("Deleted Files: " + item(run.filesHandled));
    return;
  }
  screen.write("Processed Files: " + item(run.filesHandled));
  screen.locate(run.summaryRow, 30);
  screen.write("Records: " + item(run.recordsWritten));
  screen.locate(run.summaryRow, 52);
  screen.write("Rec Len: " + item(run.outputRecordLength));
}

// Copies the active records of the file, each cut to the output record length (its format
// code never goes along); the staging buffer goes out when the next record would not fit and
// after the last.
ErrorCode copyRecords(Context& ctx, RunState& run, const DataFileInfo& info, BufferedReader& in) {
  const int records = info.totalRecords();
  for (int r = 1; r <= records; ++r) {
    const char* record = nullptr;
    if (ErrorCode code = viewWholeRecord(in, static_cast<std::size_t>(info.physLength), record)) return code;
    if (record[0] != kDeletedMark) {
      const std::string_view data(record, static_cast<std::size_t>(info.recLength));
      if (ErrorCode code = appendOutputRecord(ctx, run, data)) return code;
    }
    if (r == records || outputBufferFull(run)) {
      if (ErrorCode code = flushOutput(run)) return code;
    }
  }
  return kOk;
}

// Writes "P" and the processing date into the status block, in place.
ErrorCode markProcessed(File& source, const DataFileInfo& info, long processingDate) {
  StatusBlock block = info.statusBlock;
  block[status_field::kFileStatus + 3] = 'P';
  writeSingle(block.data() + status_field::kProcessedDate, static_cast<float>(processingDate));
  return source.writeAt((info.statusBlockIndex - 1) * kStatusBlockSize, block.data(), block.size());
}

// Copies or reformats the records of a checked file into the output and makes them durable
// there. `source` is left open; `cancelled` tells that the reformat engine gave the file up.
ErrorCode writeRecords(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& fileSpec,
                       File& source, bool& cancelled) {
  RunState& run = task.run;
  // Opened for writing from the start, so that a file that could not be marked is not copied.
  const OpenMode mode = info.hasStatusBlock ? OpenMode::kReadWrite : OpenMode::kRead;
  if (ErrorCode code = ctx.os.files.open(fileSpec, mode, source)) return code;
  BufferedReader in(source);
  ErrorCode code = kOk;
  if (reformatting(task, info)) {
    cancelled = reformatDataFile(ctx, run, task.reformat, in, info, task.reformatSelection[0]);
  } else {
    code = copyRecords(ctx, run, info, in);
  }
  // What the file gave goes out now, also when its copy stopped part way: no later file may
  // come to take it along. What could not be written stays for the next try.
  const ErrorCode flushed = writeOutOutput(run);
  if (code == kOk) code = flushed;
  if (code != kOk) return code;
  // A file marked processed may be deleted next: its records must be in the output for good.
  if (run.outputPosition == task.syncedTo) return kOk;
  code = run.output.sync();
  if (code == kOk) task.syncedTo = run.outputPosition;
  return code;
}

}  // namespace

void blankMessageRow(Context& ctx) {
  Screen& screen = ctx.os.screen;
  screen.showCursor(false);
  setPair(ctx, 4);
  screen.locate(25, 1);
  screen.write(std::string(79, ' '));
}

std::string outputFileName(const std::string& outputName) {
  if (outputName.size() > 1 && outputName.back() == '.' && outputName[outputName.size() - 2] != '.') {
    return outputName.substr(0, outputName.size() - 1);
  }
  return outputName;
}

void startRun(Context& ctx, ProcessTask& task, const std::string& outputName) {
  RunState& run = task.run;
  run = RunState{};
  run.outputName = outputName;
  const DateTime today = ctx.os.clock.now();
  run.processingDate = (today.year % 100) * 10000L + today.month * 100L + today.day;
  run.summaryRow = task.interactive ? 18 : 22;
  task.syncedTo = 0;
  task.fileFailed = false;
}

void processOneFile(Context& ctx, ProcessTask& task, const std::string& fileSpec, const std::string& displayName) {
  if (!checkDataFile(ctx, fileSpec)) {
    task.fileFailed = true;
    return;
  }
  const DataFileInfo info = ctx.dataFile;
  RunState& run = task.run;
  if (!statusSelected(task.statusSelection, info)) {
    MessageFacts facts;
    facts.fileStatus = info.fileStatus;
    refuse(ctx, task, kStatusMismatch, displayName, facts);
    return;
  }
  if (task.deleting && !allBlank(task.thruDate) &&
      compareDates(dateFromText(task.thruDate), dateFromNumber(info.processedDate)) < 0) {
    MessageFacts facts;
    facts.processedDate = roundToWhole(info.processedDate);
    refuse(ctx, task, kAlreadyProcessed, displayName, facts);
    return;
  }
  if (!task.deleting) {
    if (!requirementsMet(ctx, task, info, displayName)) return;
    if (run.handledNames.size() >= kMaxHandledNames) {
      refuse(ctx, task, kNamesFull, displayName);
      return;
    }
    const bool seen = std::find(run.handledNames.begin(), run.handledNames.end(), displayName) !=
                      run.handledNames.end();
    if (seen && !confirm(ctx, task, displayName, kProcessedBefore)) return;
    if (!prepareOutput(ctx, task, info, displayName)) return;
  }

  listName(ctx, task, displayName);
  File source;
  bool cancelled = false;
  ErrorCode code = task.deleting ? ctx.os.files.remove(fileSpec)
                                 : writeRecords(ctx, task, info, fileSpec, source, cancelled);
  if (code != kOk) {
    refuse(ctx, task, code, displayName);
    return;
  }
  ++run.filesHandled;
  if (!task.deleting) run.handledNames.push_back(displayName);
  showSummary(ctx, task);
  if (cancelled) task.fileFailed = true;
  if (task.deleting) return;

  if (info.hasStatusBlock && !cancelled) code = markProcessed(source, info, run.processingDate);
  const ErrorCode closed = source.close();
  if (code == kOk) code = closed;
  if (code != kOk) refuse(ctx, task, code, displayName);
}

void finishRun(Context& ctx, ProcessTask& task) {
  RunState& run = task.run;
  if (!run.outputPrepared) return;
  ErrorCode code = kOk;
  if (run.outputWritten) {
    code = writeOutOutput(run);
    if (code == kOk) code = run.output.writeAt(run.outputPosition, &kEndOfOutput, 1);
    if (code == kOk) code = run.output.sync();
  }
  const ErrorCode closed = run.output.close();
  if (code == kOk) code = closed;
  if (code != kOk) refuse(ctx, task, code, run.outputName);
}

}  // namespace bramble
