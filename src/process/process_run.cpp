#include "process/process_run.h"

#include <algorithm>
#include <vector>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/dates.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "frame/text_format.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

constexpr char kEndOfOutput = 26;
// The list of handled names is full: the generic message of a subscript out of range.
constexpr ErrorCode kNamesFull = 9;

// A question on row 25: what is the matter with the file, then what Enter does to it.
struct Prompt {
  std::string head;
  const char* enter;
};

constexpr const char* kPromptKeys = "   ESC to Skip file, Enter to ";
const Prompt kNotVerified{" not Verified!", "Process it."};
const Prompt kNotBalanced{" not Balanced!", "Process it."};
const Prompt kProcessedBefore{" already Processed!", "Process it."};
const Prompt kNotProcessed{" not Processed!", "Delete it."};

// A number as an item of a screen line: a leading and a trailing blank.
std::string item(long value) { return messageNumber(value) + " "; }

bool allBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Names as DOS compares them: without regard to the case of letters.
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(x) == upper(y);
  });
}

// Shows `text` on the message row in the error colour; a log of the run keeps it.
void showOnMessageRow(Context& ctx, std::string text) {
  text = cp437ForDisplay(text);
  Screen& screen = ctx.os.screen;
  setPair(ctx, 5);
  screen.showCursor(false);
  screen.locate(25, 1);
  if (text.size() < 79) text.append(79 - text.size(), ' ');
  screen.write(std::string_view(text).substr(0, Screen::kColumns));
  screen.keepRow(25);
  setPair(ctx, 4);
}

// Keeps what became of a file for the summary; a script is told at once, so that the log of
// its run names the file where it happened.
void tell(Context& ctx, ProcessTask& task, const std::string& text) {
  task.notes.push_back(FileNote{text});
  if (!task.person) showOnMessageRow(ctx, text);
}

// Refuses the file with `code`; the run goes on with the next.
void refuse(Context& ctx, ProcessTask& task, ErrorCode code, const std::string& name, const MessageFacts& facts = {}) {
  showMessage(ctx, code, name, facts);
  task.fileFailed = true;
}

enum class Answer { kGoOn, kSkip, kEndRun };

// Asks on row 25: Enter goes on, Esc skips the file, and so does the end of the input;
// Alt+F10 ends the run.
Answer ask(Context& ctx, const std::string& name, const Prompt& prompt) {
  Screen& screen = ctx.os.screen;
  Keyboard& keys = ctx.os.keyboard;
  setPair(ctx, 5);
  screen.locate(25, 1);
  const std::string question = cp437ForDisplay("  " + name + prompt.head + kPromptKeys + prompt.enter);
  screen.write(std::string_view(question).substr(0, Screen::kColumns));
  screen.locate(25, 1);
  screen.showCursor(true);
  Answer answer = Answer::kSkip;
  for (;;) {
    const Key key = keys.wait();
    if (keys.ended() || key == Key::character(27)) break;
    if (key == Key::character(13)) {
      answer = Answer::kGoOn;
      break;
    }
    if (key == Key::extended(scan::kAltF10)) {
      answer = Answer::kEndRun;
      break;
    }
  }
  blankMessageRow(ctx);
  return answer;
}

// Asks whether to go on with the file, and tells what came of it when it does not.
bool confirm(Context& ctx, ProcessTask& task, const std::string& name, const Prompt& prompt) {
  const Answer answer = ask(ctx, name, prompt);
  if (answer == Answer::kGoOn) return true;
  task.fileFailed = true;
  task.stopped = answer == Answer::kEndRun;
  const char* fate = task.stopped ? "   Run ended." : task.deleting ? "   File not deleted." : "   File not processed.";
  tell(ctx, task, name + prompt.head + fate);
  return false;
}

// The file's status against the selection: blank positions are not compared, "X" wants a
// blank, a letter that letter. A file without status block shows no status: PROCESS takes it
// under every selection, DELETE only under one that asks for nothing.
bool statusSelected(const ProcessTask& task, const DataFileInfo& info) {
  const std::string& selection = task.statusSelection;
  if (allBlank(selection)) return true;
  if (!info.hasStatusBlock) return !task.deleting;
  for (std::size_t i = 0; i < 4 && i < selection.size(); ++i) {
    const char wanted = selection[i];
    const char shown = info.fileStatus[i];
    if (wanted == ' ') continue;
    if (wanted == 'X' ? shown != ' ' : shown != wanted) return false;
  }
  return true;
}

bool markedProcessed(const DataFileInfo& info) { return info.hasStatusBlock && info.fileStatus[3] == 'P'; }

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

