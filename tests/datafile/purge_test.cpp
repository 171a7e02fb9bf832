// PURGE: deleted records removed, counts and the verification position adjusted, the file
// replaced only when the purged form is complete.
#include <gtest/gtest.h>

#include "task_support.h"

namespace bramble::fixture {
namespace {

std::vector<std::string> namesIn(const TestPlatform& t) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : filesIn(t)) names.push_back(name);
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
  EXPECT_EQ(namesIn(t), std::vector<std::string>{"X.DE"});
}

TEST(Purge, CountsFollowTheKeptRecords) {
  struct Case {
    std::vector<int> deleted;
    int verifyPosition;
    int next, active, verifyAfter;
  } cases[] = {
      {{2, 5}, 4, 5, 4, 3},
      {{5, 6}, 3, 5, 4, 3},  // deleted after the verification position: it stays
      {{1, 2, 3}, 3, 4, 3, 0},
      {{}, 6, 7, 6, 6},
      {{1, 2, 3, 4, 5, 6}, 2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    DataFileSpec spec;
    spec.records = numberedRecords(6, c.deleted);
    spec.verifiedCount = 5;
    spec.verifyPosition = c.verifyPosition;
    t.writeFile("X.DE", buildDataFile(spec));
    EXPECT_EQ(t.run("PURGE X"), 0);
    DataFileInfo info = describe(t, "X.DE");
    EXPECT_EQ(info.nextRecord, c.next) << c.verifyPosition;
    EXPECT_EQ(info.activeCount, c.active) << c.verifyPosition;
    EXPECT_EQ(info.verifyPosition, c.verifyAfter) << c.verifyPosition;
    EXPECT_EQ(info.verifiedCount, 5) << c.verifyPosition;
  }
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
  // NUL records in place of the deleted ones would hide the closing record from the check: 150
  // of them fill more than 20 blocks of 128 bytes, and an end-of-file mark left behind by a copy
  // would be taken for the closing record.
  struct Case {
    const char* what;
    int records;
    std::vector<int> deleted;
    std::string after;
    int verifyAfter;
  } cases[] = {
      {"many deleted", 160, {}, "", 9},
      {"a mark after the closing record", 12, {1, 2, 3, 10}, "\x1a", 6},
  };
  for (int r = 10; r < 160; ++r) cases[0].deleted.push_back(r);
  for (const Case& c : cases) {
    TestPlatform t;
    DataFileSpec spec;
    spec.recLength = 20;
    spec.crLf = true;
    spec.formatCodes = true;
    spec.statusBlock = false;
    spec.records = numberedRecords(c.records, c.deleted);
    spec.verifiedCount = 9;
    spec.verifyPosition = 9;
    t.writeFile("X.DE", buildDataFile(spec) + c.after);
    EXPECT_EQ(t.run("PURGE X"), 0) << c.what;

    DataFileSpec purged = withoutDeleted(spec);
    purged.verifyPosition = c.verifyAfter;
    EXPECT_EQ(t.readFile("X.DE"), buildDataFile(purged)) << c.what;
    DataFileInfo info = describe(t, "X.DE");
    EXPECT_EQ(info.nextRecord, static_cast<int>(purged.records.size()) + 1) << c.what;
    EXPECT_EQ(info.verifyPosition, c.verifyAfter) << c.what;
  }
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
  Case cases[] = {
      {"cut mid-record", cutBytes, "X.DE is empty or not a valid Data Entry file!"},
      {"too many records", oversizedDataFile(), "X.DE has more than 32766 records!  Split it into smaller files."},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DE", c.bytes);
    EXPECT_EQ(t.run("PURGE X"), 1) << c.what;
    EXPECT_NE(t.screenText().find(c.message + "\nTask Canceled!"), std::string::npos) << c.what << t.screenText();
    EXPECT_EQ(t.readFile("X.DE"), c.bytes) << c.what;
    EXPECT_EQ(namesIn(t), std::vector<std::string>{"X.DE"}) << c.what;
  }
}

}  // namespace
}  // namespace bramble::fixture
