// The operator statistics history file DEHIST.SYS: where it is, its 96-byte records and dates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/dates.h"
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

/// A numeric field as the entry program writes it, blanks, an optional sign and digits, with
/// blanks anywhere counting for nothing: its value into `value`. False for any other field,
/// which the full number rule reads. In line, since a report reads millions of them.
inline bool readPlainField(std::string_view field, double& value) {
  if (field.size() > 15) return false;
  const char* at = field.data();
  const char* end = at + field.size();
  while (at != end && *at == ' ') ++at;
  bool negative = false;
  if (at != end && (*at == '-' || *at == '+')) negative = *at++ == '-';
  long long whole = 0;  // 15 digits fit exactly
  bool digitSeen = false;
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit <= 9) {
      whole = whole * 10 + digit;
      digitSeen = true;
    } else if (*at != ' ') {
      return false;
    }
  }
  value = digitSeen ? static_cast<double>(negative ? -whole : whole) : 0;
  return true;
}

/// Where a field of a history record lies: its first byte (from 0) and its width.
struct HistoryField {
  std::string_view name;
  std::size_t from;
  std::size_t width;
  bool numeric;
};

/// The fields of a history record in the order they are stored; bytes 85-96 are not used.
inline constexpr HistoryField kHistoryFields[] = {
    {"recordType", 0, 2, false},          {"dataFile", 2, 8, false},         {"formatUsed", 10, 8, false},
    {"entryDate", 18, 6, false},          {"keyRecords", 24, 5, true},       {"keyStrokes", 29, 7, true},
    {"keySeconds", 36, 7, true},          {"keyTotalSeconds", 43, 7, true},  {"verifyRecords", 50, 5, true},
    {"verifyStrokes", 55, 7, true},       {"verifySeconds", 62, 7, true},    {"verifyTotalSeconds", 69, 7, true},
    {"verifyCorrections", 76, 5, true},   {"userId", 81, 3, false},
};

/// One piece of work of one operator on one data file, as the entry program appended it: the
/// 96 bytes as stored, split into their fields when they are asked for. Numeric fields follow
/// the number rule with blanks anywhere and are held as single-precision numbers.
struct HistoryRecord {
  std::array<char, kHistoryRecordLength> bytes{};

  std::string_view recordType() const { return text(0); }  ///< "OH" for a statistics record
  std::string_view dataFile() const { return text(1); }
  std::string_view formatUsed() const { return text(2); }
  std::string_view entryDate() const { return text(3); }  ///< YYMMDD
  float keyRecords() const { return number(4); }
  float keyStrokes() const { return number(5); }
  float keySeconds() const { return number(6); }  ///< negative when the work ran past midnight
  float keyTotalSeconds() const { return number(7); }
  float verifyRecords() const { return number(8); }
  float verifyStrokes() const { return number(9); }
  float verifySeconds() const { return number(10); }
  float verifyTotalSeconds() const { return number(11); }
  float verifyCorrections() const { return number(12); }
  std::string_view userId() const { return text(13); }
  /// The stored text of `field`.
  std::string_view text(const HistoryField& field) const { return {bytes.data() + field.from, field.width}; }

  bool isStatistics() const { return recordType() == "OH"; }

 private:
  std::string_view text(std::size_t field) const { return text(kHistoryFields[field]); }
  float number(std::size_t field) const {
    double value = 0;
    return static_cast<float>(readPlainField(text(field), value) ? value : otherNumber(text(field)));
  }
  /// A field that is not plain digits, read by the full number rule.
  static double otherNumber(std::string_view field);
};

/// The record held in `bytes`; a record cut short by the end of the file reads as if padded
/// with blanks. Numeric fields follow the number rule: blanks anywhere are ignored.
HistoryRecord historyRecordFrom(std::string_view bytes);

/// Reads record `n` (from 1) of an open history file.
ErrorCode readHistoryRecord(File& history, long n, HistoryRecord& record);

/// The number of a stored YYMMDD date, read with the number rule (a blank date is 0).
double dateNumber(std::string_view yymmdd);

/// A stored YYMMDD date as `compareDates` takes it: its number by the number rule, complete
/// when it is six digits of a valid month and day.
DateValue storedDate(std::string_view yymmdd);

/// A command-line MMDDYY date as the YYMMDD date it stands for: characters 5-6 followed by 1-4.
DateValue commandDate(std::string_view mmddyy);

/// The century of a stored YYMMDD date as two characters, from its two-digit year ("19" for
/// 80-99, "20" for 00-79; "00" for a blank date), put in front of the date so that the date
/// order sorts across 2000.
std::string centuryOf(std::string_view yymmdd);

/// A stored YYMMDD date shown as MMDDYY.
std::string shownDate(std::string_view yymmdd);

/// A command-line MMDDYY date shown as MM/DD/YY.
std::string slashedDate(std::string_view mmddyy);

}  // namespace bramble
