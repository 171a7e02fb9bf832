// LISTOS: the selection, the in-process sort, and the printed report line by line.
#include "opstats/listos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "fault_injection.h"
#include "history_builder.h"
#include "platform/file_system.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::HistoryEntry;
using fixture::TestPlatform;

// Runs LISTOS on small made-up histories and compares the printout, and calls its building blocks
// reportLine and byteOrder directly. entry derives strokes and times from the record counts, so
// figures can be worked out by head: 10 keyed records are 800 strokes, 200 s of keying and 210 s
// in all. listos writes the records to DEHIST.SYS, runs the command and keeps status, printout and
// screen; printedLines and bodyLines then cut the printout into lines. The last tests cover the
// sort order and failing file operations.
HistoryEntry entry(std::string format, std::string file, std::string date, std::string user, long keyRecords,
                   long verifyRecords) {
  HistoryEntry e;
  e.formatUsed = std::move(format);
  e.dataFile = std::move(file);
  e.entryDate = std::move(date);
  e.userId = std::move(user);
  e.keyRecords = keyRecords;
  e.keyStrokes = keyRecords * 80;
  e.keySeconds = keyRecords * 20;
  e.keyTotalSeconds = keyRecords * 21;
  e.verifyRecords = verifyRecords;
  e.verifyStrokes = verifyRecords * 80;
  e.verifySeconds = verifyRecords * 18;
  e.verifyTotalSeconds = verifyRecords * 19;
  e.verifyCorrections = verifyRecords / 10;
  return e;
}

// The printed lines without their CR LF; a page starts with a line holding the form feed.
std::vector<std::string> printedLines(const std::string& printed) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : printed) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // A printout ends with a form feed and no line feed after it, so the rest has to be added here
  // or that last line would be lost.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The report lines after the page headings: detail, subtotal and grand total lines.
std::vector<std::string> bodyLines(const std::string& printed) {
  std::vector<std::string> body;
  for (const std::string& line : printedLines(printed)) {
    // Headings are known by their words. " To " needs a blank on both sides, so it finds the line
    // with the period but not a line with Total. Blank lines go as well, so tests that use the
    // result say nothing about the spacing between groups.
    if (line.empty() || line == "\f" || line.find("STATISTICS") != std::string::npos ||
        line.find("For the Period") != std::string::npos || line.find(" To ") != std::string::npos ||
        line.find("Stks/Hr") != std::string::npos) {
      continue;
    }
    body.push_back(line);
  }
  return body;
}

struct Listing {
  int status = 0;
  std::string printed;
  std::string screen;
};

// Each call has a platform of its own, so the printout and the screen hold one run only, even
// where a test makes several listings.
Listing listos(const std::vector<HistoryEntry>& history, const std::string& parameters) {
  TestPlatform t;
  t.writeFile("DEHIST.SYS", fixture::buildHistory(history));
  Listing out;
  out.status = t.run("LISTOS \"\" " + parameters);
  out.printed = t.printer.printed();
  out.screen = t.screenText();
  return out;
}

TEST(ReportLine, FormatsTimesRatesAndWideNumbers) {
  struct Case {
    int order;
    std::string type;
    LineFigures figures;
    std::string line;
  } cases[] = {
      {1, "KEY", {120, 9840, 1800, 2100, 0},
       "PAYROLL  PAY1227  122799 KEY ANN    120     9840     0:30     0:35  19680"},
      // minutes are rounded and not carried: 3,599 seconds are 0 hours 60 minutes
      {1, "KEY", {80, 12400, 3599, 3600, 0},
       "PAYROLL  PAY1227  122799 KEY ANN     80    12400     0:60     1: 0  12403"},
      {1, "VFY", {30, 1000, 0, 89, 3},
       "PAYROLL  PAY1227  122799 VFY ANN     30     1000     0: 0     0: 1      0      3"},
      {1, "KEY", {12345678, 100000000, 360000, 400000, 0},
       "PAYROLL  PAY1227  122799 KEY ANN%12345678 %100000000   100: 0   111: 7 %1000000"},
      {2, "KEY", {1, 2, 3, 4, 0}, "PAY1227  PAYROLL  122799 KEY ANN      1        2     0: 0     0: 0   2400"},
      {3, "VFY", {1, 2, 3, 4, 5},
       "122799 PAY1227  PAYROLL  VFY ANN      1        2     0: 0     0: 0   2400      5"},
  };
  const ReportColumns columns{"PAYROLL ", "PAY1227 ", "122799", "ANN"};
  // A number too wide for its column is printed whole behind a % and pushes the rest to the right.
  // Minutes are rounded after the hours are taken off: 400,000 s are 111 hours and 400 s, and (400
  // + 30) / 60 gives 7. With 0 seconds there is nothing to divide by, and the rate is 0.
  for (const Case& c : cases) EXPECT_EQ(reportLine(c.order, columns, c.type, c.figures), c.line);
  EXPECT_EQ(reportLine(1, columns, "KEY", {}).size(), 73u);
  // A verify line is 7 characters longer than a keying line, for the corrections at its end.
  EXPECT_EQ(reportLine(1, columns, "VFY", {}).size(), 80u);
}

