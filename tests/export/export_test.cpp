// EXPORT in process: records cut by their level, the forms of their values, whole records,
// refused files, the history, and standard output that fails.
#include "export/export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "data_file_builder.h"
#include "format_builder.h"
#include "history_builder.h"
#include "frame/context.h"
#include "frame/task_files.h"
#include "opstats/history.h"
#include "reformat_assembler.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::DataFileSpec;
using fixture::FieldSpec;
using fixture::Record;
using fixture::TestPlatform;

// Format SHOP: level 1 of code 01 with numbers of each kind, a field named like a column in
// front, one without a Field Id and one of a name taken; level 2 of code 02 with a note.
std::string shopFormat() {
  // A field is given as name, length, first position counted from 1, and data type, so QTY covers
  // positions 13 to 16. These eight fields fill positions 1 to 32 without a gap; moving one means
  // moving the record text in shopData and the expected rows with it.
  fixture::ReformatLevel items;
  items.formatCode = "01";
  items.fields = {{"RECCD", 2, 1, 'A'},  {"NAME", 10, 3, 'A'}, {"QTY", 4, 13, 'N'}, {"PRICE", 5, 17, 'S'},
                  {"DELTA", 4, 22, 'C'}, {"FILE", 3, 26, 'A'}, {"", 2, 29, 'A'},    {"NAME", 2, 31, 'A'}};
  // RECCD and QTY come back in this level, QTY at position 23 instead of 13. Both levels share one
  // CSV column for each name, whatever the position.
  fixture::ReformatLevel notes;
  notes.formatCode = "02";
  notes.fields = {{"RECCD", 2, 1, 'A'}, {"NOTE", 20, 3, 'A'}, {"QTY", 4, 23, 'N'}};
  fixture::ReformatFormatSpec spec;
  spec.recordLength = 40;
  // The order gives the level numbers, items 1 and notes 2, and the CSV columns follow it.
  spec.levels = {items, notes};
  return fixture::formatBytes(fixture::reformatFormat(spec));
}

// The second string of a record is its format code, kept behind the 40 positions. The third record
// starts with "|" and counts as deleted: it is left out but uses up its number, so the next one is
// still record 4. Code ZZ belongs to no level of the format.
DataFileSpec shopData() {
  DataFileSpec spec;
  spec.recLength = 40;
  spec.formatCodes = true;
  spec.formatName = "SHOP";
  spec.records = {{"01WIDGET    00120150J012!ABCXYZZ", "01"},
                  {"02FRAGILE, \"HANDLE\"   0003", "02"},
                  {"|1DELETED   0001", "01"},
                  {"ZZ SOMETHING", "ZZ"},
                  {"01CAF\x90      12A4           ", "01"}};
  return spec;
}

// Writes format and data before a test runs its command. The data file names its format as SHOP,
// so the format file has to be called SHOP.FMT.
struct ShopRun : TestPlatform {
  ShopRun() {
    writeFile("SHOP.FMT", shopFormat());
    writeFile("SHOP.DE", fixture::buildDataFile(shopData()));
  }
};

// A field named FILE would clash with the column in front, so it becomes *FILE. The field without
// a name is the seventh of its level and becomes #7, and the second NAME becomes NAME#2. NOTE is
// the one new name of level 2, and *RECORD takes records that cannot be cut into fields.
const std::string kShopHeader = "FILE,RECORD,LEVEL,RECCD,NAME,QTY,PRICE,DELTA,*FILE,#7,NAME#2,NOTE,*RECORD\r\n";

// PRICE "0150J" ends in J, a last digit 1 with a minus sign, which gives -1501; DELTA "012!" gives
// -121 in the same way with its own sign characters. A column the record's level lacks stays
// empty. The QTY "12A4" is no number and goes out as text, and byte 0x90 becomes the two UTF-8
// bytes of its letter.
TEST(ExportRecords, EachRecordIsCutIntoTheFieldsOfItsLevel) {
  ShopRun p;
  EXPECT_EQ(p.run("EXPORT SHOP"), 0) << p.screenText();
  EXPECT_EQ(p.output.written(),
            kShopHeader +
                "SHOP.DE,1,1,01,WIDGET,12,-1501,-121,ABC,XY,ZZ,,\r\n"
                "SHOP.DE,2,2,02,,3,,,,,,\"FRAGILE, \"\"HANDLE\"\"\",\r\n"
                "SHOP.DE,4,,,,,,,,,,,ZZ SOMETHING                            ZZ\r\n"
                "SHOP.DE,5,1,01,CAF\xc3\x89,12A4,,,,,,,\r\n");
  // The unknown code is told on the screen, not in the exported data, and the run still returns 0.
  EXPECT_NE(p.screenText().find("SHOP.DE: 1 record with a format code no level has, written whole (record 4)."),
            std::string::npos)
      << p.screenText();
}

