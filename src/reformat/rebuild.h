// The rebuilding of one data file's records by a reformat, and what the statements of the
// reformat work on while a record is rebuilt: the record, the output record being built, the
// work fields, the level, the budget of the record and the ways a statement leaves its marks.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "datafile/data_file.h"
#include "frame/text_format.h"
#include "platform/error_code.h"
#include "reformat/field_value.h"
#include "reformat/loaded_format.h"

namespace bramble {

class BufferedReader;
struct Context;
struct ReformatMemory;
struct OutputFile;

/// The rebuilding of one data file's records: reads them, finds each one's level, has the
/// level's reformat run on it (by `ReformatMemory::runner`, or the compiled program) and writes
/// the output records through the output file's writer.
class Rebuild {
 public:
  Rebuild(Context& ctx, OutputFile& output, ReformatMemory& memory, const DataFileInfo& info, int reformatNumber);

  /// Reads and rebuilds every record; false when the file was cancelled.
  bool rebuildRecords(BufferedReader& records);
  /// True once a write of the output failed (and was shown).
  bool outputFailed() const { return outputFailed_; }

  // What the statements of a reformat work on.

  /// `currentRecord`: the physical record as read; statements change it in place.
  std::string& record() { return record_; }
  /// The work fields *WF0 to *WF29.
  WorkFields& workFields() { return work_; }
  /// The level the record is in, and its number.
  const LevelFormat& level() const { return format_.levels[static_cast<std::size_t>(format_.currentLevel)]; }
  int levelNumber() const { return format_.currentLevel; }
  const LoadedFormat& format() const { return format_; }
  /// The record length of the data file, which CLEAR *RECORD and SET *RECORD fill to.
  int recordLength() const { return recordLength_; }

  /// Room for a text a statement builds (the value of a SET).
  std::string& scratch() { return scratch_; }
  /// Room for the longest text a concatenation makes, written in place.
  char* joined() { return joined_.data(); }
  /// What a runner has worked out of each work field since it was last stored: its number,
  /// and whether it counts as a number. A runner that keeps these forgets them at every store.
  struct WorkFieldNumber {
    double value = 0;
    bool valueKnown = false;
    bool numeric = false;
    bool numericKnown = false;
  };
  std::array<WorkFieldNumber, kWorkFields>& workFieldNumbers() { return workFieldNumbers_; }

  /// Appends `text` to the output record being built, as far as an output record can hold.
  void write(std::string_view text) {
    // Beyond the longest output record nothing could ever be written.
    constexpr auto kLongest = static_cast<std::size_t>(kMaxRecordLength);
    if (pendingSize_ >= kLongest) return;
    text = text.substr(0, kLongest - pendingSize_);
    copyText(pending_.data() + pendingSize_, text);
    pendingSize_ += text.size();
  }
  /// RECADV: the output record built so far goes out.
  void writeOutputRecord();

  /// Counts a statement about to run: false when the record has run its budget of statements,
  /// or has handled its budget of characters, and must not run another.
  bool startStatement() { return ++statements_ <= statementBudget_ && characters_ <= characterBudget_; }
  /// Counts `count` characters a statement handles.
  void handled(std::size_t count) { characters_ += static_cast<long>(count); }
  /// An undefined field was read: a syntax error after it, in this file, says so.
  void undefinedFieldRead();
  /// Cancels the file with the syntax error message (or the undefined-field one).
  void syntaxError();

 private:
  LevelFormat& current() { return format_.levels[static_cast<std::size_t>(format_.currentLevel)]; }
  LevelFormat& levelAt(int number) { return format_.levels[static_cast<std::size_t>(number)]; }
  void selectLevel();
  bool recordCodeMatches(int levelNumber);
  void applyLevel();
  void runStatements(int firstLine);
  void reportOutput(ErrorCode code);

  Context& ctx_;
  OutputFile& output_;
  ReformatMemory& memory_;
  LoadedFormat& format_;
  WorkFields& work_;
  const DataFileInfo& info_;
  const int reformatNumber_;
  const int recordCount_;
  const int recordLength_;
  const long statementBudget_;
  const long characterBudget_;
  int recordNumber_ = 0;
  long statements_ = 0;  // run for the record in hand
  long characters_ = 0;  // handled for the record in hand
  std::string record_;
  // `pendingOutput`: only what an output record can hold is kept
  std::array<char, kMaxRecordLength> pending_;
  std::size_t pendingSize_ = 0;
  std::string scratch_;
  std::string joined_ = std::string(kMaxTextLength, ' ');
  std::array<WorkFieldNumber, kWorkFields> workFieldNumbers_{};
  std::string cancelMessage_;
  bool cancelled_ = false;
  bool outputFailed_ = false;
};

}  // namespace bramble
