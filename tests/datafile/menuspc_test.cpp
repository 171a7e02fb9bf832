// MENUSPC: each group head gets the number of command lines that follow it.
#include <gtest/gtest.h>

#include "task_support.h"

namespace bramble::fixture {
namespace {

// A menu record: its type character, a text, and `count` in columns 79-80.
Record menuRecord(const std::string& start, const std::string& count = "") {
  std::string data = start + " MENU TEXT";
  data.resize(78, ' ');
  return Record{data + count, "01"};
}

TEST(MenuSpec, CountsTheLinesOfEachGroup) {
  for (bool crLfAndCodes : {false, true}) {
    TestPlatform t;
    DataFileSpec spec;
    spec.crLf = crLfAndCodes;
    spec.formatCodes = crLfAndCodes;
    // A line before the first head counts towards nothing; a deleted head is a command line.
    spec.records = {menuRecord("x"), menuRecord("O", "77"), menuRecord("a"), menuRecord("b"), menuRecord("O"),
                    menuRecord("|O"), menuRecord("O", "XX")};
    const std::string original = buildDataFile(spec);
    t.writeFile("MENU.DE", original);
    EXPECT_EQ(t.run("MENUSPC MENU"), 0);
    EXPECT_EQ(t.row(4), "MENU.DE Command lines are being counted.");
    DataFileSpec counted = spec;
    counted.records = {menuRecord("x"), menuRecord("O", " 2"), menuRecord("a"), menuRecord("b"),
                       menuRecord("O", " 1"), menuRecord("|O"), menuRecord("O", " 0")};
    EXPECT_EQ(t.readFile("MENU.DE"), buildDataFile(counted));
  }
}

TEST(MenuSpec, GroupsOfManyLinesCountAtMost99) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = {menuRecord("O")};
  for (int i = 0; i < 150; ++i) spec.records.push_back(menuRecord("c"));
  spec.records.push_back(menuRecord("O"));
  for (int i = 0; i < 12; ++i) spec.records.push_back(menuRecord("c"));
  t.writeFile("MENU.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("MENUSPC MENU"), 0);
  std::string bytes = t.readFile("MENU.DE");
  EXPECT_EQ(recordOf(bytes, 80, 1).substr(78), "99");
  EXPECT_EQ(recordOf(bytes, 80, 152).substr(78), "12");
}

TEST(MenuSpec, OtherRecordLengthsAreLeftAloneSilently) {
  for (int length : {79, 81}) {
    TestPlatform t;
    DataFileSpec spec;
    spec.recLength = length;
    spec.records = {menuRecord("O"), menuRecord("a")};
    const std::string original = buildDataFile(spec);
    t.writeFile("MENU.DE", original);
    EXPECT_EQ(t.run("MENUSPC MENU"), 1);
    EXPECT_EQ(t.screenText(), std::string(25, '\n'));
    EXPECT_EQ(t.readFile("MENU.DE"), original);
  }
}

}  // namespace
}  // namespace bramble::fixture
