// The data-file check by both paths, and the records the tasks write.
#include "datafile/data_file.h"

#include <gtest/gtest.h>

#include "data_file_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::DataFileSpec;
using fixture::TestPlatform;

// Each call writes the same T.DE, so one platform can serve several cases in turn. The code is
// checked with EXPECT, which lets the test go on, so the info comes back after a refusal too and
// callers that expect kNotDataFile drop it.
DataFileInfo describe(TestPlatform& t, const std::string& bytes, ErrorCode expected = kOk) {
  t.writeFile("T.DE", bytes);
  DataFileInfo info;
  EXPECT_EQ(readDataFileInfo(*t.files, "T.DE", info), expected);
  return info;
}

TEST(StatusBlockPath, TakesEveryFieldFromTheBlock) {
  TestPlatform t;
  DataFileSpec spec;
  spec.formatCodes = true;
  spec.crLf = true;
  // Three of the 120 records are deleted, which sets the two counts apart: 120 in total, 117
  // active.
  spec.records = fixture::numberedRecords(120, {1, 60, 120});
  spec.verifiedCount = 100;
  spec.verifyPosition = 101;
  spec.keyOperator = "ANN";
  spec.verifyOperator = "BOB";
  spec.fileStatus = "KVB ";
  spec.processedDate = 911231;
  spec.verifyRule = 'R';
  spec.balanceRule = 'W';
  spec.formatName = "PAY";
  DataFileInfo info = describe(t, fixture::buildDataFile(spec));
  EXPECT_TRUE(info.hasStatusBlock);
  EXPECT_EQ(info.recLength, 80);
  EXPECT_TRUE(info.hasCrLf);
  EXPECT_TRUE(info.hasFormatCode);
  // 80 data bytes, 2 of format code and 2 of CR LF.
  EXPECT_EQ(info.physLength, 84);
  EXPECT_EQ(info.totalRecords(), 120);
  EXPECT_EQ(info.activeCount, 117);
  EXPECT_EQ(info.verifiedCount, 100);
  EXPECT_EQ(info.verifyPosition, 101);
  EXPECT_EQ(info.keyOperator, "ANN");
  EXPECT_EQ(info.verifyOperator, "BOB");
  EXPECT_EQ(info.fileStatus, "KVB ");
  EXPECT_FLOAT_EQ(info.processedDate, 911231);
  EXPECT_EQ(info.verifyRule, 'R');
  EXPECT_EQ(info.balanceRule, 'W');
  // The name field is eight bytes wide, so "PAY" comes back with five blanks.
  EXPECT_EQ(info.formatName, "PAY     ");
  EXPECT_EQ(info.statusBlockIndex, statusBlockIndexFor(info.fileSize));
  EXPECT_TRUE(statusBlockFits(info));
}

// Six records and the closing record take 7 x 80 = 560 bytes, which puts the block at index 4,
// counted from 1. With one byte more the block is still found. With two, the reader falls back on
// the SUB at byte 480, and 480 / 80 gives the same six records.
TEST(StatusBlockPath, IgnoresOneStrayByteButNotTwo) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = fixture::numberedRecords(6);
  std::string file = fixture::buildDataFile(spec);
  ASSERT_EQ(file.size(), 1024u);  // the block at bytes 768-1023
  DataFileInfo oneStray = describe(t, file + "\x1a");
  EXPECT_TRUE(oneStray.hasStatusBlock);
  EXPECT_EQ(oneStray.statusBlockIndex, 4);
  EXPECT_EQ(oneStray.totalRecords(), 6);
  // These two bytes must hold no SUB, or the search for the closing record would stop at them, as
  // in the last call.
  DataFileInfo twoStray = describe(t, file + "XY");
  EXPECT_FALSE(twoStray.hasStatusBlock);  // read through the closing record instead
  EXPECT_EQ(twoStray.totalRecords(), 6);
  describe(t, file + "\x1a\x1a", kNotDataFile);  // the stray SUB is taken for the closing record
}

