// The operator statistics history file DEHIST.SYS: where it is, its 96-byte records and dates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

struct Context;
class File;

inline constexpr int kHistoryRecordLength = 96;

/// The history directory for path operand `pathName` under setting `historyDirectory` (the
/// value of DEHSTDIR): empty, or ending in ":" or "\".
std::string historyDirectory(std::string_view pathName, std::string_view historyDirectory);

/// Records in a history file of `bytes` bytes: the length over 96, a half to the even neighbour.
long historyRecordCount(std::int64_t bytes);

/// The pre-task step of LISTOS, SHOWOS and PURGOS: turns `pathName` into the history directory,
/// opens DEHIST.SYS there into `ctx.historyFile` (created when missing) and counts its records.
/// An empty file is error 243; failures are shown and set `taskFailed`.
bool locateHistoryFile(Context& ctx);

/// One piece of work of one operator on one data file, as the entry program appended it.
struct HistoryRecord {
  std::array<char, kHistoryRecordLength> bytes{};  ///< as stored
  std::string recordType;  ///< "OH" for a statistics record
  std::string dataFile;
  std::string formatUsed;
  std::string entryDate;  ///< YYMMDD
  float keyRecords = 0;
  float keyStrokes = 0;
  float keySeconds = 0;  ///< negative when the work ran past midnight
  float keyTotalSeconds = 0;
  float verifyRecords = 0;
  float verifyStrokes = 0;
  float verifySeconds = 0;
  float verifyTotalSeconds = 0;
  float verifyCorrections = 0;
  std::string userId;

  bool isStatistics() const { return recordType == "OH"; }
};

/// The record held in `bytes`; a record cut short by the end of the file reads as if padded
/// with blanks. Numeric fields follow the number rule: blanks anywhere are ignored.
HistoryRecord historyRecordFrom(std::string_view bytes);

/// Reads record `n` (from 1) of an open history file.
ErrorCode readHistoryRecord(File& history, long n, HistoryRecord& record);

/// The number of a stored YYMMDD date, read with the number rule (a blank date is 0).
double dateNumber(std::string_view yymmdd);

/// The YYMMDD number of a command-line MMDDYY date: characters 5-6 followed by 1-4.
double commandDateNumber(std::string_view mmddyy);

/// Where a YYMMDD date number falls in time, for comparing and ordering dates: years 80-99
/// are 1980-1999, 00-79 are 2000-2079, and a blank date (0) stays below every real date.
double datePosition(double yymmdd);

/// The century of a stored YYMMDD date as two characters ("19", "20"; "00" for a blank date),
/// put in front of the date so that dates sort as `datePosition` orders them.
std::string centuryOf(std::string_view yymmdd);

/// A stored YYMMDD date shown as MMDDYY.
std::string shownDate(std::string_view yymmdd);

/// A command-line MMDDYY date shown as MM/DD/YY.
std::string slashedDate(std::string_view mmddyy);

}  // namespace bramble
