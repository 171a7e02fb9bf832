#include "reformat/reformat_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "datafile/data_file.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "platform/buffered_file.h"
#include "reformat/rebuild.h"

namespace bramble {
namespace {

constexpr std::string_view kSyntaxErrorMessage = "Reformat Syntax Error!  This file cancelled.";
constexpr std::string_view kUndefinedFieldMessage = "Undefined Field in a Reformat!";
constexpr std::string_view kContinuePrompt = "  Press Enter to continue.";
constexpr int kToneHertz = 800;
constexpr int kToneMilliseconds = 220;  // four timer ticks
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kEscKey = 27;

}  // namespace

Rebuild::Rebuild(Context& ctx, OutputFile& output, ReformatMemory& memory, const DataFileInfo& info, int reformatNumber)
    : ctx_(ctx),
      output_(output),
      memory_(memory),
      format_(memory.format),
      work_(memory.workFields),
      info_(info),
      reformatNumber_(reformatNumber),
      recordCount_(info.totalRecords()),
      recordLength_(info.recLength),
      statementBudget_(memory.statementBudget),
      characterBudget_(memory.characterBudget) {}

bool Rebuild::rebuildRecords(BufferedReader& records) {
  record_.assign(static_cast<std::size_t>(std::max(info_.physLength, 1)), ' ');
  for (recordNumber_ = 1; recordNumber_ <= recordCount_; ++recordNumber_) {
    std::size_t got = 0;
    ErrorCode code = records.read(record_.data(), record_.size(), got);
    if (code == kOk && got != record_.size()) code = kInputPastEnd;
    if (code != kOk) {
      showMessage(ctx_, code, "");
      return false;
    }
    if (record_[0] == kDeletedMark) continue;
    selectLevel();
    statements_ = 0;
    characters_ = 0;
    while (true) {
      applyLevel();
      if (cancelled_) return false;
      // A chain ends with the format's last level.
      if (!current().chained() || format_.currentLevel >= format_.lastLevel) break;
      ++format_.currentLevel;
    }
  }
  recordNumber_ = recordCount_;
  writeOutputRecord();
  return !cancelled_;
}

void Rebuild::selectLevel() {
  if (format_.currentLevel == 0) format_.currentLevel = 1;
  if (format_.lastLevel == 1) return;
  const std::string_view record = record_;
  const std::string_view formatCode = static_cast<std::size_t>(recordLength()) < record.size()
                                          ? record.substr(static_cast<std::size_t>(recordLength()), 2)
                                          : std::string_view();
  if (formatCode > "  ") {
    for (int l = 1; l <= format_.lastLevel; ++l) {
      if (levelAt(l).formatCode == formatCode) {
        format_.currentLevel = l;
        return;
      }
    }
  }
  if (recordCodeMatches(format_.currentLevel)) return;
  for (int l = 1; l <= format_.lastLevel; ++l) {
    if (recordCodeMatches(l)) {
      format_.currentLevel = l;
      return;
    }
  }
}

bool Rebuild::recordCodeMatches(int levelNumber) {
  const LevelFormat& l = levelAt(levelNumber);
  if (l.fieldCount < 1) return false;
  const FieldFormat& first = l.fields[0];
  return first.recordCode() && fieldText(record_, first) == first.prefillValue;
}

void Rebuild::applyLevel() {
  const int start = current().reformatTable[static_cast<std::size_t>(reformatNumber_)].start;
  if (start != 0) {
    runStatements(start + 1);
    return;
  }
  // A level without this reformat passes its records on as a plain copy does (the data bytes,
  // never the format code or the line end), unless the record is the continuation of a
  // chained level or an output record is being built.
  const bool continued = format_.currentLevel >= 1 && levelAt(format_.currentLevel - 1).chained();
  if (continued || pendingSize_ != 0) return;
  pendingSize_ = std::min({static_cast<std::size_t>(std::max(recordLength(), 0)), record_.size(), pending_.size()});
  std::memcpy(pending_.data(), record_.data(), pendingSize_);
  writeOutputRecord();
}

void Rebuild::writeOutputRecord() {
  // Until the task's first output record, the reformat in hand decides the records' form.
  if (!output_.written) {
    const int length = current().reformatTable[static_cast<std::size_t>(reformatNumber_)].outputLength;
    setOutputForm(output_, length > 0 ? length : recordLength(), info_.hasCrLf);
  }
  if (pendingSize_ != 0) {
    if (!outputFailed_) reportOutput(appendOutputRecord(ctx_, output_, std::string_view(pending_.data(), pendingSize_)));
    pendingSize_ = 0;
  }
  // The file's last record takes everything out to the output file.
  if (!outputFailed_ && recordNumber_ >= recordCount_) {
    reportOutput(writeOutOutput(output_));
  } else if (!outputFailed_ && outputBufferFull(output_)) {
    reportOutput(flushOutput(output_));
  }
}

void Rebuild::runStatements(int firstLine) {
  if (memory_.runner != nullptr) {
    memory_.runner(*this, firstLine);
  } else {
    runProgram(memory_.program, *this, firstLine);
  }
}

void Rebuild::undefinedFieldRead() { cancelMessage_ = kUndefinedFieldMessage; }

// A failed write is shown once; the record in hand is finished, then the file is cancelled.
void Rebuild::reportOutput(ErrorCode code) {
  if (code == kOk) return;
  showMessage(ctx_, code, "");
  outputFailed_ = true;
  cancelled_ = true;
}

void Rebuild::syntaxError() {
  if (cancelMessage_.empty()) cancelMessage_ = kSyntaxErrorMessage;
  Screen& screen = ctx_.os.screen;
  setPair(ctx_, 5);
  screen.showCursor(false);
  screen.locate(25, 1);
  std::string text = cancelMessage_;
  if (text.size() < 79) text.append(79 - text.size(), ' ');
  screen.write(text);
  screen.keepRow(25);  // a log of the run keeps it, though the next file's message overwrites it
  ctx_.errorReported = true;
  cancelled_ = true;
}

namespace {

// The end of a cancelled file: what it gave goes out (unless writing is what failed), then the
// tone and the wait for Enter.
void finishCancelled(Context& ctx, OutputFile& output, bool outputFailed) {
  if (!outputFailed) {
    if (ErrorCode code = writeOutOutput(output)) showMessage(ctx, code, "");
  }
  Screen& screen = ctx.os.screen;
  screen.tone(kToneHertz, kToneMilliseconds);
  setPair(ctx, 5);
  screen.locate(25, 51);
  screen.write(kContinuePrompt);
  screen.locate(25, 51);
  screen.showCursor(true);
  Keyboard& keys = ctx.os.keyboard;
  keys.discardTypedAhead();  // a key typed before the message was seen must not answer it
  while (true) {
    const Key key = keys.wait();
    if (!key.isExtended() && (key.code == kEnterKey || key.code == kEscKey)) break;
    if (keys.ended()) break;  // no one is there to press Enter: the run goes on
  }
  setPair(ctx, 4);
}

}  // namespace

bool reformatDataFile(Context& ctx, OutputFile& output, ReformatMemory& memory, BufferedReader& records,
                      const DataFileInfo& info, char selection) {
  const int number = selection - '0';
  if (number < 1 || number > kMaxReformatNumber) {
    showMessage(ctx, kBadReformatNumber, "");
    finishCancelled(ctx, output, false);
    return true;
  }
  const std::string formatDirectory = ctx.os.env.get("DEFMTDIR").value_or("");
  if (ErrorCode code = loadFormat(ctx.os.files, formatDirectory, info.formatName, memory.format)) {
    showMessage(ctx, code, info.formatName + ".FMT");
    finishCancelled(ctx, output, false);
    return true;
  }
  if (!memory.format.definesReformat(number)) {
    // Every level passes its records on as they are: say so, the operator asked for more.
    MessageFacts facts;
    facts.reformatNumber = number;
    showMessage(ctx, kReformatNotDefined, info.formatName + ".FMT", facts);
  }
  // The reformats of a format are compiled once, when it has been read.
  if (memory.program.generation != memory.format.generation) compileProgram(memory.format, memory.program);
  Rebuild rebuild(ctx, output, memory, info, number);
  if (rebuild.rebuildRecords(records)) return false;
  finishCancelled(ctx, output, rebuild.outputFailed());
  return true;
}

}  // namespace bramble
