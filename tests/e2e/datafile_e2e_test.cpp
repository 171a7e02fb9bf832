// The data-file tasks through the built program, piped: what they write, what they say, and
// how they refuse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::Record;
using fixture::TempDir;

// Runs the built program on files in temporary directories and compares exit status, transcript
// and resulting bytes. The payroll file built here is the base of most cases: twelve records, of
// which 3 and 8 are deleted, verified up to position 10. Tests copy this description, change the
// fields a task should change, and build the expected file with the same builder, so a difference
// in any byte shows. Later tests use BRAMBLE_TEST_HOOK to break a copy midway or to log its file
// operations.
DataFileSpec payroll() {
  DataFileSpec spec;
  spec.formatCodes = true;
  spec.records = fixture::numberedRecords(12, {3, 8});
  spec.verifiedCount = 10;
  spec.verifyPosition = 10;
  spec.verifyOperator = "BOB";
  spec.fileStatus = "KV  ";
  return spec;
}

// Drops the records whose first byte is the deleted mark and keeps the order of the rest. The
// other fields stay as they were, so a caller must adjust the verify position and counts itself.
DataFileSpec withoutDeleted(DataFileSpec spec) {
  std::vector<Record> kept;
  for (const Record& record : spec.records) {
    if (record.data[0] != kDeletedMark) kept.push_back(record);
  }
  spec.records = kept;
  return spec;
}

// Runs with no extra environment and no input, in `dir` as working directory. Tests that need a
// hook call bramble directly.
Outcome runIn(const TempDir& dir, std::vector<std::string> args) { return bramble({args, {}, "", dir.path()}); }

TEST(DataFileTasksPiped, StatusPurgeStatusShowsTheNewCounts) {
  TempDir dir;
  fixture::writeHostFile(dir.file("PAY.DE"), fixture::buildDataFile(payroll()));
  Outcome before = runIn(dir, {"STATUS"});
  // The newlines at both ends make this match a whole line, which also shows that the blanks after
  // "KV" are not written.
  EXPECT_NE(before.out.find("\nPAY         1536     80     N       12     10    10  ABC BOB   KV\n"), std::string::npos)
      << before.out;
  Outcome purge = runIn(dir, {"purge", "pay"});
  EXPECT_EQ(purge.status, 0) << purge;
  EXPECT_EQ(purge.out, "PAY.DE Deleted records are being purged.\n");
  Outcome after = runIn(dir, {"STATUS"});
  // The record total falls from 12 to 10 because two records were deleted. The active count was 10
  // already, and the file size stays at 1536.
  EXPECT_NE(after.out.find("\nPAY         1536     80     N       10     10    10  ABC BOB   KV\n"), std::string::npos)
      << after.out;
}

