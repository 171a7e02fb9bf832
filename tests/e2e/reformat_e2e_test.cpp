// PROCESS with a reformat through the built program: the sample timecards made into pay slips
// and an hours list, and the files a reformat cancels, piped and in a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "harness.h"
#include "process_fixtures.h"
#include "reformat_assembler.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;

const std::string kSyntaxError = "Reformat Syntax Error!  This file cancelled.";
const std::string kContinue = "  Press Enter to continue.";

// The sample data of `make demo` in `dir`/data; returns that directory.
std::string sampleData(const TempDir& dir) {
  const Outcome made = runPiped(MAKE_EXAMPLES_BINARY, {{dir.file("data")}, {}, "", ""});
  EXPECT_EQ(made.status, 0) << made;
  return dir.file("data");
}

// The status letters of data file `path`.
std::string statusOf(const std::string& path) {
  const std::string bytes = fixture::readHostFile(path);
  return bytes.substr(bytes.size() - kStatusBlockSize + status_field::kFileStatus, 4);
}

// `records` each padded with blanks to `length`, then the closing byte 26.
std::string outputOf(const std::vector<std::string>& records, std::size_t length) {
  std::string out;
  for (std::string record : records) {
    record.resize(length, ' ');
    out += record;
  }
  return out + "\x1a";
}

// In `dir`: fmt/T.FMT, one level whose reformat 1 runs `line`, then writes the first 11
// characters of the record; and X.DE of format T, records "RECORD 0001" to "RECORD 0005".
// Returns the bytes of X.DE.
std::string cancellingFixture(const TempDir& dir, const std::string& line) {
  writeFormatT(dir, line);
  const std::string bytes = fixture::buildDataFile(ofFormatT(5));
  fixture::writeHostFile(dir.file("X.DE"), bytes);
  return bytes;
}

TEST(ReformatPiped, PaySlipsAndAnHoursListOfTheSampleTimecards) {
  TempDir dir;
  const std::string data = sampleData(dir);
  Outcome slips = bramble({{"PROCESS", "PAYSLIP", "HOURS", "K", "1"}, {{"DEFMTDIR", "fmt"}}, "", data});
  EXPECT_EQ(slips.status, 0) << slips;
  EXPECT_EQ(slips.out,
            "Select files for Processing\n"
            "HOURS\n"
            "Processed Files:  1          Records:  5           Rec Len:  40\n");
  // Overtime is paid half as much again; a correction of minus four hours pays back.
  EXPECT_EQ(fixture::readHostFile(data + "/PAYSLIP"),
            outputOf({"10001 ANN ADAMS            01 000050000", "10001 ANN ADAMS            02 000059375",
                      "10002 BOB BROWN            01 000057000", "10003 CAT CHAN             01 000047300",
                      "10003 CAT CHAN             02 00000440}"},
                     40));
  EXPECT_EQ(statusOf(data + "/HOURS.DE"), "K  P");

  Outcome hours = bramble({{"PROCESS", "HOURLIST", "HOURS", "K", "2"}, {{"DEFMTDIR", "fmt"}}, "", data});
  EXPECT_EQ(hours.status, 0) << hours;
  EXPECT_NE(hours.out.find("Processed Files:  1          Records:  5           Rec Len:  20"), std::string::npos)
      << hours.out;
  EXPECT_EQ(fixture::readHostFile(data + "/HOURLIST"),
            outputOf({"1000101040", "1000102045", "1000201038", "1000301042", "1000302-04"}, 20));
}

TEST(ReformatPiped, ASyntaxErrorCancelsTheFileAndKeepsWhatItGave) {
  TempDir dir;
  const std::string before = cancellingFixture(dir, "IF NUMBER = '0003' THEN WRITE");
  // no input: the wait for Enter goes on at its end
  Outcome run = bramble({{"PROCESS", "OUT", "X", "", "1"}, {{"DEFMTDIR", "fmt"}}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find(kSyntaxError), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Processed Files:  1          Records:  2 "), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf({"RECORD 0001", "RECORD 0002"}, 20));
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), before) << "a cancelled file is not marked";
}

