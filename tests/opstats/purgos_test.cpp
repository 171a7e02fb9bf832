// PURGOS: which records stay, the backup it keeps, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "history_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::HistoryEntry;
using fixture::TestPlatform;

HistoryEntry dated(std::string file, std::string date, std::string type = "OH") {
  HistoryEntry e;
  e.dataFile = std::move(file);
  e.formatUsed = "PAYROLL";
  e.entryDate = std::move(date);
  e.userId = "ANN";
  e.keyRecords = 10;
  e.recordType = std::move(type);
  e.unused = "kept as is  ";
  return e;
}

const std::vector<HistoryEntry> kHistory = {
    dated("A", "911230"), dated("B", "911231"), dated("C", "920101"),
    dated("D", "911215", "XX"), dated("E", "      "), dated("F", "000101"),
};

TEST(Purgos, KeepsTheStatisticsRecordsAfterTheThroughDate) {
  struct Case {
    std::string thru;
    std::string shown;
    std::string retained;  // files of the records that stay, in order
  } cases[] = {
      {"123191", "12/31/91", "CF"},
      {"010190", "01/01/90", "ABCF"},  // before every date: only the other type and the blank date go
      {"\"\"", "  /  /", "ABCF"},      // a blank date is 0: every dated statistics record stays
      {"123199", "12/31/99", "F"},     // 2000 comes after 1999
      {"123179", "12/31/79", ""},
      // A date that is not complete compares by its digits, as a plain number: never more goes
      // than those digits say.
      {"1231", "  /12/31", "ABC"},     // 3112: every record of the 1990s stays
      {"123291", "12/32/91", "C"},     // no such day: 911232
  };
  const std::string original = fixture::buildHistory(kHistory);
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("DEHIST.SYS", original);
    t.writeFile("DEHIST.BAK", "an older backup");
    EXPECT_EQ(t.run("PURGOS \"\" " + c.thru), 0) << c.thru;
    std::string expected;
    for (const HistoryEntry& e : kHistory) {
      if (c.retained.find(e.dataFile) != std::string::npos) expected += fixture::historyRecordBytes(e);
    }
    EXPECT_EQ(t.fileExists("DEHIST.SYS"), !c.retained.empty()) << c.thru;
    EXPECT_EQ(t.readFile("DEHIST.SYS"), expected) << c.thru;
    EXPECT_EQ(t.readFile("DEHIST.BAK"), original) << c.thru;
    std::string screen = t.screenText();
    EXPECT_NE(screen.find("DEHIST.SYS renamed to DEHIST.BAK\n"
                          "Purging all Op/Stat History records through " +
                          c.shown + "\n " + std::to_string(c.retained.size()) +
                          "  records were retained in the DEHIST.SYS file.\n"),
              std::string::npos)
        << c.thru << "\n"
        << screen;
  }
}

TEST(Purgos, ARecordCutShortIsKeptWhole) {
  std::string cut = fixture::historyRecordBytes(dated("G", "000102")).substr(0, 60);
  TestPlatform t;
  t.writeFile("DEHIST.SYS", fixture::buildHistory({dated("A", "911230")}) + cut);
  EXPECT_EQ(t.run("PURGOS \"\" 123191"), 0);
  EXPECT_EQ(t.readFile("DEHIST.SYS"), cut + std::string(36, ' '));
}

TEST(Purgos, HistoryUnderDehstdirAndAnEmptyOneStays) {
  TestPlatform t;
  t.makeDirectory("STATS");
  t.env.set("DEHSTDIR", "C:\\STATS");
  t.writeFile("STATS/DEHIST.SYS", fixture::buildHistory(kHistory));
  EXPECT_EQ(t.run("PURGOS \"\" 123191"), 0);
  EXPECT_EQ(t.readFile("STATS/DEHIST.BAK"), fixture::buildHistory(kHistory));
  EXPECT_EQ(t.readFile("STATS/DEHIST.SYS").size(), 2u * 96);

  TestPlatform partial;
  partial.writeFile("DEHIST.SYS", std::string(40, 'O'));
  EXPECT_EQ(partial.run("PURGOS \"\" 123191"), 1);
  EXPECT_EQ(partial.readFile("DEHIST.SYS"), std::string(40, 'O'));
  EXPECT_FALSE(partial.fileExists("DEHIST.BAK"));
}

}  // namespace
}  // namespace bramble
