// SELECT: a range of records into a new file, deleted records left out, a fresh status block.
#include <gtest/gtest.h>

#include "task_support.h"

namespace bramble::fixture {
namespace {

// The file status and the processed date are filled in so that a copy which failed to reset them
// would differ from copyOf. Records 3 and 4 are deleted and lie before the verification position
// 5, so they affect the counts of a copy.
DataFileSpec forty() {
  DataFileSpec spec;
  spec.recLength = 30;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.records = numberedRecords(40, {3, 4});
  spec.verifiedCount = 5;
  spec.verifyPosition = 5;
  spec.verifyOperator = "BOB";
  spec.fileStatus = "KV P";
  spec.processedDate = 261201;
  spec.verifyRule = 'R';
  spec.formatName = "PAY";
  return spec;
}

// `spec` with records `first` to `last` that are not deleted and the counts of a fresh copy.
DataFileSpec copyOf(DataFileSpec spec, int first, int last, int verified, int position) {
  std::vector<Record> records;
  // With `first` above `last` the loop takes nothing, which gives the expected form of an empty
  // copy.
  for (int r = first; r <= last; ++r) {
    const Record& record = spec.records[static_cast<std::size_t>(r - 1)];
    if (record.data[0] != kDeletedMark) records.push_back(record);
  }
  spec.records = records;
  spec.verifiedCount = verified;
  spec.verifyPosition = position;
  spec.fileStatus = "    ";
  spec.processedDate = 0;
  return spec;
}

// The verified count and position follow the kept records up to the source's position 5: range 1
// to 10 keeps 1, 2 and 5 of them, giving 3, range 5 to 6 gives 1, and a range from 30 on gives 0.
// An end past the file is cut to record 40. A reversed range is no error; it makes a file without
// records.
TEST(Select, CopiesTheRangeWithoutDeletedRecords) {
  struct Case {
    std::string tail;
    int first, last, verified, position;
    std::string line;
  } cases[] = {
      {"SELECT A B 1 10", 1, 10, 3, 3, "A.DE Records 1 to 10 are being copied to B.DE"},
      {"SELECT A B 30 99", 30, 40, 0, 0, "A.DE Records 30 to 40 are being copied to B.DE"},
      {"SELECT A B.X 5 6", 5, 6, 1, 1, "A.DE Records 5 to 6 are being copied to B.X"},
      {"SELECT A B 10 5", 10, 5, 0, 0, "A.DE Records 10 to 5 are being copied to B.DE"},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    std::string source = buildDataFile(forty());
    // Totals and the bytes past the known fields: the totals start at 0, the rest is carried.
    source[source.size() - 256 + status_field::kBatchTotals] = 0x40;
    source[source.size() - 1] = 'Z';
    t.writeFile("A.DE", source);
    EXPECT_EQ(t.run(c.tail), 0) << c.tail;
    EXPECT_EQ(t.row(4), c.line);
    std::string expected = buildDataFile(copyOf(forty(), c.first, c.last, c.verified, c.position));
    // Only the carried last byte is added here. The batch totals stay as the builder writes them,
    // so the 0x40 set in the source must not reach the copy.
    expected.back() = 'Z';
    // A target name without an extension gets .DE, and one that has its own keeps it.
    const std::string target = c.tail.find("B.X") != std::string::npos ? "B.X" : "B.DE";
    EXPECT_EQ(t.readFile(target), expected) << c.tail;
    EXPECT_EQ(t.readFile("A.DE"), source);
  }
}

TEST(Select, TargetOfAFileWithoutStatusBlockHasNone) {
  TestPlatform t;
  DataFileSpec spec = forty();
  spec.statusBlock = false;
  t.writeFile("A.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("SELECT A B 2 6"), 0);
  // Records 2, 5 and 6 are kept; 2 and 5 lie within the verified part, hence 2 and 2.
  EXPECT_EQ(t.readFile("B.DE"), buildDataFile(copyOf(spec, 2, 6, 2, 2)));
}

// Range errors arise in the copy itself and carry the extra line; a missing or existing target
// name is refused earlier, without it. Naming the source as its own target falls under the
// existing-name check, which keeps it from being overwritten.
TEST(Select, RefusesBadRangesAndNamesBeforeItMakesTheTarget) {
  struct Case {
    std::string tail;
    std::string message;
    bool copyFailed;  // "Copy not completed!" before the message
  } cases[] = {
      {"SELECT A B 41 50", "A.DE has only  40 records in it!", true},
      {"SELECT A B 0 5", "Error # 63 in statement # 0!", true},
      {"SELECT A B -3 5", "Error # 63 in statement # 0!", true},
      {"SELECT A B", "Error # 63 in statement # 0!", true},  // no range: the first record is 0
      {"SELECT A", "Missing or invalid command parameters!", false},
      {"SELECT A A.DE 1 5", "A.DE already exists on the disk!", false},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    std::string source = buildDataFile(forty());
    t.writeFile("A.DE", source);
    EXPECT_EQ(t.run(c.tail), 1) << c.tail;
    std::string screen = t.screenText();
    EXPECT_NE(screen.find(c.message + "\nTask Canceled!"), std::string::npos) << c.tail << "\n" << screen;
    // Compared with the flag in both directions, so the line must also be absent where the copy
    // had not begun.
    EXPECT_EQ(screen.find("Copy not completed!\n" + c.message) != std::string::npos, c.copyFailed) << screen;
    EXPECT_FALSE(t.fileExists("B.DE")) << c.tail;
    // Without a target name, adding the default extension to nothing would give a file called
    // ".DE".
    EXPECT_FALSE(t.fileExists(".DE")) << c.tail;
    EXPECT_EQ(t.readFile("A.DE"), source);
  }
}

TEST(Select, CopyNotCompletedBlinksInTheErrorColour) {
  TestPlatform t;
  t.writeFile("A.DE", buildDataFile(forty()));
  EXPECT_EQ(t.run("SELECT A B 50 60"), 1);
  // Stops the test if the text is elsewhere, since the colour below is read from the first cell of
  // this row.
  ASSERT_EQ(t.row(4), "Copy not completed!");
  EXPECT_EQ(t.screen.cell(4, 1).fg, 12 + 16);
}

}  // namespace
}  // namespace bramble::fixture