// An object holds just the fields of its own level, so record 2 has no NAME at all, while a blank
// field of the level is an empty string, as PRICE in record 5. The fields sit in an object of
// their own, so FILE needs no star here.
TEST(ExportRecords, JsonLinesHoldTheFieldsOfTheRecordsLevel) {
  ShopRun p;
  EXPECT_EQ(p.run("EXPORT SHOP JSON"), 0) << p.screenText();
  EXPECT_EQ(p.output.written(),
            "{\"file\":\"SHOP.DE\",\"record\":1,\"level\":1,\"fields\":{\"RECCD\":\"01\",\"NAME\":\"WIDGET\","
            "\"QTY\":12,\"PRICE\":-1501,\"DELTA\":-121,\"FILE\":\"ABC\",\"#7\":\"XY\",\"NAME#2\":\"ZZ\"}}\n"
            "{\"file\":\"SHOP.DE\",\"record\":2,\"level\":2,\"fields\":{\"RECCD\":\"02\","
            "\"NOTE\":\"FRAGILE, \\\"HANDLE\\\"\",\"QTY\":3}}\n"
            "{\"file\":\"SHOP.DE\",\"record\":4,\"level\":null,\"fields\":{\"RECORD\":"
            "\"ZZ SOMETHING                            ZZ\"}}\n"
            "{\"file\":\"SHOP.DE\",\"record\":5,\"level\":1,\"fields\":{\"RECCD\":\"01\",\"NAME\":\"CAF\xc3\x89\","
            "\"QTY\":\"12A4\",\"PRICE\":\"\",\"DELTA\":\"\",\"FILE\":\"\",\"#7\":\"\",\"NAME#2\":\"\"}}\n");
}

TEST(ExportRecords, TheStoredTextOfEveryFieldOnRequest) {
  ShopRun p;
  // The comma leaves the place of the form empty, which gives CSV, and puts T in the place of the
  // letters.
  EXPECT_EQ(p.run("EXPORT SHOP ,T"), 0) << p.screenText();
  const std::string& out = p.output.written();
  EXPECT_EQ(out.substr(0, kShopHeader.size()), kShopHeader);
  // With T the blanks at the end, the zeros in front and the sign characters stay: 0150J instead
  // of -1501.
  EXPECT_NE(out.find("SHOP.DE,1,1,01,WIDGET    ,0012,0150J,012!,ABC,XY,ZZ,,\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SHOP.DE,4,,,,,,,,,,,ZZ SOMETHING                            ZZ\r\n"), std::string::npos) << out;

  TestPlatform json;
  json.writeFile("SHOP.FMT", shopFormat());
  json.writeFile("SHOP.DE", fixture::buildDataFile(shopData()));
  // Command, file name, form and letter are also taken in lower case.
  EXPECT_EQ(json.run("export shop json t"), 0);
  EXPECT_NE(json.output.written().find("\"QTY\":\"0003\"}}\n"), std::string::npos) << json.output.written();
}

TEST(ExportRecords, AFileWithoutAFormatGivesWholeRecords) {
  TestPlatform p;
  DataFileSpec legacy;
  legacy.recLength = 20;
  legacy.statusBlock = false;
  // The second argument marks record 2 as deleted, so the rows for this file are numbered 1 and 3.
  legacy.records = fixture::numberedRecords(3, {2});
  p.writeFile("OLD.DE", fixture::buildDataFile(legacy));
  DataFileSpec blank;  // a status block with a blank format name
  blank.recLength = 12;
  blank.records = {{"A,B  ", ""}};
  p.writeFile("NEW.DE", fixture::buildDataFile(blank));
  // Both files go under a single header, in order of name although OLD.DE was written first. With
  // no format there are no field columns, and LEVEL stays empty.
  EXPECT_EQ(p.run("EXPORT *"), 0) << p.screenText();
  EXPECT_EQ(p.output.written(),
            "FILE,RECORD,LEVEL,*RECORD\r\n"
            "NEW.DE,1,,\"A,B\"\r\n"
            "OLD.DE,1,,RECORD 0001\r\n"
            "OLD.DE,3,,RECORD 0003\r\n");
}