TEST(ClosingRecordPath, ReadsTheClosingRecordForms) {
  struct Case {
    const char* name;
    // In the table the SUB is a literal of its own because \x takes in all hex digits that follow
    // it: "\x1a80" would be read as one escape.
    std::string closing;  // after 3 records of 80 bytes
    bool crLf;
    int recLength, verified, position, physLength;
    bool formatCode;
  } cases[] = {
      {"counts", std::string("\x1a" "80 12 7 ") + std::string(72, '\0'), false, 80, 12, 7, 80, false},
      {"as CONVERT writes it", std::string("\x1a" "FC80") + std::string(78, '\0'), false, 80, 0, 0, 82, true},
      {"with CR LF", std::string("\x1a" "80 12 7 ") + std::string(74, '\0'), true, 80, 12, 7, 82, false},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    std::string records;
    for (int i = 0; i < 3; ++i) {
      records += std::string(80, 'A' + static_cast<char>(i));
      // The order is fixed: data, format code, then CR LF. The closing texts say nothing about CR
      // LF, so the reader can learn of it from the records alone.
      if (c.formatCode) records += "01";
      if (c.crLf) records += "\r\n";
    }
    DataFileInfo info = describe(t, records + c.closing);
    EXPECT_FALSE(info.hasStatusBlock) << c.name;
    EXPECT_EQ(info.recLength, c.recLength) << c.name;
    EXPECT_EQ(info.hasFormatCode, c.formatCode) << c.name;
    EXPECT_EQ(info.hasCrLf, c.crLf) << c.name;
    EXPECT_EQ(info.verifiedCount, c.verified) << c.name;
    EXPECT_EQ(info.verifyPosition, c.position) << c.name;
    EXPECT_EQ(info.physLength, c.physLength) << c.name;
    // The count comes from where the SUB stands: 240 / 80, or 246 / 82 for the two longer forms.
    EXPECT_EQ(info.totalRecords(), 3) << c.name;
    // The closing record has no active count, so without a status block the total stands in for
    // it.
    EXPECT_EQ(info.activeCount, 3) << c.name;
    // "FC" tells that there is a format code but not which format, hence the eight-character
    // "Unknown "; without it the name is eight blanks.
    EXPECT_EQ(info.formatName, c.formatCode ? "Unknown " : "        ") << c.name;
    EXPECT_EQ(info.fileStatus, "    ") << c.name;
  }
}

TEST(ClosingRecordPath, ReadsOnIntoTheNextBlock) {
  TestPlatform t;
  // 127 bytes of data and the SUB as byte 128: the digits stand in the next block.
  std::string bytes = std::string(127, 'A') + "\x1a" + "127 5 4 " + std::string(119, '\0');
  // The search goes by blocks of 128 bytes, and here the block with the SUB ends right after it. A
  // reader that parsed that block alone would find no length and refuse the file.
  DataFileInfo info = describe(t, bytes);
  EXPECT_EQ(info.recLength, 127);
  EXPECT_EQ(info.verifiedCount, 5);
  EXPECT_EQ(info.verifyPosition, 4);
  EXPECT_EQ(info.totalRecords(), 1);
}

TEST(ClosingRecordPath, RefusesWhatIsNoDataFile) {
  TestPlatform t;
  std::string record(80, 'A');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "A"},
      {"starts with NUL", std::string(300, '\0')},
      {"starts with SUB", "\x1a" "80 0 0 "},
      {"no closing record", std::string(100, 'A')},
      {"record length 1", record + "\x1a" "1 0 0 "},
      {"record length 1025", record + "\x1a" "1025 0 0 "},
      {"no digits", record + "\x1a" "XX 0 0 "},
      // the record of length 2 ends after "\x1a" "0": its length would be read past its end
      {"length digits past the record", " 0\x1a" "02"},
      // 21 non-blank blocks without SUB after the closing record
      {"mark too far up", record + "\x1a" "80 0 0 " + std::string(72, '\0') + std::string(21 * 128, 'Z')},
  };
  for (const Case& c : cases) describe(t, c.bytes, kNotDataFile);
  // blank blocks do not count towards the 21
  DataFileInfo info = describe(t, record + "\x1a" "80 0 0 " + std::string(72, '\0') + std::string(30 * 128, ' '));
  EXPECT_EQ(info.recLength, 80);
}

