// The history file: where it is found, how many records it holds, how a record and a date read.
#include "opstats/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "frame/text_format.h"
#include "history_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::HistoryEntry;
using fixture::TestPlatform;

// Covers the history file from the choice of its directory down to the dates in a record. Tables
// check the plain functions: historyDirectory joins setting and operand, historyRecordCount turns
// bytes into records, and the date functions order and print dates. Locating the file is checked
// through whole SHOWOS runs, because its outcome shows on the screen and on the disk.
// historyRecordFrom gets records that are whole, random or cut short, and the accessors read the
// fields back.
TEST(HistoryDirectory, FollowsTheSettingAndThePathOperand) {
  struct Case {
    std::string setting;
    std::string pathName;
    std::string directory;
  } cases[] = {
      {"C:\\STATS", "", "C:\\STATS\\"},
      {"C:\\STATS", "OLD", "C:\\STATS\\OLD\\"},
      {"C:\\STATS", "\\ARCH", "C:\\ARCH\\"},
      {"C:\\STATS", "D:X", "D:X\\"},
      {"C:\\STATS\\", "OLD", "C:\\STATS\\OLD\\"},
      {"c:\\stats  ", "", "C:\\STATS\\"},
      {"D:\\STATS", "C:X", "C:X\\"},  // another drive than the setting's: the operand as typed
      {"\\STATS", "D:X", "D:\\STATS\\X\\"},
      {"C:", "OLD", "OLD\\"},
      {"C:", "", ""},
      {"", "", ""},
      {"", "A:", "A:"},
      {"", "A:\\H", "A:\\H\\"},
  };
  // A plain operand is added below the setting, and one that starts with a backslash replaces the
  // setting's path but keeps its drive, so \ARCH gives C:\ARCH\. A setting without a drive takes
  // the operand's: \STATS with D:X gives D:\STATS\X\.
  for (const Case& c : cases) {
    EXPECT_EQ(historyDirectory(c.pathName, c.setting), c.directory) << c.setting << " | " << c.pathName;
  }
}

TEST(HistoryRecordCount, RoundsAHalfToTheEvenNeighbour) {
  std::pair<std::int64_t, long> cases[] = {{0, 0}, {47, 0}, {48, 0}, {49, 1}, {96, 1},
                                           {144, 2}, {200, 2}, {240, 2}, {336, 4}};
  // A record is 96 bytes. 48 / 96 = 0.5 goes down to 0 and 144 / 96 = 1.5 up to 2, while 240 / 96
  // = 2.5 goes down to 2 and 336 / 96 = 3.5 up to 4.
  for (auto [bytes, records] : cases) EXPECT_EQ(historyRecordCount(bytes), records) << bytes;
}

TEST(LocateHistoryFile, EmptyHistoryIsError243AndOnlyAnEmptyFileGoes) {
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    bool remains;
  } cases[] = {
      {"missing", false, "", false},
      {"no bytes", true, "", false},
      {"half a record", true, std::string(48, 'X'), true},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    if (c.exists) t.writeFile("DEHIST.SYS", c.bytes);
    EXPECT_EQ(t.run("SHOWOS"), 1) << c.what;
    EXPECT_NE(t.screenText().find("DEHIST.SYS - the Operator Statistics History file is empty!"), std::string::npos)
        << c.what;
    // The 48 bytes count as 0 records and bring the same message as a missing file, but they are
    // data and have to stay; a file of no bytes is removed.
    EXPECT_EQ(t.fileExists("DEHIST.SYS"), c.remains) << c.what;
    if (c.remains) {
      EXPECT_EQ(t.readFile("DEHIST.SYS"), c.bytes) << c.what;
    }
  }
}