TEST(ExportRecords, AMissingFormatIsNamedAndTheFileRefusedUnlessWholeRecordsAreAsked) {
  TestPlatform p;
  DataFileSpec spec = shopData();
  spec.formatName = "NOPE";
  p.writeFile("SHOP.DE", fixture::buildDataFile(spec));
  // The format is looked for in the directory DEFMTDIR names, and the message has to show the full
  // path that was tried.
  p.env.set("DEFMTDIR", "FMTS");
  EXPECT_EQ(p.run("EXPORT SHOP CSV"), 1);
  EXPECT_EQ(p.output.written(), "");
  const std::string where = "C:\\FMTS\\NOPE.FMT";  // the temporary directory is drive C:
  EXPECT_NE(p.screenText().find(where + " not found on disk!\n"
                                "SHOP.DE is not exported without its format!  R exports its records whole.\n"
                                "Task Canceled!"),
            std::string::npos)
      << where << "\n" << p.screenText();

  TestPlatform raw;
  raw.writeFile("SHOP.DE", fixture::buildDataFile(spec));
  // R turns the refusal into an export of whole records. The missing format is still named on the
  // screen, but the result is 0.
  EXPECT_EQ(raw.run("EXPORT SHOP JSON R"), 0) << raw.screenText();
  EXPECT_NE(raw.screenText().find("NOPE.FMT not found on disk!"), std::string::npos) << raw.screenText();
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(raw.output.written().rfind(
                "{\"file\":\"SHOP.DE\",\"record\":1,\"level\":null,\"fields\":{\"RECORD\":\"01WIDGET    00120150J", 0),
            0u)
      << raw.output.written();
}

TEST(ExportRecords, AFormatThatCannotBeUsedIsRefusedLikeAMissingOne) {
  TestPlatform p;
  // The format holds its header line and nothing after it, so reading it fails although the file
  // exists.
  p.writeFile("SHOP.FMT", "\"Version 6\",\"40\",\"N\",1,\"1\"\r\n");
  p.writeFile("SHOP.DE", fixture::buildDataFile(shopData()));
  EXPECT_EQ(p.run("EXPORT SHOP"), 1);
  EXPECT_EQ(p.output.written(), "");
  EXPECT_NE(p.screenText().find("SHOP.FMT Something is wrong with this files format!"), std::string::npos)
      << p.screenText();
}

// One refused file makes the result 1 even though the rows of the other two are complete. A caller
// has to read the screen to learn which file is absent.
TEST(ExportRecords, ARefusedFileOfAPatternIsLeftOutAndTheOthersGo) {
  TestPlatform p;
  DataFileSpec spec;
  spec.recLength = 10;
  // The record length of 10 cuts "RECORD 0001" to "RECORD 000", so the two records of a file
  // differ in their number alone.
  spec.records = fixture::numberedRecords(2);
  const std::string good = fixture::buildDataFile(spec);
  p.writeFile("A.DE", good);
  p.writeFile("B.DE", good.substr(0, 5));  // cut short by a failed copy
  p.writeFile("C.DE", good);
  EXPECT_EQ(p.run("EXPORT ?.DE JSON"), 1);
  EXPECT_NE(p.screenText().find("B.DE is empty or not a valid Data Entry file!"), std::string::npos);
  EXPECT_EQ(p.output.written(),
            "{\"file\":\"A.DE\",\"record\":1,\"level\":null,\"fields\":{\"RECORD\":\"RECORD 000\"}}\n"
            "{\"file\":\"A.DE\",\"record\":2,\"level\":null,\"fields\":{\"RECORD\":\"RECORD 000\"}}\n"
            "{\"file\":\"C.DE\",\"record\":1,\"level\":null,\"fields\":{\"RECORD\":\"RECORD 000\"}}\n"
            "{\"file\":\"C.DE\",\"record\":2,\"level\":null,\"fields\":{\"RECORD\":\"RECORD 000\"}}\n");

  // A damaged file on its own: its message and nothing on standard output.
  TestPlatform alone;
  alone.writeFile("B.DE", good.substr(0, 5));
  EXPECT_EQ(alone.run("EXPORT B"), 1);
  EXPECT_EQ(alone.output.written(), "");
  EXPECT_EQ(alone.run("EXPORT NONE*"), 1);
  EXPECT_NE(alone.screenText().find("NONE*.DE not found on disk!"), std::string::npos) << alone.screenText();
}