// A file processed before, in this run or an earlier one, would send its records again. A
// repeat within the run is asked about (the end of the input skips it); a file processed in
// an earlier run is asked about when a person is there, and named in the log otherwise.
bool repeatAllowed(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& name) {
  const std::vector<std::string>& handled = task.run.handledNames;
  const bool seen = std::any_of(handled.begin(), handled.end(), [&](const std::string& n) { return sameName(n, name); });
  if (seen || (markedProcessed(info) && task.person)) return confirm(ctx, task, name, kProcessedBefore);
  if (markedProcessed(info)) {
    tell(ctx, task, name + " was processed on" + messageNumber(roundToWhole(info.processedDate)) + ".   Processed again.");
  }
  return true;
}

// The file's records are rebuilt by a reformat of its format rather than copied.
bool reformatting(const ProcessTask& task, const DataFileInfo& info) {
  return !allBlank(task.reformatSelection) && !allBlank(info.formatName) && info.formatName != "Unknown ";
}

// Records longer than those of the output lose their end on the way: a person is asked first,
// a script is told.
bool cutAllowed(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& name) {
  const RunState& run = task.run;
  if (!run.output.written || reformatting(task, info) || info.recLength <= run.output.recordLength) return true;
  const std::string length = messageNumber(run.output.recordLength);
  const Prompt prompt{" records longer than" + length + "!", "Cut them."};
  if (task.person) return confirm(ctx, task, name, prompt);
  tell(ctx, task, name + prompt.head + "   Cut to" + length + ".");
  return true;
}

// What a signal that ends the program leaves of the output: the records of the finished files
// and the byte 26 (nothing at all when no file was finished), and what standard error is told.
void guardOutput(Context& ctx, const ProcessTask& task, const std::string& current) {
  const RunState& run = task.run;
  if (!run.output.prepared) return;
  const std::string out = outputFileName(run.output.name);
  std::string report = "bramble: PROCESS ended by a signal. ";
  const std::size_t finished = task.finishedNames.size();
  if (finished == 0) {
    report += "No file was processed: " + out + " was removed.\n";
  } else {
    std::string names;
    for (std::size_t i = 0; i < finished && i < 20; ++i) names += (i == 0 ? "" : ", ") + task.finishedNames[i];
    if (finished > 20) names += " and" + messageNumber(static_cast<long>(finished - 20)) + " more";
    report += out + " holds what was processed, the" + messageNumber(task.finishedRecords) + " records of " + names +
              ", and ends with its byte 26.\n";
  }
  if (!current.empty()) report += "bramble: " + current + " and the files after it were not processed.\n";
  ctx.os.files.guardOnSignal(run.output.file, task.finishedEnd, kEndOfOutput, finished == 0, report);
}

// Makes the output ready for the file's records while none has reached it: created on the
// first file, held by this run alone, and given the file's record length and line end.
bool prepareOutput(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& name) {
  RunState& run = task.run;
  if (run.output.written) return true;
  if (!run.output.prepared) {
    if (ErrorCode code = ctx.os.files.open(outputFileName(run.output.name), OpenMode::kCreateNew, run.output.file,
                                           Lock::kExclusive)) {
      refuse(ctx, task, code, name);
      return false;
    }
    run.output.prepared = true;
    guardOutput(ctx, task, name);
  }
  setOutputForm(run.output, info.recLength, info.hasCrLf);
  run.output.position = 0;
  run.output.bufferFill = 0;
  return true;
}

