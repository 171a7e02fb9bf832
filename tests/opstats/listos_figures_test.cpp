// LISTOS reports whose every figure was worked out by hand from the report rules: hours are
// seconds / 3600 rounded down, minutes (seconds - hours x 3600 + 30) / 60 rounded down,
// strokes per hour strokes / seconds x 3600 rounded; a negative time had 86,400 added.
#include <gtest/gtest.h>

#include "history_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::HistoryEntry;

HistoryEntry work(std::string format, std::string file, std::string date, std::string user) {
  HistoryEntry e;
  e.formatUsed = std::move(format);
  e.dataFile = std::move(file);
  e.entryDate = std::move(date);
  e.userId = std::move(user);
  return e;
}

void keyed(HistoryEntry& e, long records, long strokes, long seconds, long totalSeconds) {
  e.keyRecords = records;
  e.keyStrokes = strokes;
  e.keySeconds = seconds;
  e.keyTotalSeconds = totalSeconds;
}

void verified(HistoryEntry& e, long records, long strokes, long seconds, long totalSeconds, long corrections) {
  e.verifyRecords = records;
  e.verifyStrokes = strokes;
  e.verifySeconds = seconds;
  e.verifyTotalSeconds = totalSeconds;
  e.verifyCorrections = corrections;
}

// The printout of LISTOS by format for 1999 over `history`.
std::string reportByFormat(const std::vector<HistoryEntry>& history) {
  fixture::TestPlatform t;
  t.writeFile("DEHIST.SYS", fixture::buildHistory(history));
  EXPECT_EQ(t.run("LISTOS \"\" 1 010199 123199"), 0) << t.screenText();
  return t.printer.printed();
}

const std::string kHeading =
    "\n\n12-23-2026                 OPERATOR STATISTICS BY FORMAT              Page 1 \r\n"
    "                                 For the Period\r\n"
    "                              01/01/99 To 12/31/99\r\n"
    "\r\n"
    "Format   File      Date  Type U# Records Strokes   HrsMin    Total Stks/Hr Corrs\r\n"
    "\r\n";

TEST(ListosFigures, VerifyingPastMidnightCountsFromTheDayBefore) {
  // Verified from 23:55 to 00:05: the clock went from 86,100 s to 300 s, so the entry program
  // wrote 300 - 86,100 = -85,800 s.
  HistoryEntry late = work("PAYROLL", "PAY1230", "991230", "CAT");
  keyed(late, 40, 3200, 900, 960);
  verified(late, 40, 3180, -85800, 660, 2);
  HistoryEntry next = work("PAYROLL", "PAY1231", "991231", "ANN");
  keyed(next, 20, 1600, 400, 420);
  verified(next, 20, 1590, 300, 330, 1);
  const std::string expected =
      kHeading +
      // 900 s: 0 h, (900 + 30) / 60 = 15 min; 960 s: 990 / 60 = 16 min; 3200 / 900 x 3600 = 12800
      "PAYROLL  PAY1230  123099 KEY CAT     40     3200     0:15     0:16  12800\r\n"
      // -85800 + 86400 = 600 s: 630 / 60 = 10 min; 660 s: 690 / 60 = 11 min; 3180 / 600 x 3600 = 19080
      "                         VFY         40     3180     0:10     0:11  19080      2\r\n"
      // 400 s: 430 / 60 = 7 min; 420 s: 450 / 60 = 7 min; 1600 / 400 x 3600 = 14400
      "         PAY1231  123199 KEY ANN     20     1600     0: 7     0: 7  14400\r\n"
      // 300 s: 330 / 60 = 5 min; 330 s: 360 / 60 = 6 min; 1590 / 300 x 3600 = 19080
      "                         VFY         20     1590     0: 5     0: 6  19080      1\r\n"
      "\r\n"
      // 900 + 400 = 1300 s: 1330 / 60 = 22 min; 960 + 420 = 1380 s: 1410 / 60 = 23 min;
      // 4800 / 1300 x 3600 = 13292.3
      "******** Total           KEY         60     4800     0:22     0:23  13292\r\n"
      // the corrected 600 + 300 = 900 s: 930 / 60 = 15 min; 660 + 330 = 990 s: 1020 / 60 = 17 min;
      // 4770 / 900 x 3600 = 19080; 2 + 1 corrections
      "                         VFY         60     4770     0:15     0:17  19080      3\r\n"
      "\r\n"
      "\r\n"
      // one group: the grand total is its subtotal
      "** GRAND TOTAL           KEY         60     4800     0:22     0:23  13292\r\n"
      "                         VFY         60     4770     0:15     0:17  19080      3\r\n"
      "\f";
  EXPECT_EQ(reportByFormat({late, next}), expected);
}

TEST(ListosFigures, KeyingTimeWithoutARecordReachesTheSubtotalAndTheGrandTotal) {
  // An operator at the keying screen who finished no record: time, but 0 records and strokes.
  HistoryEntry idle = work("CLAIMS", "CLM1228", "991228", "DAN");
  keyed(idle, 0, 0, 240, 300);
  HistoryEntry busy = work("PAYROLL", "PAY1227", "991227", "ANN");
  keyed(busy, 120, 9840, 1800, 2100);
  HistoryEntry alsoIdle = work("PAYROLL", "PAY1228", "991228", "BOB");
  keyed(alsoIdle, 0, 0, 420, 480);
  const std::string expected =
      kHeading +
      // 240 s: (240 + 30) / 60 = 4 min; 300 s: 330 / 60 = 5 min; 0 strokes: 0 per hour
      "CLAIMS   CLM1228  122899 KEY DAN      0        0     0: 4     0: 5      0\r\n"
      "\r\n"
      // a group of that line alone: printed for its total time of 300 s
      "******** Total           KEY          0        0     0: 4     0: 5      0\r\n"
      "\r\n"
      // 1800 s: 1830 / 60 = 30 min; 2100 s: 2130 / 60 = 35 min; 9840 / 1800 x 3600 = 19680
      "PAYROLL  PAY1227  122799 KEY ANN    120     9840     0:30     0:35  19680\r\n"
      // 420 s: 450 / 60 = 7 min; 480 s: 510 / 60 = 8 min
      "         PAY1228  122899 KEY BOB      0        0     0: 7     0: 8      0\r\n"
      "\r\n"
      // 1800 + 420 = 2220 s: 2250 / 60 = 37 min; 2100 + 480 = 2580 s: 2610 / 60 = 43 min;
      // 9840 / 2220 x 3600 = 15956.8
      "******** Total           KEY        120     9840     0:37     0:43  15957\r\n"
      "\r\n"
      "\r\n"
      // 240 + 2220 = 2460 s: 2490 / 60 = 41 min; 300 + 2580 = 2880 s: 2910 / 60 = 48 min;
      // 9840 / 2460 x 3600 = 14400
      "** GRAND TOTAL           KEY        120     9840     0:41     0:48  14400\r\n"
      "\f";
  EXPECT_EQ(reportByFormat({idle, busy, alsoIdle}), expected);
}

}  // namespace
}  // namespace bramble