TEST(DataFileTasksPiped, EachTaskWritesItsFile) {
  DataFileSpec pay = payroll();
  DataFileSpec lined = pay;
  lined.crLf = true;
  DataFileSpec selected = withoutDeleted(pay);
  // SELECT 2 to 5 counts source positions, deleted ones included. Without 3 and 8 the list begins
  // 1, 2, 4, 5, 6; keeping four and then dropping the first leaves 2, 4 and 5, hence the count and
  // position of 3. Cutting the tail first lets the 4 count from record 1.
  selected.records.erase(selected.records.begin() + 4, selected.records.end());
  selected.verifiedCount = 3;
  selected.verifyPosition = 3;
  selected.fileStatus = "    ";
  selected.records.erase(selected.records.begin());
  // CHGLEN is expected to carry deleted records over, so this starts from the full payroll and
  // keeps its position of 10.
  DataFileSpec longer = pay;
  longer.recLength = 90;
  DataFileSpec inserted = withoutDeleted(pay);
  inserted.crLf = true;
  inserted.closingCrLf = true;
  // Both deleted records lie before position 10, so the position moves back by two.
  inserted.verifyPosition = 8;
  DataFileSpec removed = withoutDeleted(lined);
  removed.crLf = false;
  removed.verifyPosition = 8;
  // INSERT and REMOVE write the closing record afresh, with the new position.
  const std::string insertedBytes = fixture::buildDataFile(inserted);
  const std::string removedBytes = fixture::buildDataFile(removed);
  DataFileSpec converted;
  converted.crLf = true;
  converted.formatCodes = true;
  converted.records = {Record{"FIRST LINE", "  "}, Record{"SECOND", "  "}};
  // A text file brings no operator, status or format with it, so these are blank and the format
  // name is "Unknown ".
  converted.closingCounts = false;
  converted.keyOperator = "   ";
  converted.fileStatus = "    ";
  converted.formatName = "Unknown ";

  // `bytes` is written to `input` before the run; afterwards `output` must hold exactly
  // `expected`, and the program must have said exactly `transcript`.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string bytes;
    std::string output;
    std::string expected;
    std::string transcript;
  } cases[] = {
      {{"SELECT", "PAY", "PART", "2", "5"}, "PAY.DE", fixture::buildDataFile(pay), "PART.DE",
       fixture::buildDataFile(selected), "PAY.DE Records 2 to 5 are being copied to PART.DE\n"},
      {{"CONVERT", "LIST.TXT", "80"}, "LIST.TXT", "FIRST LINE\r\nSECOND\r\n", "LIST.DE",
       fixture::buildDataFile(converted),
       "LIST.TXT renamed to LIST.BAK\nLIST.BAK being converted to LIST.DE with CR/LF's\n"},
      {{"CHGLEN", "PAY", "90"}, "PAY.DE", fixture::buildDataFile(pay), "PAY.DE", fixture::buildDataFile(longer),
       "PAY.DE renamed to PAY.BAK\nPAY.DE being created with record length of 90\n"},
      {{"INSERT", "PAY"}, "PAY.DE", fixture::buildDataFile(pay), "PAY.DE", insertedBytes,
       "PAY.DE renamed to PAY.BAK\nPAY.DE being created with Carriage Return/Line Feeds\n"},
      {{"REMOVE", "PAY"}, "PAY.DE", fixture::buildDataFile(lined), "PAY.DE", removedBytes,
       "PAY.DE renamed to PAY.BAK\nPAY.DE being created without Carriage Return/Line Feeds\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, since several use PAY.DE and leave a PAY.BAK behind.
    TempDir dir;
    fixture::writeHostFile(dir.file(c.input), c.bytes);
    Outcome run = runIn(dir, c.args);
    EXPECT_EQ(run.status, 0) << c.args[0] << run.out;
    EXPECT_EQ(run.out, c.transcript) << c.args[0];
    EXPECT_EQ(fixture::readHostFile(dir.file(c.output)), c.expected) << c.args[0];
    // Tasks that replace their own input must leave the original under the .BAK name. The fixed
    // PAY.BAK serves because each such case works on PAY.DE.
    if (c.output == c.input) {
      EXPECT_EQ(fixture::readHostFile(dir.file("PAY.BAK")), c.bytes) << c.args[0];
    }
  }
}