// Next level "C " makes a record of level 1 go on with the fields of the level after it. Record 1
// then has A twice, and the second one becomes A#2; record 2 has code 02, starts at the second
// level and keeps the plain name A. Names are thus numbered within the record's own chain.
TEST(ExportRecords, ARecordThatGoesOnInTheNextLevelHasTheFieldsOfBoth) {
  fixture::ReformatLevel head;
  head.formatCode = "01";
  head.nextLevel = "C ";
  head.fields = {{"A", 2, 1, 'A'}, {"B", 2, 3, 'N'}};
  fixture::ReformatLevel tail;
  tail.formatCode = "02";
  tail.fields = {{"C", 2, 5, 'A'}, {"A", 1, 7, 'A'}};
  fixture::ReformatFormatSpec format;
  format.recordLength = 8;
  format.levels = {head, tail};
  DataFileSpec data;
  data.recLength = 8;
  data.formatCodes = true;
  data.formatName = "CHAIN";
  data.records = {{"AA07CCD", "01"}, {"AA07CCD", "02"}};
  TestPlatform p;
  p.writeFile("CHAIN.FMT", fixture::formatBytes(fixture::reformatFormat(format)));
  p.writeFile("CHAIN.DE", fixture::buildDataFile(data));
  EXPECT_EQ(p.run("EXPORT CHAIN JSON"), 0) << p.screenText();
  EXPECT_EQ(p.output.written(),
            "{\"file\":\"CHAIN.DE\",\"record\":1,\"level\":1,\"fields\":{\"A\":\"AA\",\"B\":7,\"C\":\"CC\",\"A#2\":\"D\"}}\n"
            "{\"file\":\"CHAIN.DE\",\"record\":2,\"level\":2,\"fields\":{\"C\":\"CC\",\"A\":\"D\"}}\n");
}

TEST(ExportRecords, AFileAnotherRunChangesIsRefusedAndReadersShareIt) {
  ShopRun p;
  // A second context on the same platform stands for the other run, so both meet at the same file.
  Context other(p.services());
  File held;
  ASSERT_EQ(openTaskFile(other, "SHOP.DE", FileUse::kChange, held), kOk);
  EXPECT_EQ(p.run("EXPORT SHOP"), 1);
  EXPECT_NE(p.screenText().find("SHOP.DE is in use by another run!"), std::string::npos) << p.screenText();
  EXPECT_EQ(p.output.written(), "");
  // The hold for changing has to end before the file is opened again for reading; two readers do
  // not exclude each other.
  held.release();

  ASSERT_EQ(openTaskFile(other, "SHOP.DE", FileUse::kRead, held), kOk);
  EXPECT_EQ(p.run("EXPORT SHOP"), 0) << p.screenText();
  EXPECT_EQ(p.output.written().rfind(kShopHeader, 0), 0u);
}

TEST(ExportRecords, AReadErrorEndsTheRunWithItsMessage) {
  ShopRun p;
  // The number has to fall after the header and before the first record. If EXPORT makes more or
  // fewer file operations before its records, it has to be found anew.
  p.files->failOperation(7, EIO);  // past the check and the format: the records
  EXPECT_EQ(p.run("EXPORT SHOP"), 1);
  EXPECT_NE(p.screenText().find("Device I/O Error!"), std::string::npos) << p.screenText();
  // What was ready before the error still reaches standard output, here the header without a row.
  EXPECT_EQ(p.output.written(), kShopHeader) << "the check and the format were read";
}

TEST(ExportOutput, AFailedWriteIsToldWithTheHostsReason) {
  ShopRun p;
  p.output.failAfter(10, kDiskFull, "No space left on device");
  EXPECT_EQ(p.run("EXPORT SHOP"), 1);
  EXPECT_NE(p.screenText().find("Cannot write to standard output (No space left on device)!"), std::string::npos)
      << p.screenText();

  // A reader that went away (a closed pipe) has nobody to tell.
  ShopRun gone;
  // The last argument marks the reader as gone: the run still returns 1 but writes no message.
  gone.output.failAfter(10, kPathFileAccess, "Broken pipe", true);
  EXPECT_EQ(gone.run("EXPORT SHOP"), 1);
  EXPECT_EQ(gone.screenText().find("standard output"), std::string::npos) << gone.screenText();
}

TEST(ExportCommandLine, TheFormAndTheLettersAreChecked) {
  // In turn: no file, an unknown form, an unknown letter beside a good one, and a letter in the
  // place of the form. Nothing may reach standard output before the command has been checked.
  for (const char* tail : {"EXPORT", "EXPORT SHOP XML", "EXPORT SHOP CSV TX", "EXPORT SHOP R"}) {
    ShopRun p;
    EXPECT_EQ(p.run(tail), 1) << tail;
    EXPECT_NE(p.screenText().find("Missing or invalid command parameters!"), std::string::npos) << tail;
    EXPECT_EQ(p.output.written(), "") << tail;
  }
  ShopRun both;
  // Semicolons divide parameters as blanks do. R has no effect on a file whose format can be read:
  // PRICE is still cut out as a field, and T keeps it as stored.
  EXPECT_EQ(both.run("EXPORT SHOP.DE;JSON;RT"), 0) << both.screenText();
  EXPECT_NE(both.output.written().find("\"PRICE\":\"0150J\""), std::string::npos);
}

