// CONVFMT in process: every older layout to Version 7, the directory scan, and failures.
#include <gtest/gtest.h>

#include "format/format_tasks.h"
#include "format_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::OldField;
using fixture::OldFormatSpec;
using fixture::OldLevel;
using fixture::TestPlatform;

// The batch line expected from Version 4, Version 5 and Suspend 5, whose result does not show the
// BCH of the specification. The Version 6 layouts keep theirs.
const std::string kConvertedBatch =
    "\"\",\"\x1b        \",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// A small format of a tagged older layout: a batch level and one record level.
OldFormatSpec taggedSpec(const std::string& tag, const std::string& attributes) {
  OldFormatSpec spec;
  spec.tag = tag;
  spec.recordLength = "40";
  spec.crLf = "Y";
  spec.suspendValue = 9;
  spec.batch.items[0] = "BCH";
  OldLevel batch;
  batch.title = "B";
  batch.nextLevel = "1";
  batch.heading = "H0";
  OldLevel stock;
  stock.title = "Stock";
  stock.nextLevel = "1";
  stock.highestPosition = 12;
  stock.reserved = {1, 2, 3};
  stock.heading = "\x1b\x05Stock";
  stock.fields = {{attributes, "A", "Z"}};
  stock.edits = {"\x2c\xab"};
  spec.levels = {batch, stock};
  spec.tables = {"** 1", "X,Y"};
  return spec;
}

TEST(ConvertFormats, TaggedLayoutsBecomeVersion7) {
  // The two texts differ in the blanks around the position, as the older layouts store it.
  // Converting Version 4 puts two blanks before VAL. Versions 4 and 5 also get M where the checks
  // had D, while Version 6 passes its attributes through unchanged.
  const std::string withGap = "PART   8  1ALDDM D 9 14  VAL";
  const std::string withoutGap = "PART   8  1ALDDM D 914VAL";
  struct Case {
    std::string tag;
    std::string header;
    std::string batch;
    std::string reserved;  // edit count and reserved counts of level 1
    std::string attributes;
    std::string edits;
  } cases[] = {
      {"Version 4", "\"Version 7\",\"40\",\"Y\",1,\"1\"", kConvertedBatch, "0,0,0,0", "PART   8  1ALMMM M 914  VAL",
       ""},
      {"Version 5", "\"Version 7\",\"40\",\"Y\",1,\"1\"", kConvertedBatch, "1,1,2,3", "PART   8  1ALMMM M 9 14  VAL",
       "\x2c\xab\r\n"},
      {"Suspend 5", "\"Suspend 7\",\"40\",\"Y\",1,\"1\",9", kConvertedBatch, "1,1,2,3",
       "PART   8  1ALMMM M 9 14  VAL", "\x2c\xab\r\n"},
      {"Version 6", "\"Version 7\",\"40\",\"Y\",1,\"1\"",
       "\"BCH\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n", "1,1,2,3", withGap, "\x2c\xab\r\n"},
      {"Suspend 6", "\"Suspend 7\",\"40\",\"Y\",1,\"1\",9",
       "\"BCH\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n", "1,1,2,3", withGap, "\x2c\xab\r\n"},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    p.writeFile("STOCK.FMT", fixture::oldFormatBytes(taggedSpec(c.tag, c.tag == "Version 4" ? withoutGap : withGap)));
    EXPECT_EQ(p.run("CONVFMT"), 0) << c.tag;
    // The whole file is compared, so a change in any line shows. The number before a heading is
    // its length in bytes: 2 for H0, and 7 for the escape byte, the byte 05 and the five letters
    // of Stock.
    EXPECT_EQ(p.readFile("STOCK.FMT"), c.header + "\r\n" + c.batch +
                                             "\"B\",0,\"1\",0,0,0,0,0,0,\"\"\r\n2\r\nH0\r\n"
                                             "\"Stock\",1,\"1\",12," + c.reserved + ",0,\"\"\r\n"
                                             "7\r\n\x1b\x05Stock\r\n"
                                             "\"" + c.attributes + "\",\"A\",\"Z\"\r\n" + c.edits +
                                             "** 1\r\nX,Y\r\n")
        << c.tag;
    // The screen speaks of a rename to STOCK.BAK, yet no such file is left after a good
    // conversion.
    EXPECT_FALSE(p.fileExists("STOCK.BAK")) << c.tag;
    EXPECT_EQ(p.row(4), "STOCK.FMT renamed to STOCK.BAK") << c.tag;
    EXPECT_EQ(p.row(5), "STOCK.FMT being converted to Version 7 format.") << c.tag;
  }
}

