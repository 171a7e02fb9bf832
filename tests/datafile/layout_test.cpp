// One data file stated byte by byte: where its records, its closing record and its status
// block stand and what every byte of the block holds, worked out by hand from the layout the
// entry program reads (not from the code's field offsets). The fixture builder, the reader and
// the writer of the status fields are each held against this one statement.
#include "datafile/data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "data_file_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

// The file: 300 records of 80 bytes with a format code and CR LF, 84 bytes each; records 1,
// 150 and 300 deleted; 260 verified, verification up to record 261; keyed by ANN, verified by
// BOB, processed on 911231, status "KVB ", verification required, balancing wanted, format PAY.
// Record n starts at (n - 1) x 84. The closing record follows the 300th at 300 x 84 = 25200;
// the 25284 bytes up to its end fill 98 blocks of 256 and 196 bytes of block 99, so the status
// block is block 100, bytes 99 x 256 = 25344 to 25599, and NUL fills 25284 to 25343.
constexpr std::size_t kBlockStart = 25344;
constexpr std::size_t kFileSize = 25600;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// A record of the file: its 80 data bytes, format code 01 and CR LF.
std::string record(const std::string& text) { return text + std::string(80 - text.size(), ' ') + "01\r\n"; }

struct Span {
  std::size_t offset;
  std::string bytes;
  const char* what;
  bool carried = false;  ///< bytes the system carries unchanged (0 in a file it builds)
};

// The 256 bytes of the status block, in order, offsets from the block's first byte. Integers
// are 16-bit little-endian; the counts above 255 show the byte order.
const Span kStatusBlock[] = {
    {0, bytes({0x1B, 'S'}), "marker ESC S"},
    {2, bytes({0x50, 0x00}), "record length 80"},
    {4, bytes({0xFF, 0xFF}), "CR LF: -1"},
    {6, bytes({0x2D, 0x01}), "next record 301 = 0x012D"},
    {8, bytes({0x29, 0x01}), "active count 297 = 0x0129"},
    {10, bytes({0x04, 0x01}), "verified count 260 = 0x0104"},
    {12, bytes({0x05, 0x01}), "verification position 261 = 0x0105"},
    {14, "ANN", "keying operator"},
    {17, "BOB", "verifying operator"},
    {20, bytes({0xF0, 0x77, 0x5E, 0x49}), "processed date 911231.0, single precision 0x495E77F0"},
    {24, "KVB ", "file status"},
    {28, std::string(19 * 8, '\0'), "19 batch totals, double precision", true},
    {180, "R", "verification rule"},
    {181, "W", "balancing rule"},
    {182, "PAY     ", "format name"},
    {190, std::string(66, '\0'), "not used", true},
};

// The block as the table states it; `carriedFill` stands in the carried spans.
std::string statusBlockBytes(char carriedFill = '\0') {
  std::string block;
  for (const Span& s : kStatusBlock) {
    EXPECT_EQ(s.offset, block.size()) << s.what;  // the table leaves no gap and no overlap
    block += s.carried ? std::string(s.bytes.size(), carriedFill) : s.bytes;
  }
  EXPECT_EQ(block.size(), 256u);
  return block;
}

// The closing record: SUB, "FC", the length, a blank, the verified count, a blank, the
// position, a blank, then NUL to the 84 bytes of a record.
constexpr std::size_t kClosingAt = 25200;
const std::string kClosingRecord = "\x1a" "FC80 260 261 " + std::string(70, '\0');

// The parts of the file before the status block, offsets from the start of the file.
const Span kFileParts[] = {
    {0, record("|ECORD 0001"), "record 1, deleted"},
    {84, record("RECORD 0002"), "record 2"},
    {149 * 84, record("|ECORD 0150"), "record 150, deleted"},
    {299 * 84, record("|ECORD 0300"), "record 300, deleted"},
    {kClosingAt, kClosingRecord, "closing record"},
    {25284, std::string(60, '\0'), "NUL up to the status block"},
};

fixture::DataFileSpec sampleSpec() {
  fixture::DataFileSpec spec;
  spec.recLength = 80;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.records = fixture::numberedRecords(300, {1, 150, 300});
  spec.verifiedCount = 260;
  spec.verifyPosition = 261;
  spec.keyOperator = "ANN";
  spec.verifyOperator = "BOB";
  spec.processedDate = 911231;
  spec.fileStatus = "KVB ";
  spec.verifyRule = 'R';
  spec.balanceRule = 'W';
  spec.formatName = "PAY";
  return spec;
}

