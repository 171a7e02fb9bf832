/*
 * Turns error codes into the wording the user sees and puts it on the screen. A code goes from
 * `giveUp` or a direct caller to `showMessage`, which gets the sentence from `messageText`,
 * records it in the context and displays it. PROCESS and DELETE runs keep their screen and get the
 * text on row 25 without a pause, while other tasks print it in the normal flow and wait for a
 * key. `showNotice` follows the same two layouts but leaves the error state alone. The display
 * functions end with pair 4 set, so later output starts in the normal colour.
 */
#include "frame/messages.h"

#include "frame/context.h"
#include "frame/text_format.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

// Whether the subject stands in front of the text.
enum class Subject { kNone, kBefore };

// One fixed message. The lookup joins subject and text with nothing between them, so a `kBefore`
// text must begin with its own blank.
struct CatalogueEntry {
  ErrorCode code;
  Subject subject;
  const char* text;
};

// Texts that do not depend on the mode or on facts beyond the subject.
constexpr CatalogueEntry kCatalogue[] = {
    {kBadThruDate, Subject::kNone, "Invalid Thru Date entry!   Key date in YYMMDD format or leave blank."},
    {kFormatUnusable, Subject::kBefore, " Something is wrong with this files format!  Cannot Reformat it."},
    {kBadReformatNumber, Subject::kNone, "Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting."},
    {kBalancingRequired, Subject::kBefore, " Balancing is Required for this file!   File not processed."},
    {kVerificationRequired, Subject::kBefore, " Verification is Required for this file!   File not processed."},
    {kBadStatusSelection, Subject::kNone, "Invalid Status entry!   Key (KVBP), X's, or blanks in the appropriate columns."},
    {kFileInUse, Subject::kBefore, " is in use by another run!  Try again when it has finished."},
    {kChangedDuringRun, Subject::kBefore, " was changed by another program meanwhile!  It is left as it is."},
    {kHardLinked, Subject::kBefore, " has other hard links!  Copy it to a file of its own first."},
    {kWriteProtected, Subject::kBefore, " is write protected!  Permission denied."},
    {kCompletedFromStoppedRun, Subject::kBefore, " was completed from a stopped run's work!  Check it, then run again."},
    {kOldFormatVersion, Subject::kBefore, " not a Version 7 Format!  Item on menu will convert it."},
    {kExportNeedsFormat, Subject::kBefore, " is not exported without its format!  R exports its records whole."},
    {kHistoryEmpty, Subject::kNone, "DEHIST.SYS - the Operator Statistics History file is empty!"},
    {kNameHasExtension, Subject::kNone, "Invalid name!  Do not key a filename extension."},
    {kBadParameters, Subject::kNone, "Missing or invalid command parameters!"},
    {kInputEmpty, Subject::kBefore, " is empty!"},
    {kOutputExists, Subject::kBefore, " already exists on the disk!"},
    {kSameNames, Subject::kNone, "The 2 filenames must not be the same!"},
    {kCrLfPresent, Subject::kBefore, " already has CR/LF's in it!"},
    {kCrLfAbsent, Subject::kBefore, " does not have CR/LF's in it!"},
    {kBackupGiven, Subject::kNone, "Cannot process a .BAK file!  Rename it first."},
    {kTooManyRecords, Subject::kBefore, " has more than 32766 records!  Split it into smaller files."},
    {kNotDataFile, Subject::kBefore, " is empty or not a valid Data Entry file!"},
    {kOutOfMemory, Subject::kNone, "Out of memory!"},
    {kOutOfStringSpace, Subject::kNone, "Out of memory!"},
    {kPrinterTimeout, Subject::kNone, "Your printer has timed out!"},
    {kPrinterNotReady, Subject::kNone, "Your printer is not ready!"},
    {kPrinterOutOfPaper, Subject::kNone, "Your printer is out of Paper!"},
    {kBadFileName, Subject::kBefore, " is an invalid filename!"},
    {kFileNotFound, Subject::kBefore, " not found on disk!"},
    {kDeviceIoError, Subject::kNone, "Device I/O Error!  Diskette may be bad."},
    {kFileAlreadyExists, Subject::kNone, "File already exists!"},
    {kDiskFull, Subject::kNone, "Disk full!   Clear unwanted files."},
    {kInputPastEnd, Subject::kNone, "Input past end of file!"},
    {kBadFileNameLong, Subject::kBefore, " is an invalid filename!"},
    {kTooManyFiles, Subject::kNone, "Too many files!  Use a different disk."},
    {kDeviceUnavailable, Subject::kNone, "Invalid device!  Device not available."},
    {kPermissionDenied, Subject::kNone, "Permission denied!  File is locked or write protected."},
    {kDiskNotReady, Subject::kNone, "Insert diskette and close the drive door."},
    {kDiskMediaError, Subject::kNone, "Diskette bad!  Use a different diskette."},
    {kRenameAcrossDisks, Subject::kNone, "Rename accross disks!  Do not specify path for new name."},
    {kPathFileAccess, Subject::kNone, "Path/file access error!"},
    {kPathNotFound, Subject::kBefore, " is an invalid filename!"},
};

}  // namespace