TEST(DataFileTasksPiped, MenuSpecCountsSilently) {
  TempDir dir;
  DataFileSpec menu;
  menu.records = {Record{"O MAIN MENU"}, Record{"C RUN PAYROLL"}, Record{"C PRINT"}, Record{"O REPORTS"}};
  fixture::writeHostFile(dir.file("MENU.DE"), fixture::buildDataFile(menu));
  Outcome run = runIn(dir, {"MENUSPC", "MENU"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, "MENU.DE Command lines are being counted.\n");
  std::string bytes = fixture::readHostFile(dir.file("MENU.DE"));
  // Each "O" record gets the number of "C" records that follow it before the next "O",
  // right-aligned in its last two bytes. MAIN MENU has two; REPORTS, the fourth record, starts at
  // byte 240 and has none.
  EXPECT_EQ(bytes.substr(78, 2), " 2");
  EXPECT_EQ(bytes.substr(3 * 80 + 78, 2), " 0");
}

TEST(DataFileTasksPiped, FailingChecksLeaveTheFilesAlone) {
  DataFileSpec pay = payroll();
  DataFileSpec lined = pay;
  lined.crLf = true;
  DataFileSpec menu79 = pay;
  // A 79-byte record ends one byte short of the two-byte count at offset 78. This refusal shows
  // only in the exit status, as its transcript is empty.
  menu79.recLength = 79;
  DataFileSpec many;
  many.recLength = 2;
  many.statusBlock = false;
  // One record above the limit of 32766 named in the message.
  many.records.assign(32767, Record{"AB", ""});
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string bytes;
    std::string transcript;
  } cases[] = {
      {{"PURGE", "PAY"}, "PAY.DE", fixture::buildDataFile(many),
       "PAY.DE has more than 32766 records!  Split it into smaller files.\nTask Canceled!\n"},
      {{"SELECT", "PAY", "PART", "13", "20"}, "PAY.DE", fixture::buildDataFile(pay),
       "Copy not completed!\nPAY.DE has only  12 records in it!\nTask Canceled!\n"},
      {{"CONVERT", "PAY.TXT", "80"}, "PAY.TXT", "TEXT\r\n", "PAY.DE already exists on the disk!\nTask Canceled!\n"},
      {{"CHGLEN", "PAY.BAK", "90"}, "PAY.BAK", fixture::buildDataFile(pay),
       "Cannot process a .BAK file!  Rename it first.\nTask Canceled!\n"},
      {{"INSERT", "PAY"}, "PAY.DE", fixture::buildDataFile(lined), "PAY.DE already has CR/LF's in it!\nTask Canceled!\n"},
      {{"REMOVE", "PAY"}, "PAY.DE", fixture::buildDataFile(pay), "PAY.DE does not have CR/LF's in it!\nTask Canceled!\n"},
      {{"MENUSPC", "PAY"}, "PAY.DE", fixture::buildDataFile(menu79), ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fixture::writeHostFile(dir.file(c.input), c.bytes);
    // Gives CONVERT the existing target it must refuse. It is skipped when the input is PAY.DE
    // itself, which would otherwise be overwritten.
    if (c.input != "PAY.DE") fixture::writeHostFile(dir.file("PAY.DE"), "keep");
    Outcome run = runIn(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.out, c.transcript) << c.args[0];
    EXPECT_EQ(fixture::readHostFile(dir.file(c.input)), c.bytes) << c.args[0];
    EXPECT_FALSE(fixture::readHostFile(dir.file("PART.DE")).size() > 0) << c.args[0];
  }
}

// A SELECT that does not finish leaves no target to refuse the next try; the one that does
// has its copy on the disk before it says so.
TEST(SelectPiped, AnUnfinishedCopyLeavesNoTargetAndTheRerunMakesIt) {
  struct Case {
    const char* hook;  // at the first write of the target
    int status;
    // Searched for within the output; the empty text of the signal case matches anything, so there
    // only the status and the files count.
    const char* says;
  } cases[] = {
      {"fail=ENOSPC", 1, "Copy not completed!\nDisk full!   Clear unwanted files.\nTask Canceled!\n"},
      {"fail=EIO", 1, "Copy not completed!\nDevice I/O Error!  Diskette may be bad.\nTask Canceled!\n"},
      {"signal=TERM", 128 + SIGTERM, ""},
  };
  const std::string source = fixture::pieceDataFile(true, false);
  for (const Case& c : cases) {
    TempDir dir;
    fixture::writeHostFile(dir.file("PAY.DE"), source);
    const std::string hook = std::string("op=write file=PART.DE ") + c.hook;
    // The hook acts on writes to PART.DE only, so reading the source is not disturbed.
    Outcome cut = bramble({{"SELECT", "PAY", "PART", "1", "150"}, {{"BRAMBLE_TEST_HOOK", hook}}, "", dir.path()});
    EXPECT_EQ(cut.status, c.status) << c.hook;
    EXPECT_NE(cut.out.find(c.says), std::string::npos) << c.hook << cut.out;
    // Asks for the name itself, so even an empty leftover fails the test.
    EXPECT_NE(::access(dir.file("PART.DE").c_str(), F_OK), 0) << c.hook;
    EXPECT_EQ(fixture::readHostFile(dir.file("PAY.DE")), source) << c.hook;
    // Runs in the same directory without the hook, so it would meet whatever the first run left.
    Outcome rerun = runIn(dir, {"SELECT", "PAY", "PART", "1", "150"});
    EXPECT_EQ(rerun.status, 0) << c.hook << rerun.out;
  }
}

TEST(SelectPiped, TheCopyIsSyncedBeforeItsNameAndBeforeTheRunEnds) {
  TempDir dir;
  // The log has a directory of its own, apart from the files the task works on.
  TempDir control;
  fixture::writeHostFile(dir.file("PAY.DE"), fixture::buildDataFile(payroll()));
  const std::string log = control.file("ops.log");
  Outcome run = bramble({{"SELECT", "PAY", "PART", "1", "12"}, {{"BRAMBLE_TEST_HOOK", "log=" + log}}, "", dir.path()});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string ops = fixture::readHostFile(log);
  // The last write is compared with the first sync, so no write may come after any sync of the
  // file.
  const std::size_t lastWrite = ops.rfind("write PART.DE");
  const std::size_t sync = ops.find("sync PART.DE\n");
  const std::size_t close = ops.rfind("close PART.DE");
  const std::size_t directory = ops.find("sync-directory PART.DE");
  ASSERT_NE(lastWrite, std::string::npos) << ops;
  EXPECT_LT(lastWrite, sync) << ops;
  EXPECT_LT(sync, close) << ops;
  EXPECT_LT(close, directory) << ops;
  // npos is the largest value, so a missing sync or close fails the comparison where it stands on
  // the left. A missing directory sync stands only on the right and would pass, hence this check.
  EXPECT_NE(directory, std::string::npos) << ops;
}

}  // namespace
}  // namespace bramble::e2e