TEST(ListosReport, ZeroKeyingLeavesTheNamesForTheVerifyLine) {
  HistoryEntry verifyOnly = entry("PAYROLL", "PAY1227", "991227", "BOB", 0, 20);
  HistoryEntry keyOnly = entry("PAYROLL", "PAY1228", "991228", "DAN", 10, 0);
  keyOnly.verifyTotalSeconds = 300;  // verifying begun, nothing verified: not counted
  Listing run = listos({verifyOnly, keyOnly}, "1 010199 123199");
  ASSERT_EQ(run.status, 0) << run.screen;
  // BOB keyed nothing, so the verify line comes first in the group and carries the names. DAN's
  // 300 s of verifying must not reach the totals: BOB's 380 s alone give (380 + 30) / 60 = 6
  // minutes, where 680 s would give 11.
  std::vector<std::string> expected = {
      "PAYROLL  PAY1227  122799 VFY BOB     20     1600     0: 6     0: 6  16000      2",
      "         PAY1228  122899 KEY DAN     10      800     0: 3     0: 4  14400",
      "******** Total           KEY         10      800     0: 3     0: 4  14400",
      "                         VFY         20     1600     0: 6     0: 6  16000      2",
      "** GRAND TOTAL           KEY         10      800     0: 3     0: 4  14400",
      "                         VFY         20     1600     0: 6     0: 6  16000      2",
  };
  EXPECT_EQ(bodyLines(run.printed), expected);
}

TEST(ListosReport, WorkPastMidnightAddsADay) {
  HistoryEntry late = entry("PAYROLL", "PAY1227", "991227", "CAT", 10, 0);
  // -600 + 86,400 = 85,800 s, which is 23 hours and 3,000 s, or 50 minutes. The rate uses the
  // corrected time too: 800 / 85,800 x 3600 = 33.6, printed as 34.
  late.keySeconds = -600;
  Listing run = listos({late}, "1 010199 123199");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(bodyLines(run.printed)[0], "PAYROLL  PAY1227  122799 KEY CAT     10      800    23:50     0: 4     34");
}