TEST(ClosingRecordPath, ReadsTheCountsNoFurtherThanTheRecordsEnd) {
  TestPlatform t;
  // A closing record of 4 bytes cut in its counts, and bytes after it that are not its own.
  DataFileInfo info = describe(t, std::string("DATA") + "\x1a" "4 1" "7 9 ");
  EXPECT_EQ(info.recLength, 4);
  EXPECT_EQ(info.verifiedCount, 1);
  EXPECT_EQ(info.verifyPosition, 0);
  EXPECT_EQ(info.totalRecords(), 1);
  // cut by CHGLEN to 8 bytes and its format code: the last count ends at the record's end
  info = describe(t, std::string(8, 'D') + "01" + "\x1a" "FC8 3 5" + std::string(2, '\0'));
  EXPECT_EQ(info.recLength, 8);
  EXPECT_EQ(info.verifiedCount, 3);
  EXPECT_EQ(info.verifyPosition, 5);
}

TEST(ClosingRecordPath, TakesAnEarlierSubInTheSameBlockForTheMark) {
  TestPlatform t;
  // 10 + 3 + 67 = 80 bytes, so the real closing record starts at byte 80, in the same 128-byte
  // block as the SUB at byte 10. The first SUB in the block wins, and its digits end at the 'A'
  // after "40".
  std::string data = std::string(10, 'A') + "\x1a" "40" + std::string(67, 'A');
  DataFileInfo info = describe(t, data + "\x1a" "80 0 0 " + std::string(72, '\0'));
  EXPECT_EQ(info.recLength, 40);
}

TEST(CheckDataFile, RefusesStatusBlocksThatDoNotFitTheFile) {
  DataFileSpec spec;
  spec.records = fixture::numberedRecords(10);
  const std::string good = fixture::buildDataFile(spec);
  // Ten records and the closing record take 880 bytes, so the block starts at 1024 and is the last
  // 256 bytes of a 1280-byte file.
  const std::size_t block = good.size() - kStatusBlockSize;
  struct Case {
    const char* name;
    int offset;
    int value;
  } cases[] = {
      {"record length 0", status_field::kRecLength, 0},
      {"record length -5", status_field::kRecLength, -5},
      {"record length 2000", status_field::kRecLength, 2000},
      {"more records than bytes", status_field::kNextRecord, 500},
      {"next record 0", status_field::kNextRecord, 0},
      {"negative active count", status_field::kActiveCount, -1},
      {"more active than records", status_field::kActiveCount, 11},
  };
  // One 16-bit field is changed in a fresh copy, so each refusal has a single cause. Next record
  // 500 would mean 499 x 80 = 39920 bytes of records in a file of 1280, and 11 active records are
  // more than the 10 counted.
  for (const Case& c : cases) {
    TestPlatform t;
    std::string bytes = good;
    auto* b = reinterpret_cast<std::uint8_t*>(bytes.data() + block + static_cast<std::size_t>(c.offset));
    writeInt16(b, c.value);
    t.writeFile("BAD.DE", bytes);
    t.keyboard.type("x");
    EXPECT_EQ(t.run("PURGE BAD"), 1) << c.name;
    EXPECT_EQ(t.row(4), "BAD.DE is empty or not a valid Data Entry file!") << c.name;
  }
  TestPlatform cut;
  // 1180 bytes are left, with 156 of the block's 256.
  cut.writeFile("CUT.DE", good.substr(0, good.size() - 100));
  DataFileInfo info;
  ASSERT_EQ(readDataFileInfo(*cut.files, "CUT.DE", info), kOk);  // the block's start is still there
  // kOk from readDataFileInfo does not mean that the block is whole; a caller has to ask
  // statusBlockFits as well.
  EXPECT_FALSE(statusBlockFits(info));
}

