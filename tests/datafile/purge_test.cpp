// PURGE: deleted records removed, counts and the verification position adjusted, the file
// replaced only when the purged form is complete.
#include <gtest/gtest.h>

#include <filesystem>

#include "task_support.h"

namespace bramble::fixture {
namespace {

std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Purge, MovesRecordsDownAndKeepsTheFileLength) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(6, {2, 5});
  spec.verifiedCount = 4;
  spec.verifyPosition = 4;
  const std::string original = buildDataFile(spec);
  t.writeFile("X.DE", original);

  EXPECT_EQ(t.run("PURGE X"), 0);
  EXPECT_EQ(t.row(4), "X.DE Deleted records are being purged.");

  // In place: records 1, 3, 4, 6 at positions 1-4, the closing record at 5, positions 6 and 7
  // (the old closing record) NUL, the rest as it was, the block with the new counts.
  std::string expected = original;
  std::string kept = recordOf(original, 80, 1) + recordOf(original, 80, 3) + recordOf(original, 80, 4) +
                     recordOf(original, 80, 6) + closingRecord(false, 80, 4, 3, 80) + std::string(160, '\0');
  expected.replace(0, kept.size(), kept);
  auto* block = reinterpret_cast<std::uint8_t*>(expected.data()) + 768;
  writeInt16(block + status_field::kNextRecord, 5);
  writeInt16(block + status_field::kActiveCount, 4);
  writeInt16(block + status_field::kVerifyPosition, 3);
  EXPECT_EQ(t.readFile("X.DE"), expected);

  DataFileInfo info = describe(t, "X.DE");
  EXPECT_EQ(info.nextRecord, 5);
  EXPECT_EQ(info.activeCount, 4);
  EXPECT_EQ(info.verifiedCount, 4);
  EXPECT_EQ(info.verifyPosition, 3);
  EXPECT_EQ(filesIn(t.dir), std::vector<std::string>{"X.DE"});
}

TEST(Purge, DeletedRecordsAfterTheVerifyPositionLeaveIt) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(6, {5, 6});
  spec.verifiedCount = 3;
  spec.verifyPosition = 3;
  t.writeFile("X.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("PURGE X"), 0);
  DataFileInfo info = describe(t, "X.DE");
  EXPECT_EQ(info.nextRecord, 5);
  EXPECT_EQ(info.verifyPosition, 3);
  EXPECT_EQ(info.verifiedCount, 3);
}

TEST(Purge, WithoutDeletedRecordsOnlyTheCountsAreSetRight) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(6);
  std::string original = buildDataFile(spec);
  std::string stale = original;
  writeInt16(reinterpret_cast<std::uint8_t*>(stale.data()) + 768 + status_field::kActiveCount, 2);
  t.writeFile("X.DE", stale);
  EXPECT_EQ(t.run("PURGE X"), 0);
  EXPECT_EQ(t.readFile("X.DE"), original);
}

TEST(Purge, FileWithoutStatusBlockEndsAfterItsClosingRecord) {
  TestPlatform t;
  DataFileSpec spec;
  spec.recLength = 20;
  spec.crLf = true;
  spec.formatCodes = true;
  spec.statusBlock = false;
  spec.records = numberedRecords(60, {1, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                      27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                      47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58});
  spec.verifiedCount = 9;
  spec.verifyPosition = 9;
  t.writeFile("X.DE", buildDataFile(spec) + "\x1a");  // a copy's end-of-file mark
  EXPECT_EQ(t.run("PURGE X"), 0);

  DataFileSpec purged = spec;
  purged.records.clear();
  for (const Record& record : spec.records) {
    if (record.data[0] != kDeletedMark) purged.records.push_back(record);
  }
  purged.verifyPosition = 6;
  EXPECT_EQ(t.readFile("X.DE"), buildDataFile(purged));
  DataFileInfo info = describe(t, "X.DE");
  EXPECT_EQ(info.nextRecord, 9);
  EXPECT_EQ(info.verifyPosition, 6);
}

TEST(Purge, EmptyFileGetsItsClosingRecordBack) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(3, {1, 2, 3});
  t.writeFile("X.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("PURGE X"), 0);
  DataFileInfo info = describe(t, "X.DE");
  EXPECT_EQ(info.nextRecord, 1);
  EXPECT_EQ(info.activeCount, 0);
  EXPECT_EQ(t.readFile("X.DE").substr(0, 80), closingRecord(false, 80, 0, 0, 80));
}

TEST(Purge, RefusesDamagedAndOversizedFilesUntouched) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  DataFileSpec cut;
  cut.statusBlock = false;
  cut.records = numberedRecords(3);
  std::string cutBytes = buildDataFile(cut);
  cutBytes.resize(2 * 80 + 40 + 4);  // the closing record's text lands mid-record and ends early
  cutBytes.replace(200, 4, "\x1a" "80 ");
  DataFileSpec many;
  many.recLength = 2;
  many.statusBlock = false;
  many.records.assign(32767, Record{"AB", ""});
  Case cases[] = {
      {"cut mid-record", cutBytes, "Input past end of file!"},
      {"too many records", buildDataFile(many), "X.DE has more than 32766 records!  Split it into smaller files."},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DE", c.bytes);
    EXPECT_EQ(t.run("PURGE X"), 1) << c.what;
    EXPECT_NE(t.screenText().find(c.message + "\nTask Canceled!"), std::string::npos) << c.what << t.screenText();
    EXPECT_EQ(t.readFile("X.DE"), c.bytes) << c.what;
    EXPECT_EQ(filesIn(t.dir), std::vector<std::string>{"X.DE"}) << c.what;
  }
}

}  // namespace
}  // namespace bramble::fixture
