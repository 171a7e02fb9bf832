// LISTFMT in process: the parts of the listing, and what stops it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "format_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::FieldSpec;
using fixture::TestPlatform;

// The search goes on one character after each hit, so overlapping hits count too. The number is
// returned as text to compare with string literals.
std::string countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return std::to_string(n);
}

// A format of two levels, the second as given.
FormatFile twoLevels(FormatLevel second) {
  // The sample supplies the header, the batch line and level 0.
  FormatFile f = fixture::samplePayrollFormat();
  // The last level has to agree with the two levels kept below, because the reader takes as many
  // levels as the header announces.
  f.header.lastLevel = 1;
  f.levels.resize(1);
  f.levels.push_back(std::move(second));
  f.tables.clear();
  return f;
}

// The level has no heading and leads back to itself. Its edit and reformat counts are left
// untouched, so a caller that adds statements must set them as well.
FormatLevel plainLevel(std::vector<FieldSpec> fields) {
  FormatLevel l;
  l.header.recordTitle = "Plain";
  l.header.nextLevel = "1";
  for (const FieldSpec& f : fields) l.fields.push_back(fixture::fieldLine(f));
  l.header.fieldCount = static_cast<int>(l.fields.size());
  return l;
}

// Four levels and the tables make five pages, each with its own title and closed by a form feed.
TEST(ListFormat, PrintsPagesOfLevelsAndTables) {
  TestPlatform p;
  p.writeFile("PAYROLL.FMT", fixture::formatBytes(fixture::samplePayrollFormat()));
  EXPECT_EQ(p.run("LISTFMT PAYROLL"), 0);
  const std::string& printed = p.printer.printed();
  EXPECT_EQ(countOf(printed, "\f"), "5");
  EXPECT_EQ(countOf(printed, "DATA ENTRY FORMAT LISTING"), "5");
  // Searching backwards from position 0 can match nowhere but at the start, so this tests what the
  // printout begins with.
  EXPECT_EQ(printed.rfind("\n\r\n 12-23-2026              DATA ENTRY FORMAT LISTING\n\n\r\n", 0), 0u);
  // The pages go out as one job, not one job for each level.
  EXPECT_EQ(p.printer.jobs(), 1);
  EXPECT_EQ(p.row(4), "Format is being printed!");
  // A level without edits or reformats ends with its attributes.
  EXPECT_NE(printed.find(" COUNT    5    3    N     R            M                  \r\n\f"), std::string::npos);
  // A range check on another field than the first, and on the record code field.
  EXPECT_NE(printed.find("\r\n                        Ranges  10000 to 99999\r\n"), std::string::npos);
  EXPECT_NE(printed.find("\r\n RECORD CODE            Ranges  02 to 03\r\n"), std::string::npos);
  // A table line longer than the printer goes on in the next line.
  EXPECT_NE(printed.find("500,Ca\r\nnteen,600,Yard\r\n\f"), std::string::npos);
  // CP437 bytes of headings and tables go to the printer as they are.
  EXPECT_NE(printed.find(std::string(79, '\xC4') + "\r\n"), std::string::npos);
  EXPECT_NE(printed.find("199,Pension \x9C\r\n"), std::string::npos);
}

TEST(ListFormat, EmptyHeadingNoStatementsAndNoTables) {
  TestPlatform p;
  // The directory is given as a DOS path, while the file is put under fmts in the test platform,
  // where the command has to find it.
  p.env.set("DEFMTDIR", "c:\\fmts");
  p.makeDirectory("fmts");
  p.writeFile("fmts/PLAIN.FMT", fixture::formatBytes(twoLevels(plainLevel({{"ONE", 2, 1}}))));
  EXPECT_EQ(p.run("LISTFMT PLAIN"), 0);
  const std::string& printed = p.printer.printed();
  EXPECT_NE(printed.find(" Format Name  : PLAIN      Current Level:  1 \r\n"), std::string::npos);
  std::string blankImage;
  for (int i = 0; i < 18; ++i) blankImage += std::string(79, ' ') + "\r\n";
  // The blank rows must stand directly between the line of asterisks and the attributes: an empty
  // heading still takes its 18 rows of 79.
  EXPECT_NE(printed.find("*\r\n" + blankImage + "*** Attributes"), std::string::npos);
  EXPECT_EQ(printed.find("*** Edits"), std::string::npos);
  EXPECT_EQ(printed.find("*** Reformats"), std::string::npos);
  EXPECT_EQ(printed.find("Table Definitions"), std::string::npos);
  // The printout ends with the form feed of the last level, with no empty page for the missing
  // tables.
  EXPECT_EQ(printed.substr(printed.size() - 3), "\r\n\f");
}