// One level in the two oldest layouts, chosen to reach the limits: a title of more than 25
// letters, a screen line wider than the screen, a field of length 0 and a field in column 1.
OldFormatSpec oldestSpec(const std::string& tag, const std::string& recordLength) {
  OldFormatSpec spec;
  spec.tag = tag;
  spec.recordLength = recordLength;
  OldLevel level;
  level.title = "A title longer than twenty-five letters";
  level.nextLevel = "3";
  // The six lines land on rows 7, 8, 11, 12, 15 and 16 of the rebuilt heading. The second is 90
  // characters long and is cut to 79.
  level.screenLines = {"row seven", "row eight " + std::string(80, '8'), "row eleven", "row twelve", "row fifteen",
                       "row sixteen"};
  //          type  len   start adj  check ftype ftotal  prefill row col
  level.oldFields = {
      {"A", "2", "1", " ", "R", "C", " ", "C", 14, 60, "01", "09", "RC"},
      {"N", "0", "90", " ", " ", " ", " ", " ", 14, 3, "", "", ""},  // dropped; its end still counts
      {"N", "6", "3", "R", "D", "H", "TODAY", "F", 14, 13, "", "", ""},
      {"A", "20", "9", "L", " ", "G", " ", "I", 20, 2, "", "", "DEFAULT"},
      {"N", "4", "29", " ", " ", " ", "1", "D", 24, 1, "", "", ""},
  };
  spec.levels = {level};
  return spec;
}

