// The format tasks through the built program: a listing on the printer file, a directory of
// older formats converted and listed, and a merge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>

#include "data_file_builder.h"
#include "format_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// True when `text` holds `line` as a whole printed line, whichever line end follows it.
bool hasLine(const std::string& text, const std::string& line) {
  // The search includes the line end in front, so the very first line of `text` is never found.
  // Each further search starts one byte on, which lets a longer line that begins the same be
  // passed over.
  for (std::size_t at = text.find("\n" + line); at != std::string::npos; at = text.find("\n" + line, at + 1)) {
    const std::size_t end = at + 1 + line.size();
    // For "\nAB\r\n" and the line "AB", `at` is 0 and `end` is 3, where '\r' stands: a match. In
    // "\nABC\n" the same place holds 'C', so the search goes on. A line that ends the text without
    // a line end does not count.
    if (end < text.size() && (text[end] == '\r' || text[end] == '\n')) return true;
  }
  return false;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  // MM-DD-YYYY takes 10 characters and the closing zero, so 16 bytes are enough.
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

// The listing with the date of its page heads replaced by MM-DD-YYYY; `dates` gets the dates.
std::string withoutDates(const std::string& listing, std::vector<std::string>& dates) {
  // The first group is the date, the second the 14 blanks and the title behind it. Requiring the
  // title keeps other dates in the listing from being touched.
  static const std::regex head("\n (\\d\\d-\\d\\d-\\d{4})( {14}DATA ENTRY FORMAT LISTING)");
  // The dates are appended, one for each page head, so the caller must pass an empty vector if it
  // wants to count the pages.
  for (std::sregex_iterator it(listing.begin(), listing.end(), head), end; it != end; ++it) dates.push_back((*it)[1]);
  // $2 puts the blanks and the title back, so that only the date changes and every other byte can
  // still be compared.
  return std::regex_replace(listing, head, "\n MM-DD-YYYY$2");
}

// Lists format `name` of directory `dir` on a printer file; the printed bytes.
std::string listFormat(const TempDir& dir, const std::string& name, Outcome& run) {
  // Each format gets a printer file named after it, so several listings in one directory do not
  // overwrite each other.
  const std::string printout = dir.file(name + ".prn");
  run = bramble({{"LISTFMT", name}, {{"DEPRINTER", printout}, {"DEFMTDIR", dir.path()}}, "", ""});
  return fixture::readHostFile(printout);
}

TEST(FormatListing, PrintsTheSampleFormatByteForByte) {
  TempDir dir;
  fixture::writeHostFile(dir.file("payroll.fmt"), fixture::formatBytes(fixture::samplePayrollFormat()));
  // Taken before the run because midnight may pass during it. A page head may then bear this date
  // or the one found when the dates are checked.
  const std::string before = today();
  Outcome run;
  const std::string printed = listFormat(dir, "payroll", run);
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "Format is being printed!\n");
  std::vector<std::string> dates;
  const std::string expected = fixture::readHostFile(std::string(TEST_DATA_DIR) + "/format/PAYROLL.prn");
  // Without this, an expected file that came back empty would match a listing that printed
  // nothing, and the test would pass without having compared anything.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(withoutDates(printed, dates), expected);
  // The expected listing has five page heads. The count also shows that the pattern really found
  // them, since the loop below would pass on an empty list.
  ASSERT_EQ(dates.size(), 5u);
  for (const std::string& date : dates) EXPECT_TRUE(date == before || date == today()) << date;
}