// Adds the display name to the names window, two blanks or a new line after it.
void listName(Context& ctx, ProcessTask& task, const std::string& hostName) {
  const std::string name = cp437ForDisplay(hostName);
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

// Copies the active records of the file, each cut to the output record length (its format
// code never goes along); the staging buffer goes out when the next record would not fit and
// after the last.
ErrorCode copyRecords(Context& ctx, OutputFile& output, const DataFileInfo& info, BufferedReader& in) {
  const int records = info.totalRecords();
  for (int r = 1; r <= records; ++r) {
    const char* record = nullptr;
    if (ErrorCode code = viewWholeRecord(in, static_cast<std::size_t>(info.physLength), record)) return code;
    if (record[0] != kDeletedMark) {
      const std::string_view data(record, static_cast<std::size_t>(info.recLength));
      if (ErrorCode code = appendOutputRecord(ctx, output, data)) return code;
    }
    if (r == records || outputBufferFull(output)) {
      if (ErrorCode code = flushOutput(output)) return code;
    }
  }
  return kOk;
}

// Writes "P" and the processing date into the status block, in place, when the block still
// holds what the check read: a program that takes no lock (the entry program) may have changed
// the file meanwhile, and its change must not be overwritten by the block as it was.
ErrorCode markProcessed(File& source, const DataFileInfo& info, long processingDate) {
  const std::int64_t at = (info.statusBlockIndex - 1) * kStatusBlockSize;
  StatusBlock now{};
  std::size_t got = 0;
  if (ErrorCode code = source.readAt(at, now.data(), now.size(), got)) return code;
  if (got != now.size() || now != info.statusBlock) return kChangedDuringRun;
  StatusBlock block = info.statusBlock;
  block[status_field::kFileStatus + 3] = 'P';
  writeSingle(block.data() + status_field::kProcessedDate, static_cast<float>(processingDate));
  return source.writeAt(at, block.data(), block.size());
}

// Copies or reformats the records of the checked file `source` into the output and makes them
// durable there; `cancelled` tells that the reformat engine gave the file up.
ErrorCode writeRecords(Context& ctx, ProcessTask& task, const DataFileInfo& info, File& source, bool& cancelled) {
  RunState& run = task.run;
  BufferedReader in(source);
  ErrorCode code = kOk;
  if (reformatting(task, info)) {
    cancelled = reformatDataFile(ctx, run.output, task.reformat, in, info, task.reformatSelection[0]);
  } else {
    code = copyRecords(ctx, run.output, info, in);
  }
  // What the file gave goes out now, also when its copy stopped part way: no later file may
  // come to take it along. What could not be written stays for the next try.
  const ErrorCode flushed = writeOutOutput(run.output);
  if (code == kOk) code = flushed;
  if (code != kOk) return code;
  // A file marked processed may be deleted next: its records must be in the output for good.
  if (run.output.position == task.syncedTo) return kOk;
  code = run.output.file.sync();
  if (code == kOk) task.syncedTo = run.output.position;
  return code;
}

// Marks a file whose records are in the output for good; from then on a signal leaves them
// there. The two go together: a signal comes before both or after both.
ErrorCode finishFile(Context& ctx, ProcessTask& task, File& source, const DataFileInfo& info, const std::string& name) {
  SignalsHeld held;
  ErrorCode code = kOk;
  if (info.hasStatusBlock) {
    code = markProcessed(source, info, task.run.processingDate);
    // the mark must outlive a power cut as the records in the output do
    if (code == kOk) code = source.sync();
  }
  const ErrorCode closed = source.close();
  if (code == kOk) code = closed;
  if (code != kOk) return code;
  task.finishedNames.push_back(name);
  task.finishedEnd = task.run.output.position;
  task.finishedRecords = task.run.output.records;
  guardOutput(ctx, task, "");
  return kOk;
}

// Checks a selected file and takes hold of it until it is done: a file that is to be marked or
// deleted is held by this run alone, and refused when the user may not write it or when it has
// other names; one that PROCESS only copies (it has no status block to mark) is held shared.
bool checkSource(Context& ctx, const ProcessTask& task, const std::string& fileSpec, File& source) {
  if (task.deleting) return checkDataFile(ctx, fileSpec, FileUse::kChange, source);
  if (!checkDataFile(ctx, fileSpec, FileUse::kRead, source)) return false;
  if (!ctx.dataFile.hasStatusBlock) return true;
  source.release();
  return checkDataFile(ctx, fileSpec, FileUse::kChange, source);
}

// DELETE of one checked file: refused when processed after the thru date; one never marked
// processed is deleted only when a person says so (a script gets what it asked for).
bool deleteFile(Context& ctx, ProcessTask& task, const DataFileInfo& info, const std::string& fileSpec,
                const std::string& name) {
  if (!allBlank(task.thruDate) && compareDates(dateFromText(task.thruDate), dateFromNumber(info.processedDate)) < 0) {
    MessageFacts facts;
    facts.processedDate = roundToWhole(info.processedDate);
    refuse(ctx, task, kAlreadyProcessed, name, facts);
    return false;
  }
  if (task.person && !markedProcessed(info) && !confirm(ctx, task, name, kNotProcessed)) return false;
  listName(ctx, task, name);
  if (ErrorCode code = ctx.os.files.remove(fileSpec)) {
    refuse(ctx, task, code, name);
    return false;
  }
  ++task.run.filesHandled;
  showSummary(ctx, task);
  return true;
}

// Handles one file, held from its check to its end in `source`; true when it was processed for
// good (or deleted).
bool handleFile(Context& ctx, ProcessTask& task, const std::string& fileSpec, const std::string& name, File& source) {
  if (!checkSource(ctx, task, fileSpec, source)) {
    task.fileFailed = true;
    return false;
  }
  const DataFileInfo info = ctx.dataFile;
  RunState& run = task.run;
  if (!statusSelected(task, info)) {
    MessageFacts facts;
    facts.fileStatus = info.fileStatus;
    refuse(ctx, task, kStatusMismatch, name, facts);
    return false;
  }
  if (task.deleting) return deleteFile(ctx, task, info, fileSpec, name);

  if (!requirementsMet(ctx, task, info, name)) return false;
  if (run.handledNames.size() >= kMaxHandledNames) {
    refuse(ctx, task, kNamesFull, name);
    return false;
  }
  if (!repeatAllowed(ctx, task, info, name) || !cutAllowed(ctx, task, info, name)) return false;
  if (!prepareOutput(ctx, task, info, name)) return false;

  listName(ctx, task, name);
  bool cancelled = false;
  if (ErrorCode code = writeRecords(ctx, task, info, source, cancelled)) {
    refuse(ctx, task, code, name);
    return false;
  }
  ++run.filesHandled;
  run.handledNames.push_back(name);
  showSummary(ctx, task);
  if (cancelled) {
    task.fileFailed = true;
    return false;
  }
  if (ErrorCode code = finishFile(ctx, task, source, info, name)) {
    refuse(ctx, task, code, name);
    return false;
  }
  return true;
}

// "3 files", "1 file".
std::string counted(long count, const std::string& what) {
  return messageNumber(count).substr(1) + " " + what + (count == 1 ? "" : "s");
}

// What the run did and every file it did not handle, for the operator once the screen is gone.
std::string summaryOf(const ProcessTask& task) {
  const RunState& run = task.run;
  const std::string out = outputFileName(run.output.name);
  std::string text;
  if (task.deleting) {
    text = "DELETE: " + counted(run.filesHandled, "file") + " deleted.\n";
  } else if (!run.output.prepared) {
    text = "PROCESS: no file processed; " + out + " was not created.\n";
  } else {
    text = "PROCESS: " + counted(run.filesHandled, "file") + " processed into " + out + ", " +
           counted(run.output.records, "record") + " of" + messageNumber(run.output.recordLength) + " bytes.\n";
  }
  for (bool done : {false, true}) {
    std::string lines;
    for (const FileNote& note : task.notes) {
      if (note.done == done) lines += "  " + cp437ForDisplay(note.text) + "\n";
    }
    if (lines.empty()) continue;
    const char* heading = done ? (task.deleting ? "Deleted, with a note:\n" : "Processed, with a note:\n")
                               : (task.deleting ? "Not deleted:\n" : "Not processed:\n");
    text += heading + lines;
  }
  return text;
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
  run.output.name = outputName;
  const DateTime today = ctx.os.clock.now();
  run.processingDate = (today.year % 100) * 10000L + today.month * 100L + today.day;
  run.summaryRow = task.interactive ? 18 : 22;
  run.output.countRow = run.summaryRow;
  task.person = ctx.os.keyboard.typedByPerson();
  task.syncedTo = 0;
  task.fileFailed = false;
  task.stopped = false;
  task.notes.clear();
  task.finishedNames.clear();
  task.finishedEnd = 0;
  task.finishedRecords = 0;
}

void processOneFile(Context& ctx, ProcessTask& task, const std::string& fileSpec, const std::string& displayName) {
  if (task.stopped) {
    tell(ctx, task, displayName + " was not handled: the run was ended before it.");
    task.fileFailed = true;
    return;
  }
  if (!task.deleting) guardOutput(ctx, task, displayName);
  const std::size_t firstNote = task.notes.size();
  const int messagesBefore = ctx.messagesShown;
  File source;
  const bool done = handleFile(ctx, task, fileSpec, displayName, source);
  source.release();  // a file not finished is let go unchanged; its lock goes with it
  // what the file's messages said goes into the summary too: on the screen the next one
  // overwrites it
  if (ctx.messagesShown != messagesBefore) task.notes.push_back(FileNote{ctx.lastMessage});
  for (std::size_t i = firstNote; i < task.notes.size(); ++i) task.notes[i].done = done;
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
  screen.write("Records: " + item(run.output.records));
  screen.locate(run.summaryRow, 52);
  screen.write("Rec Len: " + item(run.output.recordLength));
}

void finishRun(Context& ctx, ProcessTask& task) {
  RunState& run = task.run;
  if (run.output.prepared) {
    // A signal now waits until the output is finished and no longer needs the guard.
    SignalsHeld held;
    ErrorCode code = kOk;
    if (run.output.written) {
      code = writeOutOutput(run.output);
      if (code == kOk) code = run.output.file.writeAt(run.output.position, &kEndOfOutput, 1);
      if (code == kOk) code = run.output.file.sync();
    }
    ctx.os.files.dropSignalGuard();
    const ErrorCode closed = run.output.file.close();
    if (code == kOk) code = closed;
    if (code != kOk) refuse(ctx, task, code, run.output.name);
    // An empty output that no file finished would only stand in the way of the next run.
    if (code == kOk && !run.output.written && task.finishedNames.empty()) {
      code = ctx.os.files.remove(outputFileName(run.output.name));
      if (code == kOk) run.output.prepared = false;
    }
  }
  if (task.person) ctx.closingSummary = summaryOf(task);
}

}  // namespace bramble
