// Loading a format for reformatting: what is kept of it, when it is read again, and what is
// refused.
#include "reformat/loaded_format.h"

#include <gtest/gtest.h>

#include "format_builder.h"
#include "reformat_assembler.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::ReformatFormatSpec;
using fixture::ReformatLevel;
using fixture::TestPlatform;

// Loads `name` from the current directory of `p`.
ErrorCode load(TestPlatform& p, const std::string& name, LoadedFormat& format) {
  return loadFormat(*p.files, "", name, format);
}

ReformatFormatSpec twoLevels() {
  ReformatFormatSpec spec;
  spec.recordLength = 40;
  spec.crLf = true;
  spec.initialLevel = "2";
  ReformatLevel first;
  first.formatCode = "01";
  first.nextLevel = "C ";
  first.fields = {{"CODE", 4, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 1, "AB"},
                  {"AMT", 6, 5, 'S', 'Z', "", ' ', ' ', 'C', 8, 1, "ABCDEFGH"}};
  first.reformats = {"**R1 80", "WRITE CODE", "**R3", "**R3 0", "EXIT"};
  ReformatLevel second;
  second.formatCode = "02";
  second.nextLevel = "7";
  second.fields = {{"X", 1, 1}};
  second.reformats = {"**R1 20", "RECADV", "**R1 30", "EXIT"};
  spec.levels = {first, second};
  return spec;
}

TEST(LoadFormat, KeepsWhatTheEngineReads) {
  TestPlatform p;
  p.writeFile("PAY.FMT", fixture::formatBytes(fixture::reformatFormat(twoLevels())));
  LoadedFormat f;
  ASSERT_EQ(load(p, "PAY     ", f), kOk);
  EXPECT_EQ(f.loadedName, "PAY     ");
  EXPECT_EQ(f.formatRecordLength, 40);
  EXPECT_TRUE(f.formatCrLf);
  EXPECT_EQ(f.lastLevel, 2);
  EXPECT_EQ(f.currentLevel, 2);

  const LevelFormat& first = f.levels[1];
  EXPECT_EQ(first.fieldCount, 2);
  EXPECT_EQ(first.nextLevel, "C ");  // a chain stays
  EXPECT_EQ(first.formatCode, "01");
  EXPECT_EQ(first.fields[0].attributes, " 4  1A     C 7 1  ");
  EXPECT_EQ(first.fields[0].prefillValue, "AB  ");  // a record code takes the field's length
  EXPECT_EQ(first.fields[1].prefillValue, "ABCDEF");
  EXPECT_EQ(first.fields[1].length, 6);
  EXPECT_EQ(first.fields[1].start, 5);
  EXPECT_EQ(first.fields[1].dataType, 'S');
  EXPECT_EQ(first.fields[1].adjFill, 'Z');
  EXPECT_EQ(f.levels[2].nextLevel, "");  // level 7 does not exist

  // Lines of all levels in one list; a one-byte marker line opens nothing.
  EXPECT_EQ(f.lineCount(), 9);
  EXPECT_EQ(first.reformatEnd, 5);
  EXPECT_EQ(f.levels[2].reformatEnd, 9);
  EXPECT_EQ(f.line(2), fixture::assembleLine("WRITE CODE", {"CODE", "AMT"}));
  EXPECT_EQ(first.reformatTable[1].start, 1);
  EXPECT_EQ(first.reformatTable[1].outputLength, 80);
  EXPECT_EQ(first.reformatTable[3].start, 4);
  EXPECT_EQ(first.reformatTable[3].outputLength, 0);  // the data file's record length
  EXPECT_EQ(first.reformatTable[2].start, 0);
  // The later of two markers of one reformat wins.
  EXPECT_EQ(f.levels[2].reformatTable[1].start, 8);
  EXPECT_EQ(f.levels[2].reformatTable[1].outputLength, 30);
}