TEST(ReformatPiped, TheLogKeepsACancelThatTheNextFilesMessageOverwrote) {
  TempDir dir;
  cancellingFixture(dir, "IF NUMBER = '0003' THEN WRITE");
  DataFileSpec other;
  other.formatCodes = true;
  other.formatName = "NONE";
  other.records = fixture::numberedRecords(2);
  fixture::writeHostFile(dir.file("Y.DE"), fixture::buildDataFile(other));
  Outcome run = bramble({{"PROCESS", "OUT", "?", "", "1"}, {{"DEFMTDIR", "fmt"}}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find(kSyntaxError), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("NONE    .FMT not found on disk!"), std::string::npos) << run.out;
}

TEST(ReformatPiped, AReformatThatWouldRunForeverIsCutOff) {
  TempDir dir;
  const std::string before = cancellingFixture(dir, "JUMP 0");
  Outcome run = bramble({{"PROCESS", "OUT", "X", "", "1"}, {{"DEFMTDIR", "fmt"}}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find(kSyntaxError), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), "") << "cancelled at its first record";
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), before);
}

TEST(ReformatPiped, AMissingFormatCancelsTheFile) {
  TempDir dir;
  const std::string data = sampleData(dir);
  const std::string hours = fixture::readHostFile(data + "/HOURS.DE");
  // without DEFMTDIR the format is looked for beside the data, where there is none
  Outcome run = bramble({{"PROCESS", "PAYSLIP", "HOURS", "K", "1"}, {}, "", data});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("HOURS   .FMT not found on disk!"), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(data + "/HOURS.DE"), hours);
  // the output was prepared, but nothing reached it and no file was finished: it goes, so
  // that the run can be made again once the format is found
  EXPECT_FALSE(std::filesystem::exists(data + "/PAYSLIP"));
  Outcome again = bramble({{"PROCESS", "PAYSLIP", "HOURS", "K", "1"}, {{"DEFMTDIR", "fmt"}}, "", data});
  EXPECT_EQ(again.status, 0) << again;
}

TEST(ReformatPiped, AReformatNumberOutsideOneToNineIsRefusedAtTheStart) {
  TempDir dir;
  const std::string data = sampleData(dir);
  const std::string hours = fixture::readHostFile(data + "/HOURS.DE");
  Outcome run = bramble({{"PROCESS", "PAYSLIP", "HOURS", "K", "0"}, {{"DEFMTDIR", "fmt"}}, "", data});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.out, "Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting.\nTask Canceled!\n");
  EXPECT_FALSE(std::filesystem::exists(data + "/PAYSLIP"));
  EXPECT_EQ(fixture::readHostFile(data + "/HOURS.DE"), hours);
}

TEST(ReformatTerminal, ACancelledFileWaitsForEnter) {
  TempDir dir;
  const std::string before = cancellingFixture(dir, "IF NUMBER = '0003' THEN WRITE");
  PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT", "X", "", "1"},
                                   {{"DEFMTDIR", "fmt"}, {"XDG_STATE_HOME", dir.file("state")}},
                                   "",
                                   dir.path()});
  ASSERT_TRUE(term.waitForText(kContinue));
  ASSERT_TRUE(term.waitUntilIdle());
  const std::string waiting = (kSyntaxError + std::string(50, ' ')).substr(0, 50) + kContinue;
  EXPECT_EQ(term.row(25), waiting);
  EXPECT_EQ(term.foreground(25, 51), 9);  // the error colour, light red
  term.send("x");
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.row(25), waiting) << "only Enter or Esc goes on";
  EXPECT_EQ(term.waitForExit(0), -1);
  term.send("\r");
  EXPECT_EQ(term.waitForExit(), 1);
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf({"RECORD 0001", "RECORD 0002"}, 20));
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), before);
}

}  // namespace
}  // namespace bramble::e2e