TEST(ListFormat, MalformedStatementLinesDoNotStopTheListing) {
  FormatLevel level = plainLevel({{"AMT", 5, 1}});
  // The first three lines are malformed and the fourth is sound, so the expected text also shows
  // that the listing carries on after them.
  level.reformats = {fixture::tokens({fixture::token(221), fixture::token(2), "80"}),  // no backquote
                     fixture::tokens({fixture::token(1), "'never closed"}),
                     fixture::tokens({fixture::token(21)}),
                     fixture::tokens({fixture::token(171), fixture::token(30), fixture::token(1), "'X'"})};
  // plainLevel did not count these lines, and the reader takes as many as the header says.
  level.header.reformatCount = 4;
  TestPlatform p;
  p.writeFile("BAD.FMT", fixture::formatBytes(twoLevels(level)));
  EXPECT_EQ(p.run("LISTFMT BAD"), 0);
  const std::string& printed = p.printer.printed();
  // Each listed line fills 79 columns, which gives the padding: "**R1 80" has 7 characters and
  // needs 72 blanks, ":" needs 78.
  EXPECT_NE(printed.find("*** Reformats *" + std::string(64, '*') + "\r\n**R1 80" + std::string(72, ' ') +
                         "\r\n'never closed" + std::string(66, ' ') + "\r\n:" + std::string(78, ' ') +
                         "\r\nAMT='X'" + std::string(72, ' ') + "\r\n\f"),
            std::string::npos)
      << printed;
}

// The listing prints each level before it reads the next, so a failure further down the file
// leaves the earlier pages behind.
TEST(ListFormat, StopsWithAMessage) {
  std::string sample = fixture::formatBytes(fixture::samplePayrollFormat());
  const std::string oldTag = "\"Version 6\"" + sample.substr(sample.find(','));
  std::string tooManyFields = sample;
  // The 19 characters replaced are the quoted title, the comma and the field count 7. The new
  // count of 77 is above the limit of 50 fields.
  tooManyFields.replace(sample.find("\"Employee Record\",7"), 19, "\"Employee Record\",77");
  struct Case {
    const char* what;
    std::string bytes;
    ErrorCode printerFailure;
    std::string message;
    // Pages finished before the stop: the cut lies in the third level, which leaves two, and the
    // wrong count in the second, which leaves one.
    int pages;
  } cases[] = {
      {"an older version", oldTag, kOk, "PAY not a Version 7 Format!  Item on menu will convert it.", 0},
      {"a file cut short", sample.substr(0, sample.find("Deduction Record") + 30), kOk, "Input past end of file!", 2},
      {"counts beyond a level's limits", tooManyFields, kOk,
       "PAY Something is wrong with this files format!  Cannot Reformat it.", 1},
      {"a printer out of paper", fixture::formatBytes(fixture::samplePayrollFormat()), kPrinterOutOfPaper,
       "Your printer is out of Paper!", 0},
  };
  for (const Case& c : cases) {
    // A new platform for each case keeps screen text and printed pages from adding up.
    TestPlatform p;
    p.writeFile("PAY.FMT", c.bytes);
    if (c.printerFailure != kOk) p.printer.failWith(c.printerFailure);
    EXPECT_EQ(p.run("LISTFMT PAY"), 1) << c.what;
    std::string screen;  // rows of 80 joined with the next, as the text ran on
    for (int r = 1; r <= Screen::kRows; ++r) screen += p.row(r) + (p.row(r).size() == 80 ? "" : "\n");
    // The cancel message must start on the row right after the reason.
    EXPECT_NE(screen.find(c.message + "\nTask Canceled!"), std::string::npos) << c.what << "\n" << screen;
    // The notice appears once the header has been accepted and before the first output. A printer
    // that fails at once therefore still shows it, while an old version does not.
    EXPECT_EQ(screen.find("Format is being printed!") != std::string::npos, c.pages > 0 || c.printerFailure != kOk)
        << c.what;
    // What was printed before the failure stays printed.
    EXPECT_EQ(countOf(p.printer.printed(), "\f"), std::to_string(c.pages)) << c.what;
  }
}

}  // namespace
}  // namespace bramble