TEST(ListosReport, TotalLabelsFollowTheOrder) {
  struct Case {
    std::string parameters;
    std::string title;
    std::string subtotal;
    std::string grandTotal;
  } cases[] = {
      {"1 010199 123199", "OPERATOR STATISTICS BY FORMAT", "******** Total           KEY", "** GRAND TOTAL           KEY"},
      {"2 010199 123199", "OPERATOR STATISTICS BY FILE", "******** Total           KEY", "** GRAND TOTAL           KEY"},
      {"3 010199 123199", "OPERATOR STATISTICS BY DATE", "****** Total             KEY", "** GRAND TOTAL           KEY"},
      {"1 010199 123199 Y", "STATISTICS SUMMARY BY FORMAT", "PAYROLL  Total           KEY", "** GRAND TOTAL           KEY"},
      {"2 010199 123199 Y", "STATISTICS SUMMARY BY FILE", "PAY1227  Total           KEY", "** GRAND TOTAL           KEY"},
      {"3 010199 123199 Y", "STATISTICS SUMMARY BY DATE", "122799 Total             KEY", "** GRAND TOTAL           KEY"},
      // any other order works as by format, without the title word
      {"7 010199 123199", "OPERATOR STATISTICS BY  ", "******** Total           KEY", "** GRAND TOTAL           KEY"},
  };
  // Both records share format, file and date, so whichever order is asked for makes a single
  // group. Both have verified records, which gives each total a second line.
  std::vector<HistoryEntry> history = {entry("PAYROLL", "PAY1227", "991227", "ANN", 10, 10),
                                       entry("PAYROLL", "PAY1227", "991227", "BOB", 5, 5)};
  for (const Case& c : cases) {
    Listing run = listos(history, c.parameters);
    ASSERT_EQ(run.status, 0) << c.parameters;
    EXPECT_NE(run.printed.find(c.title), std::string::npos) << c.parameters;
    std::vector<std::string> body = bodyLines(run.printed);
    ASSERT_GE(body.size(), 4u) << c.parameters;
    // The last four lines are the subtotal for KEY and VFY, then the grand total for KEY and VFY.
    // The fourth and second from the end are therefore the two KEY lines.
    EXPECT_EQ(body[body.size() - 4].substr(0, 28), c.subtotal) << c.parameters;
    // 10 records of ANN and 5 of BOB.
    EXPECT_EQ(body[body.size() - 4].substr(28, 11), "         15") << c.parameters;
    EXPECT_EQ(body[body.size() - 2].substr(0, 28), c.grandTotal) << c.parameters;
  }
}

TEST(ListosReport, SummaryPrintsOneKeyAndVerifyLinePerGroup) {
  Listing run = listos({entry("PAYROLL", "PAY1227", "991227", "ANN", 10, 10), entry("ORDERS", "ORD1", "991227", "BOB", 4, 0),
                        entry("PAYROLL", "PAY1228", "991228", "BOB", 5, 5)},
                       "1 010199 123199 Y");
  ASSERT_EQ(run.status, 0);
  // ORDERS comes first although it was written between the two PAYROLL records. The grand total is
  // rounded from the summed seconds and not from the printed minutes: 84 + 315 = 399 s give (399 +
  // 30) / 60 = 7, while the lines above show 1 and 5.
  std::string expected =
      "\n\n12-23-2026                 STATISTICS SUMMARY BY FORMAT               Page 1 \r\n"
      "                                 For the Period\r\n"
      "                              01/01/99 To 12/31/99\r\n"
      "\r\n"
      "Format   File      Date  Type U# Records Strokes   HrsMin    Total Stks/Hr Corrs\r\n"
      "\r\n"
      "ORDERS   Total           KEY          4      320     0: 1     0: 1  14400\r\n"
      "\r\n"
      "PAYROLL  Total           KEY         15     1200     0: 5     0: 5  14400\r\n"
      "                         VFY         15     1200     0: 5     0: 5  16000      1\r\n"
      "\r\n"
      "\r\n"
      "** GRAND TOTAL           KEY         19     1520     0: 6     0: 7  14400\r\n"
      "                         VFY         15     1200     0: 5     0: 5  16000      1\r\n"
      "\f";
  EXPECT_EQ(run.printed, expected);
}