TEST(FormatListing, RefusesAnOlderFormatAndANameWithAnExtension) {
  TempDir dir;
  for (const auto& [name, bytes] : fixture::sampleOldFormats()) fixture::writeHostFile(dir.file(name), bytes);
  // DEFMTDIR is not set here, so the format is found through the working directory.
  Outcome run = bramble({{"LISTFMT", "VER6"}, {{"DEPRINTER", dir.file("out.prn")}}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "VER6 not a Version 7 Format!  Item on menu will convert it.\nTask Canceled!\n");
  run = bramble({{"LISTFMT", "VER6.FMT"}, {{"DEPRINTER", dir.file("out.prn")}}, "", dir.path()});
  EXPECT_EQ(run.out, "Invalid name!  Do not key a filename extension.\nTask Canceled!\n");
  // Read after both runs, so it shows that neither refusal sent anything to the printer file.
  EXPECT_EQ(fixture::readHostFile(dir.file("out.prn")), "");
}

TEST(FormatConversion, ConvertsADirectoryOfEveryOlderLayoutThenListsEachResult) {
  TempDir dir;
  for (const auto& [name, bytes] : fixture::sampleOldFormats()) fixture::writeHostFile(dir.file(name), bytes);
  fixture::writeHostFile(dir.file("PAYROLL.FMT"), fixture::formatBytes(fixture::samplePayrollFormat()));
  // Without an argument CONVFMT works on its working directory. The second run at the end of this
  // test names the directory instead, so both ways are used.
  Outcome run = bramble({{"CONVFMT"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  std::string transcript;
  // The names are in alphabetical order and the transcript is compared whole, so the order in
  // which the files are handled is fixed too.
  for (std::string name : {"OLDEST", "PAYROLL", "SUSP5", "SUSP6", "VER3", "VER4", "VER5", "VER6"}) {
    // PAYROLL was written in the current layout already, so it must be reported and left alone;
    // the others each give two lines, the rename and the conversion.
    transcript += name == "PAYROLL" ? name + ".FMT has already been converted.\n"
                                    : name + ".FMT renamed to " + name + ".BAK\n" + name +
                                          ".FMT being converted to Version 7 format.\n";
  }
  EXPECT_EQ(run.out, transcript);

  // What one converted format must show: `headerLine` is the first line of the new file itself,
  // while `lines` are looked for in its listing. A fault in the conversion can so be told from one
  // in a single printed line.
  struct Listed {
    std::string name;
    std::string headerLine;
    std::vector<std::string> lines;  // printed lines the conversion must have led to
  } listed[] = {
      {"OLDEST", "\"Version 7\",\" 120\",\"Y\",2,\"1\"",
       {" Record Length:  120       Initial Level: 1       CR/LF: Y",
        " Next Level   : 2          Record Title : Order Header",
        "  Customer ^B.....     Order date^C.....                  ^A.                  ",
        " A       2   1      A                                S     ",
        " C       6   9      N     Z            D             S    010126",
        " B       15  3      A                                I    DEFAULT ITEM", "AB,CD,EF,GH", "**-2",
        "NORTH ,SOUTH ,EAST  "}},
      {"VER3", "\"Version 7\",\" 64\",\"N\",2,\"1\"",
       {" Record Length:  64        Initial Level: 1       CR/LF: N",
        " A       2   1      A                  H             C    OH", " RECORD CODE",
        " E       3   15     N           M      G             M    ", "A,Active"}},
      {"VER4", "\"Version 7\",\"40\",\"Y\",1,\"1\"",
       {" PART     8    3    A     L     MM     M             M    ",
        " BIN      4   11    N     R                   1      M    0001", "0001,Front store"}},
      {"VER5", "\"Version 7\",\"40\",\"Y\",1,\"1\"",
       {" PART     8    3    A     L     MM     M             M    ",
        "IF COUNT='0' THEN WARN 'Empty bin'                                             "}},
      {"SUSP5", "\"Suspend 7\",\"40\",\"Y\",1,\"1\",7",
       {" PART     8    3    A     L     MM     M             M    ",
        "IF COUNT='0' THEN WARN 'Empty bin'                                             "}},
      {"VER6", "\"Version 7\",\"40\",\"Y\",1,\"1\"",
       {" PART     8    3    A     L     DD     M             D    ",
        " Batch Name (Ex: BCHymm01)  . . . . . . .    BCHymm02"}},
      {"SUSP6", "\"Suspend 7\",\"40\",\"Y\",1,\"1\",7",
       {" PART     8    3    A     L     DD     M             D    ",
        " Mandatory Verification (W/R) . . . . . .    W"}},
  };
  for (const Listed& l : listed) {
    const std::string bytes = fixture::readHostFile(dir.file(l.name + ".FMT"));
    // The first line runs up to its '\r'. The SUSP formats must keep the word Suspend there and
    // have one value more than the others, so a suspended format stays suspended through the
    // conversion.
    EXPECT_EQ(bytes.substr(0, bytes.find('\r')), l.headerLine) << l.name;
    struct stat st;
    // The transcript speaks of a rename to .BAK, yet stat has to fail here: the backup must be
    // gone once the conversion has succeeded.
    EXPECT_NE(::stat(dir.file(l.name + ".BAK").c_str(), &st), 0) << l.name << " keeps no backup";
    Outcome list;
    const std::string printed = listFormat(dir, l.name, list);
    EXPECT_EQ(list.status, 0) << l.name << "\n" << list.out;
    for (const std::string& line : l.lines) {
      EXPECT_TRUE(hasLine(printed, line)) << l.name << ": " << line << "\n" << printed;
    }
    EXPECT_EQ(printed.find("*** Reformats"), std::string::npos) << l.name;
  }
  // A second run finds nothing left to do.
  Outcome again = bramble({{"CONVFMT", dir.path()}, {}, "", ""});
  EXPECT_EQ(again.status, 0) << again;
  // Only the absence of conversions is checked, so the run may still report files that have been
  // converted before.
  EXPECT_EQ(again.out.find("being converted"), std::string::npos);
}

TEST(FormatMerge, AppendsTheClaimsLevelsToThePayrollFormat) {
  TempDir dir;
  // Kept in memory because the merge rewrites PAYROLL.FMT; the backup is held against these bytes
  // at the end.
  const std::string payroll = fixture::formatBytes(fixture::samplePayrollFormat());
  fixture::writeHostFile(dir.file("PAYROLL.FMT"), payroll);
  fixture::writeHostFile(dir.file("CLAIMS.FMT"), fixture::formatBytes(fixture::sampleClaimsFormat()));
  // The first name is the format merged in, the second the one that receives it and is rewritten.
  Outcome run = bramble({{"MERGE", "CLAIMS", "PAYROLL"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "PAYROLL.FMT renamed to PAYROLL.BAK\nCLAIMS.FMT being merged into PAYROLL.FMT\n");
  Outcome list;
  const std::string printed = listFormat(dir, "PAYROLL", list);
  EXPECT_EQ(list.status, 0) << list;
  // The levels merged in are numbered on from those already there, so a level 4 must appear under
  // the name PAYROLL. The lines looked for after it come from the claims format's title, checks
  // and tables.
  EXPECT_NE(printed.find(" Format Name  : PAYROLL    Current Level:  4 \r\n"), std::string::npos);
  EXPECT_NE(printed.find("Record Title : Expense Claim\n"), std::string::npos);
  EXPECT_NE(printed.find("\nIF TYPE NI **T1 THEN ERROR 'Unknown claim type'"), std::string::npos);
  EXPECT_NE(printed.find("\n**R3 20 "), std::string::npos);
  EXPECT_NE(printed.find("\r\n100,Administration"), std::string::npos);
  EXPECT_NE(printed.find("\r\nF,Other\r\n\f"), std::string::npos);
  // Unlike a conversion, a merge leaves its backup behind, and it must equal the old format byte
  // for byte.
  EXPECT_EQ(fixture::readHostFile(dir.file("PAYROLL.BAK")), payroll);
}

}  // namespace
}  // namespace bramble::e2e