TEST(ConvertFormats, OldestLayoutsGetAFreeFormatLevelAndRebuiltHeadings) {
  struct Case {
    std::string tag;
    std::string recordLength;
    std::string convertedLength;
    std::string crLf;
    std::vector<std::string> freeFields;
    std::vector<std::string> attributes;
    std::string row13;  // the marker of the 20-position field
  } cases[] = {
      // Untagged: Field Types C, H and G become pre-filled fields.
      {"", "71Y", " 71", "Y", {"      701         9 6   "},
       {"A     2 1  A R D S1360   ", "C     6 3  NRM   S1313  TODAY", "D     209  AL  S S192    ",
        "E     4 29 N    1M231   "},
       "^D" + std::string(19, '.') + " "},
      // Version 3: a C or I pre-fill is at most 15 long.
      {"Version 3", "140", " 140", "N", {"      701         9 6   ", "      7071        106   "},
       {"A     2 1  A R C C1360  RC", "C     6 3  NRM H F1313  TODAY", "D     159  AL  G I192   DEFAULT",
        "E     4 29 N    1M231   "},
       "^D" + std::string(14, '.') + " "},
  };
  // The same level goes through both layouts; what differs is the form of the record length, the
  // type letters and the length of the long pre-filled field.
  for (const Case& c : cases) {
    TestPlatform p;
    p.writeFile("ORDERS.FMT", fixture::oldFormatBytes(oldestSpec(c.tag, c.recordLength)));
    ASSERT_EQ(p.run("CONVFMT"), 0) << c.tag;
    FormatFile f;
    ASSERT_EQ(fixture::readFormatFile(p, "ORDERS.FMT", f), kOk);
    EXPECT_EQ(f.header.versionTag, "Version 7");
    EXPECT_EQ(f.header.recordLength, c.convertedLength);
    // The untagged "71Y" carries its line end letter behind the length, which becomes a separate
    // Y. The plain "140" gives N.
    EXPECT_EQ(f.header.crLf, c.crLf);
    EXPECT_EQ(f.header.lastLevel, 1);
    EXPECT_EQ(f.batch.items, convertedBatchLine().items);

    // The conversion puts this level in front, so the level from the file moves to index 1. It
    // cuts the record into fields of up to 70 positions: a length of 140 gives one field from 1
    // and one from 71.
    const FormatLevel& free = f.levels[0];
    EXPECT_EQ(free.header.recordTitle, "Free Format");
    EXPECT_TRUE(free.header.nextLevelBare);
    // The count has to be right before the loop uses it as an index into the expected fields.
    ASSERT_EQ(free.fields.size(), c.freeFields.size()) << c.tag;
    for (std::size_t i = 0; i < free.fields.size(); ++i) EXPECT_EQ(free.fields[i].attributes, c.freeFields[i]);
    const std::string freeImage = decodeHeading(free.heading);
    EXPECT_EQ(headingRow(freeImage, 2),
              "     1.... ....2.... ....3.... ....4.... ....5.... ....6.... ....7.... ....    ");
    EXPECT_EQ(headingRow(freeImage, 3).substr(0, 6), "   1  ");
    // The label 71 marks where the second field starts, so its row stays blank when there is just
    // one field.
    EXPECT_EQ(headingRow(freeImage, 4).substr(0, 6), c.freeFields.size() == 2 ? "  71  " : "      ");

    const FormatLevel& level = f.levels[1];
    // The field of length 0 is dropped, but the others keep the letters of their places in the
    // file: A, C, D and E, without B.
    EXPECT_EQ(level.header.fieldCount, 4) << c.tag;
    EXPECT_EQ(level.header.nextLevel, "3");
    EXPECT_TRUE(level.header.nextLevelBare);
    // The dropped field starts at 90 with length 0, so its end is 90 + 0 - 1 = 89. The kept fields
    // reach no further than 29 + 4 - 1 = 32.
    EXPECT_EQ(level.header.highestPosition, 89);
    EXPECT_EQ(level.header.editCount, 0);
    ASSERT_EQ(level.fields.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(level.fields[i].attributes, c.attributes[i]) << c.tag << i;
    EXPECT_EQ(level.fields[0].rangeLow, "01");
    EXPECT_EQ(level.fields[0].rangeHigh, "09");
    const std::string image = decodeHeading(level.heading);
    // The title is cut to 25 letters, followed by a blank.
    EXPECT_EQ(headingRow(image, 4).substr(26, 26), "A title longer than twent ");
    // A marker is "^", the field's letter and dots up to the field's length, so length 6 gives ^C
    // and five dots. The letter stands in the field's column and the "^" one before it: column 13
    // puts C at index 12. The heading row is 7 less than the old row, 14 to 7, while the
    // attributes hold the old row less 1, which is 13.
    EXPECT_EQ(headingRow(image, 7).substr(0, 24), "row seven  ^C.....      ");
    EXPECT_EQ(headingRow(image, 7).substr(58, 3), "^A.");
    EXPECT_EQ(headingRow(image, 8), "row eight " + std::string(69, '8'));
    EXPECT_EQ(headingRow(image, 11).substr(0, 12), "row eleven  ");
    // The marker shows the length after the limit: 19 dots for 20 positions, and 14 where Version
    // 3 has cut the field to 15.
    EXPECT_EQ(headingRow(image, 13).substr(0, c.row13.size()), c.row13);
    EXPECT_EQ(headingRow(image, 16).substr(0, 12), "row sixteen ");
    // Column 1 leaves no room for the "^", so the marker starts with its letter.
    EXPECT_EQ(headingRow(image, 17).substr(0, 5), "E... ");  // its "^" falls off the image
  }
}

// A line is converted only if equal cells, each closed by a backquote, fill it: 26 cells of 2
// letters make 78 characters, and 11 cells of 6 make 77. Blank cells are dropped, also between
// others, so EAST moves up behind SOUTH, and the cells left keep their own padding. A line that
// stops early or has a backquote out of place is returned unchanged.
TEST(ConvertFormats, UntaggedTablesBecomeNumberedLinesOfCells) {
  const std::string cells26 = "AB`CD`" + [] {
    std::string rest;
    for (int i = 0; i < 24; ++i) rest += "  `";
    return rest;
  }();
  // Guards the sample itself: a length other than 78 would no longer be a full line.
  ASSERT_EQ(cells26.size(), 78u);
  struct Case {
    std::string line;
    std::string result;
  } cases[] = {
      {cells26, "AB,CD"},
      {"AB`CD`", "AB`CD`"},           // cut after the backquote that follows CD
      {"no backquote", "no backquote"},
      {"`leading", "`leading"},
      {"X`Y`Z`", "X`Y`Z`"},
      {"NORTH `SOUTH `      `EAST  `", "NORTH `SOUTH `      `EAST  `"},
      {"NORTH `SOUTH `      `EAST  `      `      `      `      `      `      `      `", "NORTH ,SOUTH ,EAST  "},
      {"A`B`C`D", "A`B`C`D"},
      {"AB`CDE`", "AB`CDE`"},         // a backquote missing where a cell should end
  };
  for (const Case& c : cases) EXPECT_EQ(convertTableEntry(c.line), c.result) << c.line;

  OldFormatSpec spec = oldestSpec("", "80");
  // The number line keeps a place for the sign, so 3 becomes "** 3" and -2 becomes "**-2". A table
  // without lines still gets its number line, and lines that are not full go through as they are.
  spec.oldTables = {{3, {cells26, "plain"}}, {-2, {}}, {12, {"AB`  `"}}};
  TestPlatform p;
  p.writeFile("T.FMT", fixture::oldFormatBytes(spec));
  ASSERT_EQ(p.run("CONVFMT"), 0);
  FormatFile converted;
  ASSERT_EQ(fixture::readFormatFile(p, "T.FMT", converted), kOk);
  EXPECT_EQ(converted.tables, (std::vector<std::string>{"** 3", "AB,CD", "plain", "**-2", "** 12", "AB`  `"}));
}

// The files are taken in order of name, and a failure cancels its own file while the scan goes on
// to the next. The result is 1 as soon as one file fails, even if others were converted.
TEST(ConvertFormats, ScansTheDirectoryAndGoesOnAfterAFailure) {
  TestPlatform p;
  p.env.set("DEFMTDIR", "C:\\FMTS");
  p.makeDirectory("fmts");
  p.makeDirectory("empty");
  const std::string good = fixture::formatBytes(fixture::samplePayrollFormat());
  const std::string old = fixture::oldFormatBytes(taggedSpec("Version 6", "PART   8  1A"));
  // Cutting off the last 30 bytes makes the reader run out of input after the conversion has been
  // announced.
  const std::string cut = old.substr(0, old.size() - 30);
  p.writeFile("fmts/A_CUT.FMT", cut);
  p.writeFile("fmts/B_DONE.FMT", good);
  p.writeFile("fmts/C_OLD.FMT", old);
  p.writeFile("fmts/D_EMPTY.FMT", "");
  p.writeFile("fmts/NOTES.TXT", "not a format");
  p.writeFile("fmts/C_OLD.BAK", "the backup of another task");
  EXPECT_EQ(p.run("CONVFMT"), 1);
  const std::vector<std::string> rows = {
      "C:\\FMTS\\A_CUT.FMT renamed to C:\\FMTS\\A_CUT.BAK",
      "C:\\FMTS\\A_CUT.FMT being converted to Version 7 format.",
      "C:\\FMTS\\A_CUT.FMT has not been changed.",
      "Input past end of file!",
      "Task Canceled!",
      "C:\\FMTS\\B_DONE.FMT has already been converted.",
      "C:\\FMTS\\C_OLD.FMT renamed to C:\\FMTS\\C_OLD.BAK",
      "C:\\FMTS\\C_OLD.FMT being converted to Version 7 format.",
      "Input past end of file!",  // the empty file, which is left as it is
      "Task Canceled!",
      "",
  };
  // Rows are compared from screen row 4 on. The blank last entry shows that no further message
  // follows, so NOTES.TXT was passed over in silence.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(p.row(static_cast<int>(4 + i)), rows[i]);
  // The file that could not be converted stays as it was, and nothing is added beside it.
  EXPECT_EQ(p.readFile("fmts/A_CUT.FMT"), cut);
  // The rename was announced for this file as well, but a failed conversion leaves neither a
  // backup nor a half-written format.
  EXPECT_FALSE(p.fileExists("fmts/A_CUT.BAK"));
  EXPECT_EQ(p.readFile("fmts/B_DONE.FMT"), good);
  EXPECT_EQ(p.readFile("fmts/C_OLD.BAK"), "the backup of another task");  // a conversion keeps none
  EXPECT_EQ(p.readFile("fmts/D_EMPTY.FMT"), "");
  EXPECT_EQ(p.readFile("fmts/NOTES.TXT"), "not a format");

  TestPlatform q;
  q.makeDirectory("empty");
  // A directory can be given on the command line. One without formats is no failure: the run says
  // so and returns 0.
  EXPECT_EQ(q.run("CONVFMT EMPTY"), 0);
  EXPECT_EQ(q.row(4), "No 'FMT' files found");
  EXPECT_EQ(q.row(5), "");
}

}  // namespace
}  // namespace bramble
