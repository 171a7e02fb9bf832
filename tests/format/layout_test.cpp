// One format file stated byte by byte: its header line, batch line, level header lines, heading
// length and heading bytes, field lines, edit and reformat token lines and table section,
// worked out by hand from the layout the definer writes (not from the code's item order). The
// format writer, the fixture builder, the format reader and the reformat loader are each held
// against this one statement, so that a fault they share cannot pass as a round trip.
#include "format/format_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format_builder.h"
#include "reformat/loaded_format.h"
#include "test_platform.h"

namespace bramble {
namespace {

// Every line in the order of the file, each ended by CR LF. Level 0, the batch level, has no
// fields, no heading and no statements; level 1 has two fields, one edit and one reformat line.
struct Line {
  std::string bytes;  ///< without the CR LF
  const char* what;
};

const std::string kEsc = "\x1b";
const std::string kHeading = "NAME" + kEsc + "KAMOUNT" + kEsc + "\xff" + kEsc + "\xff" + kEsc + "\xff" + kEsc + "\xff" +
                             kEsc + "\xff";

const Line kLines[] = {
    // "Version 7", Record Length "14" as text, CR/LF "Y", last level 1 bare, Initial Level "1".
    {"\"Version 7\",\"14\",\"Y\",1,\"1\"", "header line"},
    // Batch Name, batch screen (ESC and eight blanks), verification "W", balancing empty, nine
    // Field Total Descriptions, the first "Amount".
    {"\"BCHymm01\",\"" + kEsc + "        \",\"W\",\"\",\"Amount\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"", "batch line"},
    // Title, 0 fields, Next Level "1", highest position 0, 0 edits, reserved 0 0 0, 0 reformats,
    // no Format Code.
    {"\"Batch\",0,\"1\",0,0,0,0,0,0,\"\"", "level 0 header"},
    {"0", "level 0 heading length"},
    {"", "level 0 heading"},
    // Title, 2 fields, Next Level "1", highest position 14, 1 edit, reserved 3 4 5 (carried),
    // 1 reformat, Format Code "01".
    {"\"Employee\",2,\"1\",14,1,3,4,5,1,\"01\"", "level 1 header"},
    {"22", "level 1 heading length"},
    // NAME at row 1 column 1, ESC with 75 ("K") for the rest of the row, AMOUNT at row 2
    // column 1, then the 1,337 blanks up to the end of the image: five runs of ESC with 255,
    // and the last 62, which reach the end, left out.
    {kHeading, "level 1 heading"},
    // Columns: Field Id 1-6, Lng 7-8, Start Pos 9-11, Data Type 12, Adj/Fill 13, Field Check
    // 14-15, Field Type 16, Field Total 17, Pre-Fill 18, screen row 19-20, column 21-22, two
    // carried 23-24; then range low and range high.
    {"\"NAME   8  1AL  M   7 1  \",\"\",\"\"", "field 1: NAME, 8 long from 1, mandatory"},
    {"\"AMOUNT 6  9NRR  1  8 1  \",\"000001\",\"999999\"", "field 2: AMOUNT, 6 long from 9, range checked"},
    // IF (44) AMOUNT (field 2: 172) = (30) '000000' (token 1 and the literal in apostrophes)
    // THEN (50) ERROR (41).
    {"\x2c\xac\x1e\x01'000000'\x32\x29", "edit line"},
    // **R1 (221), output length 14 (token 2, "14", backquote), WRITE (49) NAME (171) , (39)
    // AMOUNT (172).
    {"\xdd\x02" "14`\x31\xab\x27\xac", "reformat line"},
    {"** 1", "table 1"},
    {"A,Alpha", "table 1, entry A"},
};

std::string fileFromTable() {
  std::string file;
  for (const Line& line : kLines) file += line.bytes + "\r\n";
  return file;
}

// The same format as the items a task hands the writer.
FormatFile formatOfTable() {
  FormatFile f;
  f.header = {"Version 7", "14", "Y", 1, "1", 0};
  f.batch.items = {"BCHymm01", kEsc + "        ", "W", "", "Amount", "", "", "", "", "", "", "", ""};
  FormatLevel batch;
  batch.header.recordTitle = "Batch";
  batch.header.nextLevel = "1";
  FormatLevel employee;
  employee.header = {"Employee", 2, "1", false, 14, 1, {3, 4, 5}, 1, "01"};
  employee.heading = kHeading;
  employee.fields = {{"NAME   8  1AL  M   7 1  ", "", ""}, {"AMOUNT 6  9NRR  1  8 1  ", "000001", "999999"}};
  employee.edits = {kLines[10].bytes};
  employee.reformats = {kLines[11].bytes};
  f.levels = {batch, employee};
  f.tables = {"** 1", "A,Alpha"};
  return f;
}

TEST(FormatLayout, TheWriterWritesEveryLineInItsPlace) {
  const std::string written = fixture::formatBytes(formatOfTable());
  std::size_t at = 0;
  for (const Line& line : kLines) {
    const std::string expected = line.bytes + "\r\n";
    EXPECT_EQ(written.substr(at, expected.size()), expected) << line.what << " at byte " << at;
    at += expected.size();
  }
  EXPECT_EQ(written.size(), at) << "nothing after the table section";
}

TEST(FormatLayout, TheBuilderGivesTheAttributeColumnsAndTheHeadingBytes) {
  const fixture::FieldSpec name{"NAME", 8, 1, 'A', 'L', "", 'M', ' ', ' ', 7, 1, "", "", ""};
  const fixture::FieldSpec amount{"AMOUNT", 6, 9, 'N', 'R', "R", ' ', '1', ' ', 8, 1, "", "000001", "999999"};
  EXPECT_EQ(fixture::fieldLine(name).attributes, "NAME   8  1AL  M   7 1  ");
  EXPECT_EQ(fixture::fieldLine(amount).attributes, "AMOUNT 6  9NRR  1  8 1  ");
  EXPECT_EQ(fixture::fieldLine(amount).rangeLow, "000001");
  const std::string image = fixture::headingImage({"NAME", "AMOUNT"});
  EXPECT_EQ(encodeHeading(image), kHeading);
  EXPECT_EQ(decodeHeading(kHeading), image);
}

TEST(FormatLayout, TheReaderTakesEveryItemFromItsPlace) {
  fixture::TestPlatform platform;
  platform.writeFile("T.FMT", fileFromTable());
  FormatFile read;
  ASSERT_EQ(fixture::readFormatFile(platform, "T.FMT", read), kOk);
  EXPECT_EQ(read.header.versionTag, "Version 7");
  EXPECT_EQ(read.header.recordLength, "14");
  EXPECT_EQ(read.header.crLf, "Y");
  EXPECT_EQ(read.header.lastLevel, 1);
  EXPECT_EQ(read.header.initialLevel, "1");
  EXPECT_EQ(read.batch.batchName(), "BCHymm01");
  EXPECT_EQ(read.batch.items[1], kEsc + "        ");
  EXPECT_EQ(read.batch.verification(), "W");
  EXPECT_EQ(read.batch.balancing(), "");
  EXPECT_EQ(read.batch.totalDescription(1), "Amount");
  EXPECT_EQ(read.batch.totalDescription(9), "");
  ASSERT_EQ(read.levels.size(), 2u);
  EXPECT_EQ(read.levels[0].header.recordTitle, "Batch");
  EXPECT_EQ(read.levels[0].heading, "");
  EXPECT_TRUE(read.levels[0].fields.empty());

  const FormatLevel& level = read.levels[1];
  EXPECT_EQ(level.header.recordTitle, "Employee");
  EXPECT_EQ(level.header.fieldCount, 2);
  EXPECT_EQ(level.header.nextLevel, "1");
  EXPECT_FALSE(level.header.nextLevelBare);
  EXPECT_EQ(level.header.highestPosition, 14);
  EXPECT_EQ(level.header.editCount, 1);
  EXPECT_EQ(level.header.reserved, (std::array<int, 3>{3, 4, 5}));
  EXPECT_EQ(level.header.reformatCount, 1);
  EXPECT_EQ(level.header.formatCode, "01");
  EXPECT_EQ(level.heading, kHeading);
  EXPECT_EQ(headingRow(decodeHeading(level.heading), 2), "AMOUNT" + std::string(73, ' '));
  ASSERT_EQ(level.fields.size(), 2u);
  EXPECT_EQ(level.fields[1].attributes, "AMOUNT 6  9NRR  1  8 1  ");
  EXPECT_EQ(level.fields[1].rangeLow, "000001");
  EXPECT_EQ(level.fields[1].rangeHigh, "999999");
  EXPECT_EQ(level.edits, std::vector<std::string>{kLines[10].bytes});
  EXPECT_EQ(level.reformats, std::vector<std::string>{kLines[11].bytes});
  EXPECT_EQ(read.tables, (std::vector<std::string>{"** 1", "A,Alpha"}));

  FieldIds ids{};
  ids[0] = fieldIdOf(level.fields[0].attributes);
  ids[1] = fieldIdOf(level.fields[1].attributes);
  auto listed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  EXPECT_EQ(listed(detokenise(level.edits[0], ids)), "IF AMOUNT='000000' THEN ERROR");
  EXPECT_EQ(listed(detokenise(level.reformats[0], ids)), "**R1 14 WRITE NAME, AMOUNT");
}

TEST(FormatLayout, TheReformatLoaderTakesLengthsFieldsAndLinesFromTheirPlaces) {
  fixture::TestPlatform platform;
  platform.writeFile("T.FMT", fileFromTable());
  LoadedFormat format;
  ASSERT_EQ(loadFormat(*platform.files, "", "T       ", format), kOk);
  EXPECT_EQ(format.formatRecordLength, 14);
  EXPECT_TRUE(format.formatCrLf);
  EXPECT_EQ(format.lastLevel, 1);
  EXPECT_EQ(format.currentLevel, 1);
  const LevelFormat& level = format.levels[1];
  EXPECT_EQ(level.fieldCount, 2);
  EXPECT_EQ(level.formatCode, "01");
  EXPECT_EQ(level.fields[1].id, "AMOUNT");
  EXPECT_EQ(level.fields[1].length, 6);
  EXPECT_EQ(level.fields[1].start, 9);
  EXPECT_EQ(level.fields[1].dataType, 'N');
  EXPECT_EQ(level.fields[1].adjFill, 'R');
  EXPECT_EQ(level.reformatTable[1].outputLength, 14);
  ASSERT_EQ(format.lineCount(), 1);
  EXPECT_EQ(format.line(1), kLines[11].bytes);
}

TEST(FormatLayout, ASuspendedFormatCarriesItsValueAtTheEndOfTheHeaderLine) {
  const FormatHeader header{"Suspend 7", "14", "Y", 1, "1", 7};
  std::string line;
  ASSERT_EQ(FormatWriter(line).writeHeader(header), kOk);
  EXPECT_EQ(line, "\"Suspend 7\",\"14\",\"Y\",1,\"1\",7\r\n");

  std::string file = fileFromTable();
  file.replace(0, file.find('\r'), "\"Suspend 7\",\"14\",\"Y\",1,\"1\",7");
  fixture::TestPlatform platform;
  platform.writeFile("T.FMT", file);
  FormatFile read;
  ASSERT_EQ(fixture::readFormatFile(platform, "T.FMT", read), kOk);
  EXPECT_TRUE(read.header.suspended());
  EXPECT_EQ(read.header.suspendValue, 7);
  EXPECT_EQ(read.batch.batchName(), "BCHymm01");
}

}  // namespace
}  // namespace bramble
