/*
 * Turns operator statistics entries into fixed 96-byte records and supplies a ready set of them.
 * Each value is fitted to the width of its field, and the records are joined without header or
 * separator, so n entries give 96 * n bytes. The sample entries are built in memory by two
 * helpers, one filling the keying counts and one adding the verifying counts. A last pass then
 * writes start times by index.
 */
#include "history_builder.h"

#include <cstdio>

namespace bramble::fixture {
namespace {

// Cuts before it pads, so a long value loses its tail instead of shifting the fields behind it; an
// empty value gives all blanks.
std::string text(const std::string& value, std::size_t width) {
  std::string field = value.substr(0, width);
  field.resize(width, ' ');
  return field;
}

// A minus sign takes a column like a digit: -84600 in width 7 is one blank and six characters.
std::string number(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  return digits.size() >= width ? digits.substr(0, width) : std::string(width - digits.size(), ' ') + digits;
}

}  // namespace

// Order and widths are the file layout: 24 bytes of texts, 26 of keying counts, 31 of verifying
// counts, 3 of user id and the last 12, together 96.
std::string historyRecordBytes(const HistoryEntry& e) {
  return text(e.recordType, 2) + text(e.dataFile, 8) + text(e.formatUsed, 8) + text(e.entryDate, 6) +
         number(e.keyRecords, 5) + number(e.keyStrokes, 7) + number(e.keySeconds, 7) + number(e.keyTotalSeconds, 7) +
         number(e.verifyRecords, 5) + number(e.verifyStrokes, 7) + number(e.verifySeconds, 7) +
         number(e.verifyTotalSeconds, 7) + number(e.verifyCorrections, 5) + text(e.userId, 3) + text(e.unused, 12);
}

std::string buildHistory(const std::vector<HistoryEntry>& entries) {
  std::string bytes;
  for (const HistoryEntry& entry : entries) bytes += historyRecordBytes(entry);
  return bytes;
}

std::vector<HistoryEntry> sampleHistory() {
  auto keyed = [](std::string file, std::string format, std::string date, std::string user, long records,
                  long strokes, long seconds, long total) {
    HistoryEntry e;
    e.dataFile = std::move(file);
    e.formatUsed = std::move(format);
    e.entryDate = std::move(date);
    e.userId = std::move(user);
    e.keyRecords = records;
    e.keyStrokes = strokes;
    e.keySeconds = seconds;
    e.keyTotalSeconds = total;
    return e;
  };
  // Works on its own copy of the entry, so it can wrap a call of keyed and leaves the keying
  // counts as they were.
  auto verified = [](HistoryEntry e, long records, long strokes, long seconds, long total, long corrections) {
    e.verifyRecords = records;
    e.verifyStrokes = strokes;
    e.verifySeconds = seconds;
    e.verifyTotalSeconds = total;
    e.verifyCorrections = corrections;
    return e;
  };
  std::vector<HistoryEntry> h;
  h.push_back(keyed("PAY1227", "PAYROLL", "991227", "ANN", 120, 9840, 1800, 2100));
  // A record holds one user id for both halves, so a verifier other than the keyer gets a record
  // of his own with the keying counts at zero.
  h.push_back(verified(keyed("PAY1227", "PAYROLL", "991227", "BOB", 0, 0, 0, 0), 120, 9790, 1500, 1620, 14));
  h.push_back(keyed("ORD1227", "ORDERS", "991227", "CAT", 45, 2250, 600, 660));
  h.push_back(verified(keyed("CLM1228", "CLAIMS", "991228", "ANN", 80, 12400, 3599, 3700), 80, 12380, 3300, 3420, 9));
  // verifying was started and left without a record verified
  h.push_back(verified(keyed("PAY1228", "PAYROLL", "991228", "DAN", 150, 12300, 2400, 2520), 0, 0, 0, 300, 0));
  HistoryEntry other = keyed("SYSTEM", "", "991229", "ANN", 0, 0, 0, 0);
  other.recordType = "XX";
  h.push_back(other);
  h.push_back(verified(keyed("ORD1229", "ORDERS", "991229", "BOB", 60, 3000, 900, 960), 60, 2980, 840, 900, 3));
  // keyed from 23:45 to 00:15: the clock went past midnight
  h.push_back(keyed("PAY1230", "PAYROLL", "991230", "CAT", 200, 16400, -84600, 1980));
  h.push_back(verified(keyed("CLM1230", "CLAIMS", "991230", "DAN", 35, 5425, 1500, 1560), 35, 5400, 1380, 1440, 2));
  h.push_back(verified(keyed("PAY1231", "PAYROLL", "991231", "ANN", 90, 7380, 1200, 1260), 90, 7350, 1100, 1150, 6));
  h.push_back(verified(keyed("ORD0103", "ORDERS", "000103", "CAT", 75, 3750, 1000, 1100), 75, 3740, 950, 1000, 1));
  h.push_back(verified(keyed("PAY0103", "PAYROLL", "000103", "BOB", 180, 14760, 2700, 2880), 180, 14700, 2500, 2600, 11));
  h.push_back(keyed("CLM0104", "CLAIMS", "000104", "ANN", 50, 7750, 2000, 2100));
  h.push_back(verified(keyed("CLM0104", "CLAIMS", "000104", "DAN", 0, 0, 0, 0), 50, 7700, 1900, 2000, 5));
  // records keyed with no keying time counted
  h.push_back(keyed("ORD0104", "ORDERS", "000104", "CAT", 30, 1500, 0, 60));
  h.push_back(keyed("PAY0105", "PAYROLL", "000105", "DAN", 210, 17220, 3600, 3900));
  h.push_back(verified(keyed("PAY0105", "PAYROLL", "000105", "ANN", 0, 0, 0, 0), 210, 17150, 3300, 3480, 12));
  h.push_back(verified(keyed("ORD0105", "ORDERS", "000105", "BOB", 55, 2750, 780, 840), 55, 2740, 720, 780, 2));
  h.push_back(verified(keyed("CLM0105", "CLAIMS", "000105", "CAT", 40, 6200, 1700, 1800), 40, 6180, 1600, 1700, 4));
  h.push_back(verified(keyed("PAY0106", "PAYROLL", "000106", "BOB", 160, 13120, 2300, 2450), 160, 13050, 2100, 2200, 8));
  for (std::size_t i = 0; i < h.size(); ++i) {
    // the entry program's own note of when the work started
    char stamp[16];
    // Hours run from 08 to 16 and minutes step by 7: entry 10 gets "091000" and six blanks, which
    // fills the 12 bytes.
    std::snprintf(stamp, sizeof stamp, "%02zu%02zu00      ", 8 + i % 9, (i * 7) % 60);
    h[i].unused = stamp;
  }
  // Index 7 is PAY1230, the entry keyed past midnight; a record inserted before it moves the
  // index.
  h[7].unused = "234500      ";
  return h;
}

}  // namespace bramble::fixture