TEST(LocateHistoryFile, FindsTheFileUnderDehstdir) {
  TestPlatform t;
  ::mkdir(t.dir.file("STATS").c_str(), 0755);
  ::mkdir(t.dir.file("STATS/OLD").c_str(), 0755);
  HistoryEntry entry;
  entry.dataFile = "ARCHIVED";
  t.writeFile("STATS/OLD/DEHIST.SYS", fixture::historyRecordBytes(entry));
  // The setting is in small letters and the directories on disk are in capitals, so the lookup has
  // to bridge the difference.
  t.env.set("DEHSTDIR", "c:\\stats");
  EXPECT_EQ(t.run("SHOWOS OLD"), 0);
  EXPECT_NE(t.screenText().find("ARCHIVED"), std::string::npos);
  // a directory that is not there is reported, and nothing is created
  EXPECT_EQ(t.run("SHOWOS NEW"), 1);
  EXPECT_NE(t.screenText().find("is an invalid filename!"), std::string::npos) << t.screenText();
  EXPECT_FALSE(t.fileExists("STATS/NEW"));
}

TEST(HistoryRecord, SplitsTheFieldsByTheNumberRule) {
  HistoryEntry entry;
  entry.dataFile = "PAY1227";
  entry.formatUsed = "PAYROLL";
  entry.entryDate = "991227";
  entry.keyRecords = 120;
  entry.keyStrokes = 9840;
  entry.keySeconds = -600;
  entry.keyTotalSeconds = 2100;
  entry.verifyRecords = 7;
  entry.verifyStrokes = 8;
  entry.verifySeconds = 9;
  entry.verifyTotalSeconds = 10;
  entry.verifyCorrections = 11;
  entry.userId = "ANN";
  std::string bytes = fixture::historyRecordBytes(entry);
  ASSERT_EQ(bytes.size(), 96u);
  HistoryRecord r = historyRecordFrom(bytes);
  EXPECT_TRUE(r.isStatistics());
  // Names come back at their full width of eight, with the trailing blank.
  EXPECT_EQ(r.dataFile(), "PAY1227 ");
  EXPECT_EQ(r.formatUsed(), "PAYROLL ");
  EXPECT_EQ(r.entryDate(), "991227");
  EXPECT_EQ(r.userId(), "ANN");
  float figures[] = {r.keyRecords(),    r.keyStrokes(),    r.keySeconds(),         r.keyTotalSeconds(),  r.verifyRecords(),
                     r.verifyStrokes(), r.verifySeconds(), r.verifyTotalSeconds(), r.verifyCorrections()};
  float expected[] = {120, 9840, -600, 2100, 7, 8, 9, 10, 11};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(figures[i], expected[i]) << i;
  EXPECT_EQ(std::string(r.bytes.data(), 96), bytes);

  // blanks anywhere are ignored, junk reads as far as it is a number
  bytes.replace(24, 5, "1 2 3");
  // Each replacement is as long as its field, so the later fields keep their places. Here the
  // inner blank is dropped and the x ends the number, which leaves -45.
  bytes.replace(29, 7, "  -4 5x");
  bytes.replace(36, 7, "ABCDEFG");
  r = historyRecordFrom(bytes);
  EXPECT_EQ(r.keyRecords(), 123);
  EXPECT_EQ(r.keyStrokes(), -45);
  EXPECT_EQ(r.keySeconds(), 0);
}