TEST(ListosReport, ByOperatorGivesEachOperatorAPartOfItsOwn) {
  // BOB's record comes first in the history but ANN's part is printed first, so the operator has
  // to lead the sort key.
  Listing run = listos({entry("PAYROLL", "PAY1", "991227", "BOB", 5, 0), entry("PAYROLL", "PAY2", "991227", "ANN", 10, 0),
                        entry("ORDERS", "ORD1", "991228", "BOB", 3, 3)},
                       "1 010199 123199 N \"\" Y");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> lines = printedLines(run.printed);
  // The first part is ANN's from its first line: no empty part for the operator before her.
  ASSERT_GE(lines.size(), 9u);
  // Two line feeds open the page, so its title is at index 2 and the first detail line at index 8.
  EXPECT_NE(lines[2].find("Page 1 "), std::string::npos);
  EXPECT_EQ(lines[8].substr(0, 32), "PAYROLL  PAY2     122799 KEY ANN");
  // Each part has totals of its own: BOB's 3 and 5 records make 8, without ANN's 10. Total lines
  // name the operator on the VFY line as well, which the detail lines leave blank.
  std::vector<std::string> expected = {
      "PAYROLL  PAY2     122799 KEY ANN     10      800     0: 3     0: 4  14400",
      "******** Total           KEY ANN     10      800     0: 3     0: 4  14400",
      "** GRAND TOTAL           KEY ANN     10      800     0: 3     0: 4  14400",
      "ORDERS   ORD1     122899 KEY BOB      3      240     0: 1     0: 1  14400",
      "                         VFY          3      240     0: 1     0: 1  16000      0",
      "******** Total           KEY BOB      3      240     0: 1     0: 1  14400",
      "                         VFY BOB      3      240     0: 1     0: 1  16000      0",
      "PAYROLL  PAY1     122799 KEY BOB      5      400     0: 2     0: 2  14400",
      "******** Total           KEY BOB      5      400     0: 2     0: 2  14400",
      "** GRAND TOTAL           KEY BOB      8      640     0: 3     0: 3  14400",
      "                         VFY BOB      3      240     0: 1     0: 1  16000      0",
  };
  EXPECT_EQ(bodyLines(run.printed), expected);
  std::size_t parts = 0;
  // The page number starts again at 1 with each operator, so the count of first pages is the count
  // of parts.
  for (std::size_t at = run.printed.find("Page 1 "); at != std::string::npos; at = run.printed.find("Page 1 ", at + 1)) {
    ++parts;
  }
  EXPECT_EQ(parts, 2u);
  EXPECT_EQ(run.printed.find("Page 2"), std::string::npos);
  // each part ends with its grand total and a form feed
  EXPECT_NE(run.printed.find("14400\r\n\f\n\n"), std::string::npos);
  EXPECT_EQ(run.printed.back(), '\f');
}

TEST(ListosReport, APageHoldsLinesNineToSixtyAndRepeatsTheGroupKey) {
  std::vector<HistoryEntry> history;
  // Thirty records with a KEY and a VFY line each make 60 detail lines. Eight lines of heading
  // leave 52 on a page of 60, so 26 records fit and the 27th opens page 2.
  for (int i = 0; i < 30; ++i) history.push_back(entry("PAYROLL", "PAY" + std::to_string(i), "991227", "ANN", 1, 1));
  Listing run = listos(history, "1 010199 123199");
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> lines = printedLines(run.printed);
  // two line feeds and six heading lines, then lines 9 to 60 of the page
  std::size_t feed = 0;
  while (feed < lines.size() && lines[feed] != "\f") ++feed;
  ASSERT_LT(feed, lines.size());
  EXPECT_EQ(feed, 60u);
  // The form feed shares its line with the first of the two line feeds that open a page, so the
  // title is two lines further on.
  EXPECT_NE(lines[feed + 2].find("Page 2 "), std::string::npos);
  EXPECT_EQ(lines[feed + 8].substr(0, 9), "PAYROLL  ");  // the group key again at the top of the page
  // The last line of page 1 is a VFY line, which shows no names.
  EXPECT_EQ(lines[feed - 1].substr(0, 9), "         ");
}

TEST(ListosReport, EveryRecordOfALongSelectionReachesTheGrandTotal) {
  // Tens of thousands of records in seven groups, in the order of their lines.
  for (int records : {31000, 32000}) {
    std::vector<HistoryEntry> history;
    long strokes = 0;
    for (int i = 0; i < records; ++i) {
      HistoryEntry e = entry("F" + std::to_string(i % 7), "X", "991227", "ANN", 1, 0);
      e.keyStrokes = i % 100;  // a line read wrong takes another record's strokes, or none
      strokes += e.keyStrokes;
      history.push_back(e);
    }
    Listing run = listos(history, "1 010199 123199 Y");
    ASSERT_EQ(run.status, 0) << run.screen;
    std::vector<std::string> body = bodyLines(run.printed);
    ASSERT_GE(body.size(), 2u);
    // Nothing was verified, so the KEY line of the grand total is the last line.
    const std::string& grandTotal = body[body.size() - 1];
    // Cutting at 39 relies on a record count of five digits: 28 characters of label, 6 blanks and
    // the count.
    EXPECT_EQ(grandTotal.substr(0, 39), "** GRAND TOTAL           KEY      " + std::to_string(records)) << grandTotal;
    // The strokes of 100 records in a row add up to 4,950, so 31,000 records give 1,534,500. Seven
    // digits and two blanks fill the nine characters compared.
    EXPECT_EQ(grandTotal.substr(39, 9), "  " + std::to_string(strokes)) << grandTotal;
  }
}