TEST(DataFileCheck, RefusesAClosingRecordOutOfPlace) {
  // Without a status block the records are counted from where the closing record is found; one
  // that lies a few bytes off a record's end would be read as a part of the last record.
  DataFileSpec spec;
  spec.recLength = 20;
  spec.statusBlock = false;
  spec.records = fixture::numberedRecords(5, {2});
  const std::string good = fixture::buildDataFile(spec);
  std::string early = good;
  early.erase(4 * 20 + 5, 3);
  std::string late = good;
  late.insert(4 * 20 + 5, "XYZ");
  for (const std::string& bytes : {early, late}) {
    for (const char* tail : {"PURGE X", "SELECT X Y 1 5", "CHGLEN X 30", "MENUSPC X"}) {
      TestPlatform t;
      t.writeFile("X.DE", bytes);
      EXPECT_EQ(t.run(tail), 1) << tail;
      const bool shown = std::string(tail) != "MENUSPC X";  // MENUSPC shows no error
      EXPECT_EQ(t.row(4), shown ? "X.DE is empty or not a valid Data Entry file!" : "") << tail;
      EXPECT_EQ(filesIn(t), (std::map<std::string, std::string>{{"X.DE", bytes}})) << tail;
    }
    TestPlatform t;
    t.writeFile("X.DE", bytes);
    EXPECT_EQ(t.run("STATUS"), 0);  // still listed with what can be shown
    EXPECT_NE(t.screenText().find("X "), std::string::npos) << t.screenText();
  }
  TestPlatform t;
  t.writeFile("X.DE", good);
  EXPECT_EQ(t.run("PURGE X"), 0) << t.screenText();
}

TEST(ClosingRecordText, IsLaidOutAsTheEntryProgramReadsIt) {
  EXPECT_EQ(closingRecord(false, 80, 12, 7, 12), std::string("\x1a" "80 12 7 ") + std::string(3, '\0'));
  EXPECT_EQ(closingRecord(true, 80, 0, 0, 8, false), std::string("\x1a" "FC80") + std::string(3, '\0'));
  EXPECT_EQ(closingRecord(false, 1024, 32766, 32766, 6), std::string("\x1a" "1024 "));
}

TEST(StatusBlockPlacement, FollowsTheDataWithRoomForOneStrayByte) {
  struct Case {
    std::int64_t dataSize, index;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {255, 2}, {256, 2}, {257, 2}, {258, 3}, {1024, 5}};
  // The table agrees with (dataSize + 254) / 256 + 1, rounded down: 257 bytes still give block 2,
  // while 258 give block 3.
  for (const Case& c : cases) EXPECT_EQ(newStatusBlockIndex(c.dataSize), c.index) << c.dataSize;
  // at a remainder of 1 the block starts on the last filler byte of the closing record
  DataFileSpec spec;
  // 513 is 2 x 256 + 1, the remainder at which block and closing record share a byte. The closing
  // record fills bytes 510 to 512 and the block starts at 512.
  spec.recLength = 3;
  spec.records = fixture::numberedRecords(170);  // 171 records of 3 bytes: 513 bytes
  std::string bytes = fixture::buildDataFile(spec);
  EXPECT_EQ(bytes.size(), 768u);
  EXPECT_EQ(bytes.substr(510, 4), "\x1a" "3\x1bS");  // the closing blank is overwritten
  TestPlatform t;
  DataFileInfo info = describe(t, bytes);
  EXPECT_EQ(info.statusBlockIndex, 3);
  // The count is read from the block, so the lost blank does no harm to it.
  EXPECT_EQ(info.totalRecords(), 170);
  EXPECT_TRUE(statusBlockFits(info));
}

// The values stand at the edges of their fields: 32767 is the largest signed 16-bit number, -1
// must keep its sign, and the nine-character name is cut to eight. 261223 is below 2^24, so single
// precision holds it exactly.
TEST(StatusFields, RoundTripThroughTheBlock) {
  DataFileInfo info;
  info.recLength = 1024;
  info.hasCrLf = true;
  info.nextRecord = 32767;
  info.activeCount = 32766;
  info.verifiedCount = -1;
  info.processedDate = 261223;
  info.formatName = "LONGNAMEX";
  storeStatusFields(info);
  const std::uint8_t* b = info.statusBlock.data();
  EXPECT_EQ(b[0], 27);
  EXPECT_EQ(b[1], 'S');
  EXPECT_EQ(readInt16(b + status_field::kRecLength), 1024);
  // True is stored as -1, both bytes 0xFF, not as 1.
  EXPECT_EQ(readInt16(b + status_field::kHasCrLf), -1);
  EXPECT_EQ(readInt16(b + status_field::kNextRecord), 32767);
  EXPECT_EQ(readInt16(b + status_field::kVerifiedCount), -1);
  EXPECT_EQ(b[status_field::kVerifiedCount], 0xFF);
  EXPECT_FLOAT_EQ(readSingle(b + status_field::kProcessedDate), 261223);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + status_field::kFormatName), 8), "LONGNAME");
}

}  // namespace
}  // namespace bramble