// The strokes follow from the records, so 120 records give 9840 and 5 give 410. The verify counts
// are left at their defaults, which come out as 0.
fixture::HistoryEntry entry(const std::string& file, long keyRecords, long keySeconds) {
  fixture::HistoryEntry e;
  e.dataFile = file;
  e.formatUsed = "PAYROLL";
  e.entryDate = "991231";
  e.keyRecords = keyRecords;
  e.keyStrokes = keyRecords * 82;
  e.keySeconds = keySeconds;
  e.keyTotalSeconds = 600;
  e.userId = "ANN";
  return e;
}

TEST(ExportHistory, OneRowPerRecordWithItsNamedFields) {
  TestPlatform p;
  fixture::HistoryEntry odd = entry("PAY2", 5, 30);
  odd.recordType = "XX";
  odd.entryDate = "000105";
  std::string history = fixture::buildHistory({entry("PAY1", 120, -84600), odd});
  // Offset 24 of the second record is its keyRecords: type 2, data file 8, format 8 and date 6
  // positions come before it. The replacement keeps the width of 5, since a different one would
  // shift what follows. It is exported as text without its last blank, the blanks in front kept.
  history.replace(kHistoryRecordLength + 24, 5, "  1A ");  // a count that is no number
  p.writeFile("DEHIST.SYS", history);
  EXPECT_EQ(p.run("EXPORT DEHIST.SYS"), 0) << p.screenText();
  // The date is text, so 000105 keeps its zeros, while a negative count of seconds goes out as it
  // is.
  EXPECT_EQ(p.output.written(),
            "RECORD,recordType,dataFile,formatUsed,entryDate,keyRecords,keyStrokes,keySeconds,keyTotalSeconds,"
            "verifyRecords,verifyStrokes,verifySeconds,verifyTotalSeconds,verifyCorrections,userId\r\n"
            "1,OH,PAY1,PAYROLL,991231,120,9840,-84600,600,0,0,0,0,0,ANN\r\n"
            "2,XX,PAY2,PAYROLL,000105,  1A,410,30,600,0,0,0,0,0,ANN\r\n");

  TestPlatform json;
  // The history is looked for in the directory DEHSTDIR names, and its name is known in lower case
  // too.
  json.env.set("DEHSTDIR", "STATS");
  json.makeDirectory("STATS");
  json.writeFile("STATS/DEHIST.SYS", history);
  EXPECT_EQ(json.run("EXPORT dehist.sys JSON T"), 0) << json.screenText();
  EXPECT_EQ(json.output.written().rfind("{\"record\":1,\"recordType\":\"OH\",\"dataFile\":\"PAY1    \","
                                        "\"formatUsed\":\"PAYROLL \",\"entryDate\":\"991231\",\"keyRecords\":\"  120\",",
                                        0),
            0u)
      << json.output.written();
}

// A missing and an empty history give the same result, 1 and nothing on standard output. The first
// run must not create the file, and the second must not remove it.
TEST(ExportHistory, AMissingOrEmptyHistoryIsEmptyAndStaysAsItIs) {
  TestPlatform p;
  EXPECT_EQ(p.run("EXPORT DEHIST.SYS"), 1);
  EXPECT_NE(p.screenText().find("DEHIST.SYS - the Operator Statistics History file is empty!"), std::string::npos);
  EXPECT_FALSE(p.fileExists("DEHIST.SYS"));
  p.writeFile("DEHIST.SYS", "");
  EXPECT_EQ(p.run("EXPORT DEHIST.SYS"), 1);
  EXPECT_TRUE(p.fileExists("DEHIST.SYS")) << "an export only reads";
  EXPECT_EQ(p.output.written(), "");
}

// The part after the last slash of either kind is compared as a whole and without regard to case,
// so XDEHIST.SYS, which merely ends in the name, is refused.
TEST(ExportHistory, TheHistoryIsNamedByItsFileName) {
  EXPECT_TRUE(namesHistory("DEHIST.SYS"));
  EXPECT_TRUE(namesHistory("C:\\OLD\\dehist.sys"));
  EXPECT_TRUE(namesHistory("old/DEHIST.SYS"));
  EXPECT_FALSE(namesHistory("DEHIST.DE"));
  EXPECT_FALSE(namesHistory("XDEHIST.SYS"));
}

}  // namespace
}  // namespace bramble