TEST(ListosSelection, TakesTheDateRangeAcrossTheCenturyAndTheOperator) {
  std::vector<HistoryEntry> history = {
      entry("F", "A", "911130", "ANN", 1, 0), entry("F", "B", "911201", "ANN", 1, 0),
      entry("F", "C", "911231", "BOB", 1, 0), entry("F", "D", "920101", "ANN", 1, 0),
      entry("F", "E", "991231", "BOB", 1, 0), entry("F", "G", "000101", "ANN", 1, 0),
  };
  HistoryEntry other = entry("F", "X", "911215", "ANN", 1, 0);
  // Its date lies within the first range, which would select 3 records instead of 2 if the record
  // type were not checked.
  other.recordType = "XX";
  history.push_back(other);
  struct Case {
    std::string parameters;
    int selected;  // 0: none
  } cases[] = {
      {"1 120191 123191", 2},
      {"1 123191 120191", 0},
      {"1 120191 \"\"", 0},
      {"1 122999 010100", 2},
      {"1 010180 123179", 6},
      {"1 010180 123179 N BOB", 2},
      {"1 010180 123179 N ZED", 0},
  };
  for (const Case& c : cases) {
    Listing run = listos(history, c.parameters);
    if (c.selected == 0) {
      EXPECT_EQ(run.status, 1) << c.parameters;
      EXPECT_NE(run.screen.find("No records were selected - Task Canceled!"), std::string::npos) << c.parameters;
      EXPECT_EQ(run.printed, "") << c.parameters;
    } else {
      EXPECT_EQ(run.status, 0) << c.parameters;
      // The blank before the number keeps a longer number that ends in the same digit from
      // matching.
      EXPECT_NE(run.screen.find(" " + std::to_string(c.selected) + "  records are now being sorted."), std::string::npos)
          << c.parameters << "\n" << run.screen;
    }
  }
  Listing across = listos(history, "3 122999 010100");
  std::vector<std::string> body = bodyLines(across.printed);
  ASSERT_GE(body.size(), 4u);
  // In order 3 each date is a group, and here each has one detail line and one subtotal line. The
  // second date therefore starts at index 2.
  EXPECT_EQ(body[0].substr(0, 16), "123199 E        ");  // 1999 before 2000
  EXPECT_EQ(body[2].substr(0, 16), "010100 G        ");
}

TEST(Listos, LeavesNoFileButTheHistory) {
  // The selection is sorted in memory: no work file is written, whatever the operator id.
  std::string history = fixture::buildHistory({entry("PAYROLL", "PAY1227", "991227", "ANN", 10, 10)});
  TestPlatform t;
  t.env.set("DEUSERID", "../");
  t.writeFile("DEHIST.SYS", history);
  EXPECT_EQ(t.run("LISTOS \"\" 1 010199 123199"), 0);
  // The map holds names and contents, so this also shows that the history itself was not changed.
  EXPECT_EQ(filesIn(t.dir), (std::map<std::string, std::string>{{"DEHIST.SYS", history}}));

  // a printer that fails ends the report, and leaves nothing either
  t.printer.failWith(kPrinterNotReady);
  EXPECT_EQ(t.run("LISTOS \"\" 1 010199 123199"), 1);
  EXPECT_NE(t.screenText().find("Your printer is not ready!"), std::string::npos);
  EXPECT_EQ(filesIn(t.dir), (std::map<std::string, std::string>{{"DEHIST.SYS", history}}));
}

// The lines sorted as the byte order of `byteOrder` puts them.
std::vector<std::string> inByteOrder(const std::vector<std::string>& lines) {
  // byteOrder gets views and gives back positions, so lines has to stay alive and unchanged until
  // the strings are copied out.
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  std::vector<std::string> sorted;
  for (std::uint32_t index : byteOrder(views)) sorted.push_back(lines[index]);
  return sorted;
}