TEST(HistoryRecord, EveryNumericFieldReadsAsTheNumberRuleReadsIt) {
  // Fields of every width the record has, made of blanks, digits, signs, a point and a letter,
  // most of them blanks then digits as the entry program writes them.
  const struct {
    // The fields lie end to end: 24 + 5 = 29, 29 + 7 = 36, and so on to 76 + 5 = 81. The member
    // pointer lets one loop check all nine accessors.
    std::size_t from, width;
    float (HistoryRecord::*read)() const;
  } fields[] = {{24, 5, &HistoryRecord::keyRecords},    {29, 7, &HistoryRecord::keyStrokes},
                {36, 7, &HistoryRecord::keySeconds},    {43, 7, &HistoryRecord::keyTotalSeconds},
                {50, 5, &HistoryRecord::verifyRecords}, {55, 7, &HistoryRecord::verifyStrokes},
                {62, 7, &HistoryRecord::verifySeconds}, {69, 7, &HistoryRecord::verifyTotalSeconds},
                {76, 5, &HistoryRecord::verifyCorrections}};
  std::uint32_t seed = 4321;
  // The fixed seed makes a failure repeat on the next run. The upper bits are used because the low
  // bits of such a generator repeat after a short period.
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  const std::string alphabet = " 0123456789-+.A";
  std::string bytes(96, ' ');
  bytes.replace(0, 2, "OH");
  for (int i = 0; i < 20000; ++i) {
    for (const auto& f : fields) {
      std::string text(f.width, ' ');
      // The count runs from 0 to the full width, so entirely blank fields occur too.
      const std::size_t blanks = next(static_cast<std::uint32_t>(f.width + 1));
      for (std::size_t c = blanks; c < f.width; ++c) {
        // One record in four draws from all 15 characters; the others hold digits only after the
        // blanks.
        text[c] = i % 4 == 0 ? alphabet[next(15)] : static_cast<char>('0' + next(10));
      }
      bytes.replace(f.from, f.width, text);
    }
    const HistoryRecord r = historyRecordFrom(bytes);
    for (const auto& f : fields) {
      const std::string_view text = std::string_view(bytes).substr(f.from, f.width);
      // readNumber is the reference. Its result is narrowed to float as the accessors' results
      // are, so the two can be compared exactly.
      ASSERT_EQ((r.*f.read)(), static_cast<float>(readNumber(text, true))) << "\"" << text << "\"";
    }
  }
}

TEST(HistoryRecord, CutShortReadsAsPaddedWithBlanks) {
  HistoryRecord r = historyRecordFrom("OHPAY1227 PAYROLL 9912");
  EXPECT_TRUE(r.isStatistics());
  EXPECT_EQ(r.entryDate(), "9912  ");
  EXPECT_EQ(r.userId(), "   ");
  EXPECT_EQ(r.keyRecords(), 0);
  // The text has 22 characters, so 74 blanks fill it up to 96; the cut falls inside the date,
  // which starts at 18.
  EXPECT_EQ(std::string(r.bytes.data(), 96), "OHPAY1227 PAYROLL 9912" + std::string(74, ' '));
}

TEST(HistoryDates, CommandDatesTurnAroundAndTheCenturyWindowOrdersThem) {
  struct Case {
    const char* mmddyy;
    double number;  // characters 5-6, then 1-4, blanks ignored
    bool complete;
  } cases[] = {{"123191", 911231, true}, {"010300", 103, true}, {"      ", 0, false},
               {"  1231", 3112, false}, {"133191", 911331, false}};
  for (const Case& c : cases) {
    // The year moves to the front before blanks are dropped: "  1231" becomes "31  12" and reads
    // as 3112. The digits of 133191 are all there, but month 13 keeps it from being complete.
    EXPECT_EQ(commandDate(c.mmddyy).number, c.number) << c.mmddyy;
    EXPECT_EQ(commandDate(c.mmddyy).complete, c.complete) << c.mmddyy;
  }
  // A stored date already begins with its year, so nothing is turned: the blank drops out and
  // 91231 is left.
  EXPECT_EQ(storedDate("9 1231").number, 91231);
  EXPECT_FALSE(storedDate("9 1231").complete);

  // in time order: blank, 1980, 1999, 2000, 2079
  const char* dates[] = {"      ", "800101", "991231", "000101", "791231"};
  for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(compareDates(storedDate(dates[i]), storedDate(dates[i + 1])), 0) << dates[i];
  // a short date compares by its digits: through 1231 keeps every record of 1992
  EXPECT_GT(compareDates(storedDate("920806"), commandDate("  1231")), 0);

  // This agrees with the order above: 99 belongs to the 1900s and 00 to the 2000s, while a blank
  // date has no century and sorts first.
  EXPECT_EQ(centuryOf("991231"), "19");
  EXPECT_EQ(centuryOf("000101"), "20");
  EXPECT_EQ(centuryOf("      "), "00");
  EXPECT_EQ(shownDate("991227"), "122799");
  EXPECT_EQ(slashedDate("122799"), "12/27/99");
  EXPECT_EQ(slashedDate("      "), "  /  /  ");
}

}  // namespace
}  // namespace bramble
