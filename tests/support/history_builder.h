// Builds operator statistics history files (DEHIST.SYS) for tests and the sample data.
#pragma once

#include <string>
#include <vector>

namespace bramble::fixture {

/// One history record as the entry program appends it; numbers are written right-aligned in
/// their fields, texts padded with blanks.
struct HistoryEntry {
  std::string dataFile;
  std::string formatUsed;
  std::string entryDate;  ///< YYMMDD
  long keyRecords = 0;
  long keyStrokes = 0;
  long keySeconds = 0;
  long keyTotalSeconds = 0;
  long verifyRecords = 0;
  long verifyStrokes = 0;
  long verifySeconds = 0;
  long verifyTotalSeconds = 0;
  long verifyCorrections = 0;
  std::string userId;
  std::string recordType = "OH";
  std::string unused = "            ";  ///< bytes 85-96
};

/// The 96 bytes of `entry`.
std::string historyRecordBytes(const HistoryEntry& entry);

/// The bytes of a history file holding `entries` in order.
std::string buildHistory(const std::vector<HistoryEntry>& entries);

/// The sample history: four operators, three formats, dates from 12-27-1999 to 01-06-2000,
/// records without keying or without verifying, one keyed past midnight, one of another type.
std::vector<HistoryEntry> sampleHistory();

}  // namespace bramble::fixture