TEST(ListosOrder, IsByteOrderOfWholeLines) {
  // Numbers inside a line count as text: 12 comes before 9 because the byte 1 is below the byte 9.
  // Capitals come before small letters.
  EXPECT_EQ(inByteOrder({"\"B\",1", "\"A\",9", "\"a\",1", "\"A\",12", "\"19991231\",3", "\"20000101\",2"}),
            (std::vector<std::string>{"\"19991231\",3", "\"20000101\",2", "\"A\",12", "\"A\",9", "\"B\",1", "\"a\",1"}));

  // Lines of 24 bytes, lines with NUL bytes, a line that begins another, bytes above 127.
  const std::string same(23, 'K');
  // The length has to be given, since a plain C string would end at the NUL and leave "AB".
  const std::string nul("AB\0", 3);
  // "AB" begins the line with the NUL and has to come before it. The byte e9 has to follow 7f,
  // which a comparison of signed characters would turn round.
  const std::vector<std::string> lines = {same + "9", "AB", same, nul + "1", same + "1", nul, "\xe9", "KK\xff", "\x7f", ""};
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());  // std::string compares as unsigned bytes
  EXPECT_EQ(inByteOrder(lines), sorted);
}

TEST(ListosOrder, ManyLinesSortInByteOrderWhateverTheyShare) {
  // Thousands of lines of a few letters, NUL and a byte above 127, of every length up to 24,
  // most of them sharing long beginnings, some alike whole.
  std::vector<std::string> lines;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  // Six characters counted by hand, because the NUL among them would otherwise end the string
  // early.
  const std::string alphabet("\"AB9\0\xff", 6);
  const std::string shared = "\"FORMAT01\",123456789012";
  for (int i = 0; i < 6000; ++i) {
    std::string line = shared.substr(0, next(static_cast<std::uint32_t>(shared.size() + 1)));
    // The shared beginning has at most 23 characters, so next is asked for a number below 2 at the
    // least and never below 0. It then adds up to 24 less the present length, which keeps the line
    // within 24.
    for (std::uint32_t n = next(25 - static_cast<std::uint32_t>(line.size())); n > 0; --n) line += alphabet[next(6)];
    lines.push_back(line);
  }
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  // Lines that are alike cannot be told apart in the result, so their order among themselves is
  // not tested.
  EXPECT_EQ(inByteOrder(lines), sorted);
}

TEST(ListosFaults, AFailingFileOperationIsReportedOrChangesNothing) {
  std::string history = fixture::buildHistory(fixture::sampleHistory());
  const std::string command = "LISTOS \"\" 2 010180 123179 N \"\" Y";
  // The clean run and each faulty run start from this same history, so the operations counted in
  // the first are those made to fail in the others.
  const fixture::SetUpFiles setUp = [&](TestPlatform& t) { t.writeFile("DEHIST.SYS", history); };
  // The run without a fault comes first, because it supplies both the number of operations to go
  // through and the report to compare with.
  const fixture::CleanRun clean = fixture::runClean(command, setUp);
  ASSERT_EQ(clean.status, 0);
  const long operations = clean.operations;
  const std::string& report = clean.printed;
  ASSERT_GE(operations, 3);  // the history opened, measured and read, at the least
  int reported = 0;
  fixture::runWithEachFault(command, setUp, fixture::eachOperationFailing(operations, {EIO}),
                            [&](TestPlatform& t, const fixture::Fault& fault, int status) {
    // Whatever fails, the history has to keep its bytes, so this is checked before the status is
    // looked at.
    EXPECT_EQ(t.readFile("DEHIST.SYS"), history) << fault.what;
    if (status == 0) {
      // a failure that cannot matter: closing the history it only read, the way back to the
      // start directory
      EXPECT_EQ(t.printer.printed(), report) << fault.what;
      return;
    }
    ++reported;
    EXPECT_NE(t.screenText().find("Device I/O Error!"), std::string::npos) << fault.what << "\n" << t.screenText();
    EXPECT_EQ(filesIn(t.dir), (std::map<std::string, std::string>{{"DEHIST.SYS", history}})) << fault.what;
  });
  // Without this the test would also pass if no fault ever took effect. With 3 operations at least
  // 2 have to be reported.
  EXPECT_GT(reported, operations / 2);
}

}  // namespace
}  // namespace bramble