TEST(LoadFormat, ReadsTheSameNameOnceAndAnotherAfresh) {
  TestPlatform p;
  ReformatFormatSpec spec = twoLevels();
  p.writeFile("PAY.FMT", fixture::formatBytes(fixture::reformatFormat(spec)));
  spec.levels[0].reformats = {"**R2 10", "EXIT"};
  spec.initialLevel = "9";
  p.writeFile("INV.FMT", fixture::formatBytes(fixture::reformatFormat(spec)));

  LoadedFormat f;
  ASSERT_EQ(load(p, "PAY     ", f), kOk);
  f.currentLevel = 1;  // where the engine left it
  p.writeFile("PAY.FMT", "");
  ASSERT_EQ(load(p, "PAY     ", f), kOk);  // not read again
  EXPECT_EQ(f.currentLevel, 1);

  ASSERT_EQ(load(p, "INV     ", f), kOk);
  EXPECT_EQ(f.loadedName, "INV     ");
  EXPECT_EQ(f.currentLevel, 1);                      // initial level 9 is beyond the last level
  EXPECT_EQ(f.levels[1].reformatTable[1].start, 0);  // nothing of PAY is left
  EXPECT_EQ(f.levels[1].reformatTable[2].start, 1);
  EXPECT_EQ(f.lineCount(), 6);

  // A failed load leaves nothing loaded, so the same name is tried again next time.
  EXPECT_EQ(load(p, "PAY     ", f), kFormatUnusable);
  EXPECT_EQ(f.loadedName, "");
  EXPECT_EQ(f.lineCount(), 0);
  EXPECT_EQ(f.levels[1].reformatTable[2].start, 0);
  p.writeFile("PAY.FMT", fixture::formatBytes(fixture::reformatFormat(twoLevels())));
  EXPECT_EQ(load(p, "PAY     ", f), kOk);
}

TEST(LoadFormat, RefusesWhatItCannotUse) {
  const std::string good = fixture::formatBytes(fixture::reformatFormat(twoLevels()));
  auto withHeader = [&](const std::string& header) { return header + good.substr(good.find("\r\n")); };
  ReformatFormatSpec tooLong = twoLevels();
  tooLong.levels[1].reformats = {"**R1 1025"};
  ReformatFormatSpec tooManyLines = twoLevels();
  tooManyLines.levels[0].reformats.assign(600, "EXIT");
  tooManyLines.levels[1].reformats.assign(401, "EXIT");
  FormatFile tooManyFields = fixture::reformatFormat(twoLevels());
  tooManyFields.levels[1].header.fieldCount = 51;

  struct Case {
    const char* what;
    std::string bytes;
    ErrorCode code;
  } cases[] = {
      {"empty", "", kFormatUnusable},
      {"suspended", withHeader("\"Suspend 7\",\"40\",\"Y\",2,\"2\",1"), kFormatUnusable},
      {"version 6", withHeader("\"Version 6\",\"40\",\"Y\",2,\"2\""), kFormatUnusable},
      {"too many levels", withHeader("\"Version 7\",\"40\",\"Y\",33,\"2\""), kFormatUnusable},
      {"cut short", good.substr(0, good.size() / 2), kFormatUnusable},
      {"an output record too long", fixture::formatBytes(fixture::reformatFormat(tooLong)), kFormatUnusable},
      {"1,001 reformat lines", fixture::formatBytes(fixture::reformatFormat(tooManyLines)), kFormatUnusable},
      {"51 fields", fixture::formatBytes(tooManyFields), kFormatUnusable},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    p.writeFile("PAY.FMT", c.bytes);
    LoadedFormat f;
    EXPECT_EQ(load(p, "PAY     ", f), c.code) << c.what;
    EXPECT_EQ(f.loadedName, "") << c.what;
  }

  TestPlatform p;
  LoadedFormat f;
  EXPECT_EQ(load(p, "NONE    ", f), kFileNotFound);
  // A format name is a file of the format directory, never a way out of it.
  p.writeFile("PAY.FMT", good);
  for (const char* name : {"..\\PAY ", "../PAY", "C:PAY"}) {
    EXPECT_EQ(load(p, name, f), kBadFileName) << name;
  }
  EXPECT_EQ(loadFormat(*p.files, "", std::string("PAY\0\0\0\0\0", 8), f), kBadFileName);
}

TEST(LoadFormat, FindsTheFileThroughTheFormatDirectory) {
  struct Case {
    const char* directory;
    const char* path;
  } cases[] = {
      {"", "PAY.FMT"},     {"c:\\fmts", "C:\\FMTS\\PAY.FMT"},    {"c:\\fmts\\  ", "C:\\FMTS\\PAY.FMT"},
      {"D:", "D:PAY.FMT"}, {"/srv/fmt/", "\\SRV\\FMT\\PAY.FMT"}, {"fmt", "FMT\\PAY.FMT"},
  };
  for (const Case& c : cases) EXPECT_EQ(reformatPath("PAY     ", c.directory), c.path) << c.directory;
}

}  // namespace
}  // namespace bramble
