// CHGLEN, INSERT and REMOVE: the file rebuilt from its backup with another record form.
#include <gtest/gtest.h>

#include "task_support.h"

namespace bramble::fixture {
namespace {

// `records` with their data cut or padded to `length` and format code `code` ("" keeps it).
std::vector<Record> resized(const std::vector<Record>& records, std::size_t length, const std::string& code = "") {
  std::vector<Record> out;
  for (Record record : records) {
    // Cuts and never lengthens: data of 42 characters becomes 30 for length 30 but stays 42 for
    // length 100.
    record.data.resize(std::min(record.data.size(), length));
    if (!code.empty()) record.formatCode = code;
    out.push_back(record);
  }
  return out;
}

// CHGLEN copies every record, the deleted record 3 included, so the verified count 4 and the
// position 5 stay as they were. INSERT and REMOVE, tested below, drop deleted records and move the
// position. The case from 80 to 80 shows that an unchanged length still changes the form, because
// the new file gains format codes.
TEST(ChangeLength, LongerAndShorterRecords) {
  struct Case {
    std::string what;
    int newLength;
    bool crLf;
    bool formatCodes;
  } cases[] = {
      {"80 to 100 without format codes", 100, false, false},
      {"80 to 30 with format codes and CR LF", 30, true, true},
      {"80 to 80 with CR LF", 80, true, false},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    DataFileSpec spec;
    spec.crLf = c.crLf;
    spec.formatCodes = c.formatCodes;
    spec.records = numberedRecords(7, {3});
    // The tail puts text beyond column 30, so the cut to 30 has to remove real characters and not
    // just padding.
    for (Record& record : spec.records) record.data += " WITH A TAIL PAST COLUMN THIRTY";
    spec.verifiedCount = 4;
    spec.verifyPosition = 5;
    const std::string original = buildDataFile(spec);
    t.writeFile("X.DE", original);
    EXPECT_EQ(t.run("CHGLEN X " + std::to_string(c.newLength)), 0) << c.what;
    EXPECT_EQ(t.row(4), "X.DE renamed to X.BAK");
    EXPECT_EQ(t.row(5), "X.DE being created with record length of " + std::to_string(c.newLength));
    EXPECT_EQ(t.readFile("X.BAK"), original);

    DataFileSpec expected = spec;
    expected.recLength = c.newLength;
    // The new file has a format code in each record even when the source had none; such records
    // get two blanks as their code.
    expected.formatCodes = true;
    expected.closingCrLf = c.crLf;
    expected.records = resized(spec.records, static_cast<std::size_t>(c.newLength), c.formatCodes ? "" : "  ");
    // The reader takes a format name that is not blank as the sign of format codes. A source
    // without codes therefore needs some name in the new block, or the two added bytes would not
    // be counted in the record.
    expected.formatName = c.formatCodes ? "PAY" : "Unknown ";
    EXPECT_EQ(t.readFile("X.DE"), buildDataFile(expected)) << c.what;
    // Data, two bytes of format code and, where the source had it, CR LF: 100 + 2 = 102, 30 + 2 +
    // 2 = 34 and 80 + 2 + 2 = 84.
    EXPECT_EQ(describe(t, "X.DE").physLength, c.newLength + 2 + (c.crLf ? 2 : 0)) << c.what;
  }
}

// With length 8 a record takes 10 bytes, the last two being the blank format code. The closing
// text for 12 verified and position 2 is longer than 8 bytes, so the position is lost and the
// count is still whole.
TEST(ChangeLength, ShortRecordsCutTheClosingRecordText) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(2);
  spec.verifiedCount = 12;
  spec.verifyPosition = 2;
  t.writeFile("X.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("CHGLEN X 8"), 0);
  std::string bytes = t.readFile("X.DE");
  EXPECT_EQ(recordOf(bytes, 10, 1), "RECORD 0  ");
  // SUB, "FC8", a blank, "12" and a blank make the 8 bytes, and NUL stands where a record has its
  // format code. The literal is split after \x1a because F and C are hex digits and would be taken
  // into the escape.
  EXPECT_EQ(recordOf(bytes, 10, 3), std::string("\x1a" "FC8 12 ", 8) + std::string(2, '\0'));
}

TEST(ChangeLength, AFileWithoutStatusBlockKeepsItsLengthInTheClosingRecord) {
  // The closing record's text is cut to the new length: below four bytes it would lose the
  // record length, and with it the only description of such a file.
  for (bool statusBlock : {false, true}) {
    for (int length : {2, 3, 4}) {
      const std::string tail = "CHGLEN X " + std::to_string(length);
      DataFileSpec spec;
      spec.statusBlock = statusBlock;
      spec.records = numberedRecords(3);
      const std::string original = buildDataFile(spec);
      TestPlatform t;
      t.writeFile("X.DE", original);
      // Length 4 just holds SUB, "FC" and the digit 4, while length 3 would lose the digit. With a
      // status block the length is also stored there, so 2 and 3 are accepted.
      const bool refused = !statusBlock && length < 4;
      EXPECT_EQ(t.run(tail), refused ? 1 : 0) << tail << t.screenText();
      if (refused) {
        EXPECT_EQ(t.row(4), " " + std::to_string(length) + " for the new record length is out of bounds!");
        // The refusal comes before the rename: there is no X.BAK and the source is unchanged.
        EXPECT_EQ(filesIn(t), (std::map<std::string, std::string>{{"X.DE", original}}));
        continue;
      }
      const DataFileInfo info = describe(t, "X.DE");
      EXPECT_EQ(info.recLength, length) << tail;
      EXPECT_EQ(info.totalRecords(), 3) << tail;
    }
  }
}

// The fourth record begins with NUL, so the copy ends after three, although records 5 and 6 still
// hold data and the source counts all six. The run nevertheless ends with status 0. The new
// closing record stands in fourth place, where each record takes 40 + 2 = 42 bytes.
TEST(ChangeLength, StopsAtARecordBeginningWithNul) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = numberedRecords(6);
  spec.records[3].data = std::string(1, '\0') + "LOST";
  t.writeFile("X.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("CHGLEN X 40"), 0);
  DataFileInfo info = describe(t, "X.DE");
  EXPECT_EQ(info.nextRecord, 4);
  EXPECT_EQ(info.activeCount, 3);
  EXPECT_EQ(recordOf(t.readFile("X.DE"), 42, 4).substr(0, 6), "\x1a" "FC40 ");
}

// Deleted record 4 lies before the verification position 6 and deleted record 9 after it. A copy
// without them holds 8 records and has position 5, since only record 4 moves it; the verified
// count stays 6.
DataFileSpec tenWithDeletions(bool crLf, bool statusBlock) {
  DataFileSpec spec;
  spec.recLength = 24;
  spec.formatCodes = true;
  spec.crLf = crLf;
  spec.statusBlock = statusBlock;
  spec.records = numberedRecords(10, {4, 9});
  spec.verifiedCount = 6;
  spec.verifyPosition = 6;
  return spec;
}

TEST(LineEnds, InsertDropsDeletedRecordsAndMovesTheVerifyPosition) {
  for (bool statusBlock : {true, false}) {
    TestPlatform t;
    const DataFileSpec spec = tenWithDeletions(false, statusBlock);
    const std::string original = buildDataFile(spec);
    t.writeFile("X.DE", original);
    EXPECT_EQ(t.run("INSERT X"), 0);
    EXPECT_EQ(t.row(5), "X.DE being created with Carriage Return/Line Feeds");
    EXPECT_EQ(t.readFile("X.BAK"), original);
    DataFileInfo info = describe(t, "X.DE");
    EXPECT_EQ(info.hasStatusBlock, statusBlock);
    EXPECT_TRUE(info.hasCrLf);
    EXPECT_EQ(info.nextRecord, 9);
    EXPECT_EQ(info.activeCount, 8);
    EXPECT_EQ(info.verifiedCount, 6);
    EXPECT_EQ(info.verifyPosition, 5);
    std::string bytes = t.readFile("X.DE");
    // Record 5 has moved up into the place of deleted record 4. A record is now 24 + 2 + 2 = 28
    // bytes: data, format code and CR LF.
    EXPECT_EQ(recordOf(bytes, 28, 4), "RECORD 0005" + std::string(13, ' ') + "01\r\n");
    // The closing record is written afresh, with the new position and CR LF.
    std::string closing = closingRecord(true, 24, 6, 5, 26) + "\r\n";
    EXPECT_EQ(recordOf(bytes, 28, 9), closing);
  }
}

TEST(LineEnds, RemoveThenInsertGivesTheRecordsBack) {
  TestPlatform t;
  DataFileSpec spec = tenWithDeletions(true, true);
  // INSERT ends the closing record with CR LF too. The expected file is derived from this spec, so
  // the flag has to be set here for the final comparison to match.
  spec.closingCrLf = true;
  t.writeFile("X.DE", buildDataFile(spec));
  EXPECT_EQ(t.run("REMOVE X"), 0);
  EXPECT_EQ(t.row(5), "X.DE being created without Carriage Return/Line Feeds");
  DataFileInfo removed = describe(t, "X.DE");
  EXPECT_FALSE(removed.hasCrLf);
  EXPECT_EQ(removed.physLength, 26);
  // REMOVE has already dropped the deleted records, so this second rewrite finds none and leaves
  // the position at 5.
  EXPECT_EQ(t.run("INSERT X"), 0);

  DataFileSpec expected = withoutDeleted(spec);
  expected.verifyPosition = 5;
  EXPECT_EQ(t.readFile("X.DE"), buildDataFile(expected));
}

TEST(LineEnds, TheNewFileHoldsWhatTheCheckReadFromTheOld) {
  // Closing records that are damaged or cut: what the check accepts, each copy reads the same.
  struct Case {
    std::string bytes;
    bool accepted;
  } cases[] = {
      {" 0\x1a" "02", false},                                  // its length read past its end
      {std::string("DATA") + "\x1a" "4 1" "7 9 ", true},          // counts cut, bytes after it
      {std::string(8, 'D') + "01" + "\x1a" "FC8 3 5\0\0", true},  // cut by CHGLEN to 8 bytes
  };
  // Accepted files are compared with what the check read from the source, not with fixed numbers:
  // the rule is that a rewrite does not change the reading, whatever a damaged closing record
  // yields.
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DE", c.bytes);
    if (!c.accepted) {
      EXPECT_EQ(t.run("INSERT X"), 1);
      EXPECT_EQ(t.readFile("X.DE"), c.bytes);
      continue;
    }
    const DataFileInfo before = describe(t, "X.DE");
    // REMOVE works on the file INSERT has just made, so the values must survive two rewrites in a
    // row. The X.BAK left by INSERT does not stop the second run.
    for (const char* task : {"INSERT X", "REMOVE X"}) {
      EXPECT_EQ(t.run(task), 0) << task;
      const DataFileInfo after = describe(t, "X.DE");
      EXPECT_EQ(after.recLength, before.recLength) << task;
      EXPECT_EQ(after.totalRecords(), before.totalRecords()) << task;
      EXPECT_EQ(after.verifiedCount, before.verifiedCount) << task;
    }
  }
}

TEST(RecordForms, RefuseDamagedAndOversizedFilesBeforeTheBackup) {
  DataFileSpec lost;  // a status block, but no closing record after the records it counts
  lost.recLength = 62;
  lost.records = numberedRecords(4);
  std::string lostBytes = buildDataFile(lost);
  // The closing record follows the four records at 4 x 62 = 248. Overwriting all its 62 bytes
  // removes the SUB while the status block still counts four records.
  lostBytes.replace(4 * 62, 62, std::string(62, 'X'));
  const std::string manyBytes = oversizedDataFile();
  struct Case {
    std::string tail;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"CHGLEN X 40", lostBytes, "X.DE is empty or not a valid Data Entry file!"},
      {"INSERT X", lostBytes, "X.DE is empty or not a valid Data Entry file!"},
      {"CHGLEN X 40", manyBytes, "X.DE has more than 32766 records!  Split it into smaller files."},
      {"INSERT X", manyBytes, "X.DE has more than 32766 records!  Split it into smaller files."},
      {"CHGLEN X 1", manyBytes, " 1 for the new record length is out of bounds!"},
  };
  // The last case has two reasons for refusal, a bad length and too many records, and the length
  // is the one reported.
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("X.DE", c.bytes);
    // A rename to X.BAK would replace this older backup, so its survival shows that the refusal
    // came first.
    t.writeFile("X.BAK", "an older backup");
    EXPECT_EQ(t.run(c.tail), 1) << c.tail;
    EXPECT_EQ(t.row(4), c.message) << c.tail << t.screenText();  // nothing announced before it
    EXPECT_EQ(t.row(5), "Task Canceled!") << c.tail;
    EXPECT_EQ(filesIn(t), (std::map<std::string, std::string>{{"X.BAK", "an older backup"}, {"X.DE", c.bytes}}))
        << c.tail;
  }

  // CHGLEN also ends its records at an empty one, before the one the counts point at.
  std::string early = buildDataFile(lost);
  // Built afresh from the spec, this file still has its closing record. Byte 2 x 62 = 124 is the
  // first of record 3, so two records are left although the block counts four.
  early[2 * 62] = '\0';
  TestPlatform t;
  t.writeFile("X.DE", early);
  EXPECT_EQ(t.run("CHGLEN X 40"), 0) << t.screenText();
  EXPECT_EQ(describe(t, "X.DE").activeCount, 2);
}

}  // namespace
}  // namespace bramble::fixture
