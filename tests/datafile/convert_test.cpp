// CONVERT: text and fixed-length files from outside made into data files, the input kept as
// its backup.
#include <gtest/gtest.h>

#include "platform/buffered_file.h"
#include "task_support.h"

namespace bramble::fixture {
namespace {

// The data file CONVERT makes of `records` (their data and format codes as converted).
std::string converted(int recLength, bool crLf, const std::vector<Record>& records) {
  DataFileSpec spec;
  spec.recLength = recLength;
  spec.crLf = crLf;
  spec.formatCodes = true;
  spec.records = records;
  spec.closingCounts = false;
  spec.keyOperator = "   ";
  spec.fileStatus = "    ";
  spec.formatName = "Unknown ";
  return buildDataFile(spec);
}

TEST(Convert, TextLinesBecomeRecordsWithCrLf) {
  struct Case {
    std::string tail;
    std::string text;
    std::vector<Record> records;
  } cases[] = {
      {"CONVERT LIST.TXT 10", "FIRST\r\n\r\nA LINE LONGER THAN TWELVE\r\n",
       {{"FIRST", "  "}, {"", "  "}, {"A LINE LON", "  "}}},
      {"CONVERT LIST.TXT 10 Y", "FIRST     01\r\nSHORT     0\r\nCODES AFTER10 AND MORE\r\n",
       {{"FIRST", "01"}, {"SHORT", "0 "}, {"CODES AFTE", "R1"}}},
      // a SUB ends the text; a last line needs no CR LF; a CR alone is part of its line
      {"CONVERT LIST.TXT 10", "ONE\r\nT\rWO\r\nLAST\x1aIGNORED\r\n", {{"ONE", "  "}, {"T\rWO", "  "}, {"LAST", "  "}}},
      {"CONVERT LIST.TXT 10", "ONE\r\nEND\r", {{"ONE", "  "}, {"END\r", "  "}}},
      // the host's form: lines that end in LF alone, with tabs, form feeds and a CR in them
      {"CONVERT LIST.TXT 10", "FIRST\n\nA LINE LONGER THAN TWELVE\n", {{"FIRST", "  "}, {"", "  "}, {"A LINE LON", "  "}}},
      {"CONVERT LIST.TXT 10 Y", "A\tB       07\n\fPAGE\n", {{"A\tB", "07"}, {"\fPAGE", "  "}}},
      {"CONVERT LIST.TXT 10", "T\rWO\nLAST\x1a\x01IGNORED", {{"T\rWO", "  "}, {"LAST", "  "}}},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("LIST.TXT", c.text);
    EXPECT_EQ(t.run(c.tail), 0) << c.tail;
    EXPECT_EQ(t.row(4), "LIST.TXT renamed to LIST.BAK");
    EXPECT_EQ(t.row(5), "LIST.BAK being converted to LIST.DE with CR/LF's");
    EXPECT_EQ(t.readFile("LIST.BAK"), c.text);
    EXPECT_EQ(t.readFile("LIST.DE"), converted(10, true, c.records)) << c.text;
    EXPECT_FALSE(t.fileExists("LIST.TXT"));
  }
}

TEST(Convert, LinesAcrossReadPiecesAreWhole) {
  TestPlatform t;
  // The second line's CR is the last byte of the first 64 KB piece, its LF the first of the next.
  std::string text = "ONE\r\n" + std::string(65536 - 6, 'A') + "\r\nNEXT\r\n" + std::string(65534, 'B') + "\rX\r\n";
  t.writeFile("BIG.TXT", text);
  EXPECT_EQ(t.run("CONVERT BIG.TXT 4"), 0);
  EXPECT_EQ(t.readFile("BIG.DE"),
            converted(4, true, {{"ONE", "  "}, {"AAAA", "  "}, {"NEXT", "  "}, {"BBBB", "  "}}));
}

TEST(Convert, LinesAtTheEndsOfEveryPieceAreWhole) {
  const std::size_t piece = kDefaultBufferSize;
  struct Case {
    std::string text;
    std::vector<Record> records;
  } cases[] = {
      // a CR as a piece's last byte, its LF the next one's first
      {"ONE\r\n" + std::string(piece - 6, 'A') + "\r\nNEXT\r\n", {{"ON", "  "}, {"AA", "  "}, {"NE", "  "}}},
      // a CR as a piece's last byte that ends nothing, and a line longer than a piece
      {"Z\r\n" + std::string(piece - 4, 'C') + "\rD\r\n" + std::string(piece + 10, 'E') + "\r\nF\r\n",
       {{"Z", "  "}, {"CC", "  "}, {"EE", "  "}, {"F", "  "}}},
      {"Z\r\n" + std::string(piece - 6, 'C') + "\rD\r\n", {{"Z", "  "}, {"CC", "  "}}},
      // lines that end in LF alone, one of them cut by the piece's end, then one that ends in it
      {"G\n" + std::string(piece - 4, 'H') + "IJ\nK\n" + std::string(piece - 4, 'L') + "\nM",
       {{"G", "  "}, {"HH", "  "}, {"K", "  "}, {"LL", "  "}, {"M", "  "}}},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("BIG.TXT", c.text);
    EXPECT_EQ(t.run("CONVERT BIG.TXT 2"), 0);
    EXPECT_EQ(t.readFile("BIG.DE"), converted(2, true, c.records)) << c.records.size();
  }
}

TEST(Convert, ThreeLinesOf80AsTheCheckReadsThem) {
  TestPlatform t;
  t.writeFile("LIST.TXT", "ONE\r\nTWO\r\nTHREE\r\n");
  EXPECT_EQ(t.run("CONVERT LIST.TXT 80"), 0);
  DataFileInfo info = describe(t, "LIST.DE");
  EXPECT_TRUE(info.hasStatusBlock);
  EXPECT_EQ(info.nextRecord, 4);
  EXPECT_EQ(info.physLength, 84);
  // Without its status block the closing record alone describes it.
  std::string bytes = t.readFile("LIST.DE");
  t.writeFile("OLD.DE", bytes.substr(0, 4 * 84));
  DataFileInfo old = describe(t, "OLD.DE");
  EXPECT_FALSE(old.hasStatusBlock);
  EXPECT_EQ(old.recLength, 80);
  EXPECT_TRUE(old.hasFormatCode);
  EXPECT_EQ(old.nextRecord, 4);
}

TEST(Convert, FixedRecordsGetAFormatCodeArea) {
  std::string plain;
  std::vector<Record> plainRecords;
  for (int i = 0; i < 100; ++i) {
    std::string data = "FIXED " + std::to_string(i) + std::string(80, '.');
    data.resize(80);
    plain += data;
    plainRecords.push_back(Record{data, "  "});
  }
  struct Case {
    std::string tail;
    std::string input;
    std::vector<Record> records;
  } cases[] = {
      {"CONVERT X.DAT 80", plain + "\x1a", plainRecords},
      {"CONVERT X.DAT 78 Y", plain, plainRecords},  // 78 data bytes, then the format code
      // an LF byte among binary fields is no line end
      {"CONVERT X.DAT 80", plain.substr(0, 79) + "\n" + plain.substr(80, 79) + "\x01" + plain.substr(160), [&] {
         auto records = plainRecords;
         records[0].data[79] = '\n';
         records[1].data[79] = '\x01';
         return records;
       }()},
      // the last record is cut short: the missing bytes are NUL
      {"CONVERT X.DAT 80", plain + "TAIL", [&] {
         auto records = plainRecords;
         records.push_back(Record{std::string("TAIL") + std::string(76, '\0'), "  "});
         return records;
       }()},
  };
  cases[1].records.clear();  // the Y case
  for (const Record& r : plainRecords) cases[1].records.push_back(Record{r.data.substr(0, 78), r.data.substr(78)});
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DAT", c.input);
    EXPECT_EQ(t.run(c.tail), 0) << c.tail;
    EXPECT_EQ(t.row(5), "X.BAK being converted to X.DE without CR/LF's");
    int recLength = c.tail.find(" Y") != std::string::npos ? 78 : 80;
    EXPECT_EQ(t.readFile("X.DE"), converted(recLength, false, c.records)) << c.tail;
    EXPECT_EQ(t.readFile("X.BAK"), c.input);
  }
}

TEST(Convert, DataFileNameIsConvertedInPlace) {
  TestPlatform t;
  t.writeFile("X.DE", "ONE\r\n");
  t.writeFile("X.BAK", "an old backup");
  EXPECT_EQ(t.run("CONVERT X.DE 10"), 0);
  EXPECT_EQ(t.readFile("X.BAK"), "ONE\r\n");
  EXPECT_EQ(t.readFile("X.DE"), converted(10, true, {{"ONE", "  "}}));
}

TEST(Convert, RefusesBeforeMovingTheInput) {
  struct Case {
    std::string tail;
    std::string input;  // "" for none
    std::string bytes;
    std::string message;
  } cases[] = {
      {"CONVERT X.DAT 80", "X.DAT", "ONE\r\n", "X.DE already exists on the disk!"},
      {"CONVERT Y.TXT 80", "Y.TXT", "\x1aONE\r\n", "Y.TXT is empty!"},
      {"CONVERT Y.TXT 80", "Y.TXT", "", "Y.TXT is empty!"},
      {"CONVERT Y.TXT 80", "", "", "Y.TXT not found on disk!"},
      {"CONVERT Y.TXT", "Y.TXT", "ONE\r\n", " 0 for the new record length is out of bounds!"},
      {"CONVERT Y.TXT 1025", "Y.TXT", "ONE\r\n", " 1025 for the new record length is out of bounds!"},
      {"CONVERT Y.BAK 80", "Y.BAK", "ONE\r\n", "Cannot process a .BAK file!  Rename it first."},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DE", "keep");
    if (!c.input.empty()) t.writeFile(c.input, c.bytes);
    EXPECT_EQ(t.run(c.tail), 1) << c.tail;
    EXPECT_NE(t.screenText().find(c.message + "\nTask Canceled!"), std::string::npos) << c.tail << t.screenText();
    EXPECT_EQ(t.readFile("X.DE"), "keep");
    if (!c.input.empty()) {
      EXPECT_EQ(t.readFile(c.input), c.bytes) << c.tail;
    }
    EXPECT_FALSE(t.fileExists("X.BAK") || t.fileExists("Y.DE")) << c.tail;
  }
}

TEST(Convert, MoreLinesThanADataFileHoldsAreRefused) {
  // Lines of a text with CR LF, empty ones, empty ones of a text whose lines end in LF alone, and
  // fixed-length records of 10 bytes.
  for (const std::string record : {"L\r\n", "\r\n", "\n", "FIXED LEN "}) {
    TestPlatform t;
    std::string text;
    for (int i = 0; i < kMaxRecords + 1; ++i) text += record;
    t.writeFile("X.TXT", text);
    EXPECT_EQ(t.run("CONVERT X.TXT 10"), 1) << record.size();
    EXPECT_NE(t.screenText().find("X.TXT has more than 32766 records!"), std::string::npos) << record;
    EXPECT_EQ(t.readFile("X.TXT"), text);
    EXPECT_FALSE(t.fileExists("X.BAK"));
    // Refused as if counted first: the backup and the conversion were never announced, and the
    // records converted on the way are gone with their work file.
    EXPECT_EQ(t.screenText().find("renamed to"), std::string::npos) << t.screenText();
    EXPECT_EQ(filesIn(t).size(), 1u) << record;
    // One record fewer fits.
    text.resize(text.size() - record.size());
    t.writeFile("X.TXT", text);
    EXPECT_EQ(t.run("CONVERT X.TXT 10"), 0) << record;
    EXPECT_EQ(describe(t, "X.DE").nextRecord, kMaxRecords + 1) << record;
  }
}

}  // namespace
}  // namespace bramble::fixture