std::string messageText(ErrorCode code, std::string_view subject, const MessageFacts& facts, MessageMode mode) {
  const std::string s(subject);
  const bool process = mode == MessageMode::kProcess;
  switch (code.number()) {
    case kTooManyMatches.number():
      return "Too many files with name " + s + (process ? " found to be processed." : " found to be deleted.");
    case kAlreadyProcessed.number():
      return s + " was processed on" + messageNumber(facts.processedDate) + ".   File not deleted.";
    case kStatusMismatch.number():
      return s + " has a status of (" + facts.fileStatus +
             (process ? ").  File not processed." : ").  File not deleted.");
    case kNothingMatches.number():
      return "No files with name " + s + (process ? " found to be processed." : " found to be deleted.");
    case kRecordLengthOutOfBounds.number():
      return messageNumber(facts.recordLength) + " for the new record length is out of bounds!";
    case kReformatNotDefined.number():
      return s + " has no Reformat" + messageNumber(facts.reformatNumber) + "!   Records copied as they are.";
    case kFirstRecordBeyondEnd.number():
      return s + " has only " + messageNumber(facts.recordCount) + " records in it!";
    case kExportOutputFailed.number():  // the subject is the host's reason
      return "Cannot write to standard output (" + s + ")!";
    default:
      break;
  }
  // The first row with the code wins, so a second row for the same code would never be reached. A
  // `kNone` row drops the subject even when one was passed.
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.code == code) return entry.subject == Subject::kBefore ? s + entry.text : std::string(entry.text);
  }
  // Reached by a code with neither a case nor a row: the user still gets its number, and
  // `facts.location` as the statement number.
  return "Error #" + messageNumber(code.number()) + " in statement #" + messageNumber(facts.location) + "!";
}

// `pair` counts from 1 and the array from 0: pair 6 reads `colours[5]`, which is 10 on 0 in the
// colour scheme. The index is not checked, so callers must pass 1 to 6.
void setPair(Context& ctx, int pair) {
  const ColourPair& colours = ctx.colours[static_cast<std::size_t>(pair - 1)];
  ctx.os.screen.setColour(colours.fg, colours.bg);
}

// Sets `errorReported`, which makes the run end with status 1, but leaves `taskFailed` as it is. A
// task can therefore report a problem here and carry on; `giveUp` is the call for stopping.
void showMessage(Context& ctx, ErrorCode code, std::string_view subject, const MessageFacts& facts) {
  Screen& screen = ctx.os.screen;
  ctx.errorReported = true;
  // With `processMode` off, the DELETE wording is chosen, even for tasks that are neither; only
  // the texts built with the mode differ.
  std::string text =
      cp437ForDisplay(messageText(code, subject, facts, ctx.processMode ? MessageMode::kProcess : MessageMode::kDelete));
  ++ctx.messagesShown;
  // Stored before the padding below, so `lastMessage` carries no trailing blanks from it.
  ctx.lastMessage = text;
  setPair(ctx, 5);
  // No key is awaited in this branch, so a run over many files is not held up by a message about
  // one of them.
  if (ctx.processMode || ctx.deleteMode) {
    screen.showCursor(false);
    screen.locate(25, 1);
    // The blanks wipe what a longer earlier message left on the row: a 50-character text gets 29
    // of them.
    if (text.size() < 79) text.append(79 - text.size(), ' ');
    // the bottom row holds 80 characters; more would scroll the selection screen away
    screen.write(std::string_view(text).substr(0, Screen::kColumns));
    screen.keepRow(25);  // a log of the run keeps it, though the next message overwrites it
  } else {
    screen.writeLine(text);
    setPair(ctx, 6);
    screen.write("Task Canceled!    Strike a key when ready . . .");
    ctx.os.keyboard.wait();
    setPair(ctx, 4);
    screen.showCursor(false);
    // "Task Canceled!" fills columns 1 to 14 and stays visible. The 35 blanks from column 15 cover
    // the remaining 33 characters of the prompt, so a change to that wording must be matched here.
    screen.locate(screen.row(), 15);
    screen.writeLine(std::string(35, ' '));
  }
  setPair(ctx, 4);
}

// Leaves `errorReported`, `messagesShown` and `lastMessage` untouched, so a notice does not change
// the exit status. The text is written as passed, without the `cp437ForDisplay` step that
// `showMessage` applies.
void showNotice(Context& ctx, std::string_view text) {
  Screen& screen = ctx.os.screen;
  setPair(ctx, 6);
  if (ctx.processMode || ctx.deleteMode) {
    // Cut first, then padded, so the line is always 79 or 80 characters long: it covers the old
    // text and still fits the row.
    std::string line(text.substr(0, Screen::kColumns));
    if (line.size() < 79) line.append(79 - line.size(), ' ');
    screen.showCursor(false);
    screen.locate(25, 1);
    screen.write(line);
    screen.keepRow(25);
  } else {
    // Ends a line that is only partly written, so that the notice starts on a row of its own.
    if (screen.column() != 1) screen.writeLine("");
    screen.writeLine(text);
  }
  setPair(ctx, 4);
}

// The flag is set after the message, which outside PROCESS and DELETE means after the key press.
// It does not unwind anything: the caller must still return, as the checks do with false.
void giveUp(Context& ctx, ErrorCode code, std::string_view subject, const MessageFacts& facts) {
  showMessage(ctx, code, subject, facts);
  ctx.taskFailed = true;
}

}  // namespace bramble