// A file made from the table alone: the parts it states and NUL elsewhere.
std::string fileFromTable(bool withStatusBlock) {
  std::string file(withStatusBlock ? kFileSize : kClosingAt + kClosingRecord.size(), '\0');
  for (const Span& s : kFileParts) {
    if (s.offset < file.size()) file.replace(s.offset, s.bytes.size(), s.bytes.substr(0, file.size() - s.offset));
  }
  if (withStatusBlock) file.replace(kBlockStart, 256, statusBlockBytes());
  return file;
}

TEST(DataFileLayout, TheBuilderWritesEveryByteInItsPlace) {
  const std::string file = fixture::buildDataFile(sampleSpec());
  ASSERT_EQ(file.size(), kFileSize);
  for (std::size_t i = 0; i + 1 < std::size(kFileParts); ++i) {
    EXPECT_LE(kFileParts[i].offset + kFileParts[i].bytes.size(), kFileParts[i + 1].offset) << kFileParts[i].what;
  }
  EXPECT_EQ(kFileParts[std::size(kFileParts) - 1].offset + kFileParts[std::size(kFileParts) - 1].bytes.size(),
            kBlockStart);
  for (const Span& s : kFileParts) EXPECT_EQ(file.substr(s.offset, s.bytes.size()), s.bytes) << s.what;
  for (const Span& s : kStatusBlock) {
    EXPECT_EQ(file.substr(kBlockStart + s.offset, s.bytes.size()), s.bytes) << s.what << " at " << s.offset;
  }
}

TEST(DataFileLayout, TheReaderTakesEveryFieldFromItsPlace) {
  fixture::TestPlatform t;
  t.writeFile("T.DE", fileFromTable(true));
  DataFileInfo info;
  ASSERT_EQ(readDataFileInfo(*t.files, "T.DE", info), kOk);
  EXPECT_EQ(info.fileSize, 25600);
  EXPECT_TRUE(info.hasStatusBlock);
  EXPECT_EQ(info.statusBlockIndex, 100);
  EXPECT_EQ(info.recLength, 80);
  EXPECT_TRUE(info.hasCrLf);
  EXPECT_EQ(info.nextRecord, 301);
  EXPECT_EQ(info.activeCount, 297);
  EXPECT_EQ(info.verifiedCount, 260);
  EXPECT_EQ(info.verifyPosition, 261);
  EXPECT_EQ(info.keyOperator, "ANN");
  EXPECT_EQ(info.verifyOperator, "BOB");
  EXPECT_EQ(info.processedDate, 911231.0f);
  EXPECT_EQ(info.fileStatus, "KVB ");
  EXPECT_EQ(info.verifyRule, 'R');
  EXPECT_EQ(info.balanceRule, 'W');
  EXPECT_EQ(info.formatName, "PAY     ");
  EXPECT_TRUE(info.hasFormatCode);  // the format name is not blank
  EXPECT_EQ(info.physLength, 84);
  EXPECT_EQ(std::string(info.statusBlock.begin(), info.statusBlock.end()), statusBlockBytes());
  EXPECT_TRUE(statusBlockFits(info));

  // Without its block the same file is read through the closing record at 25200.
  t.writeFile("OLD.DE", fileFromTable(false));
  ASSERT_EQ(readDataFileInfo(*t.files, "OLD.DE", info), kOk);
  EXPECT_FALSE(info.hasStatusBlock);
  EXPECT_EQ(info.recLength, 80);
  EXPECT_TRUE(info.hasFormatCode);
  EXPECT_TRUE(info.hasCrLf);
  EXPECT_EQ(info.verifiedCount, 260);
  EXPECT_EQ(info.verifyPosition, 261);
  EXPECT_EQ(info.nextRecord, 301);  // 25200 / 84 + 1
  EXPECT_EQ(info.activeCount, 300);
  EXPECT_EQ(info.formatName, "Unknown ");
}

TEST(DataFileLayout, StoringTheFieldsWritesTheirBytesAndCarriesTheRest) {
  DataFileInfo info;
  info.recLength = 80;
  info.hasCrLf = true;
  info.nextRecord = 301;
  info.activeCount = 297;
  info.verifiedCount = 260;
  info.verifyPosition = 261;
  info.keyOperator = "ANN";
  info.verifyOperator = "BOB";
  info.processedDate = 911231;
  info.fileStatus = "KVB ";
  info.verifyRule = 'R';
  info.balanceRule = 'W';
  info.formatName = "PAY";
  info.statusBlock.fill(0xA5);  // what another program left in the batch totals and bytes 190-255
  storeStatusFields(info);
  EXPECT_EQ(std::string(info.statusBlock.begin(), info.statusBlock.end()), statusBlockBytes('\xA5'));
  EXPECT_EQ(closingRecord(true, 80, 260, 261, 84), kClosingRecord);
}

}  // namespace
}  // namespace bramble
