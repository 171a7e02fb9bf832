// Operator statistics through the built program: the printed report, the purge, the browser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <map>

#include "data_file_builder.h"
#include "harness.h"
#include "history_builder.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// Uses local time. The text takes ten characters and a terminator, so the 16-byte buffer holds it.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// The printed report with its heading dates written as MM-DD-YYYY, as the kept files hold them.
std::string withoutDate(std::string printed, const std::string& date) {
  // Only a date that opens a line after a blank line is replaced; the same date elsewhere in the
  // report stays. Searching on from the same position ends because the replaced text no longer
  // matches.
  for (std::size_t at = printed.find("\n\n" + date); at != std::string::npos; at = printed.find("\n\n" + date, at)) {
    printed.replace(at + 2, date.size(), "MM-DD-YYYY");
  }
  return printed;
}

// Puts the history in the directory's top level, where a run without DEHSTDIR finds it. The sample
// holds 20 records of 96 bytes, 19 of them of the dated type that the report and the purge count.
void writeSample(const TempDir& dir) {
  fixture::writeHostFile(dir.file("DEHIST.SYS"), fixture::buildHistory(fixture::sampleHistory()));
}

// Each layout is compared whole with a kept printout. The range 122799 to 010600 crosses the
// century, so its ends would be in the wrong order if compared as plain digits. The last case also
// gives the command name in small letters.
TEST(ListosPrinted, SampleHistoryMatchesTheKeptReports) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"LISTOS", "", "1", "122799", "010600"}, "listos_format.prn"},
      {{"LISTOS", "", "2", "122799", "010600"}, "listos_file.prn"},
      {{"LISTOS", "", "3", "122799", "010600"}, "listos_date.prn"},
      {{"listos", "", "1", "122799", "010600", "y", "", "y"}, "listos_summary_by_operator.prn"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeSample(dir);
    // The date is taken on both sides of the run because the report may be printed just before or
    // just after midnight.
    std::string before = today();
    Outcome run = bramble({c.args, {{"DEPRINTER", dir.file("report.prn")}, {"DEUSERID", "ann"}}, "", dir.path()});
    std::string after = today();
    EXPECT_EQ(run.status, 0) << c.expected << "\n" << run.out;
    EXPECT_EQ(run.out,
              "Selecting the Operator Statistics records.\n"
              " 19  records are now being sorted.\n"
              "Operator Statistics report is being printed.\n");
    std::string printed = fixture::readHostFile(dir.file("report.prn"));
    std::string kept = fixture::readHostFile(std::string(TEST_DATA_DIR) + "/" + c.expected);
    // Without this check, a kept file that reads as empty would match an empty printout.
    ASSERT_FALSE(kept.empty()) << c.expected;
    std::string shown = withoutDate(printed, before);
    // The later date is tried only when the earlier one doesn't give the kept text, so a run
    // across midnight still passes.
    if (shown != kept) shown = withoutDate(printed, after);
    EXPECT_EQ(shown, kept) << c.expected;
    // nothing left in the working directory but the history and the printout
    EXPECT_TRUE(fixture::readHostFile(dir.file("ZJDTAANN.SYS")).empty());
    EXPECT_TRUE(fixture::readHostFile(dir.file("ZJSRTANN.SYS")).empty());
  }
}

// The first range covers January 2000, where the sample has records, so that run can fail only for
// want of a history. The second lies wholly in 2001, after the sample's records, so the history is
// read and nothing is selected.
TEST(ListosPrinted, NoHistoryOrNoRecordsIsReported) {
  TempDir dir;
  Outcome none = bramble({{"LISTOS", "", "1", "010100", "123100"}, {{"DEPRINTER", dir.file("r.prn")}}, "", dir.path()});
  EXPECT_EQ(none.status, 1) << none;
  EXPECT_EQ(none.out, "DEHIST.SYS - the Operator Statistics History file is empty!\nTask Canceled!\n");
  EXPECT_TRUE(fixture::readHostFile(dir.file("DEHIST.SYS")).empty());

  writeSample(dir);
  Outcome empty = bramble({{"LISTOS", "", "1", "010101", "123101"}, {{"DEPRINTER", dir.file("r.prn")}}, "", dir.path()});
  EXPECT_EQ(empty.status, 1) << empty;
  // the erased key prompt leaves its row empty
  EXPECT_EQ(empty.out, "Selecting the Operator Statistics records.\nNo records were selected - Task Canceled!\n\n");
  EXPECT_TRUE(fixture::readHostFile(dir.file("r.prn")).empty());
}

// Three purges run in turn on one directory, each starting from the files the one before left, so
// their order matters.
TEST(PurgosRun, PurgesAcrossTheCenturyAndKeepsTheBackup) {
  TempDir dir;
  ::mkdir(dir.file("stats").c_str(), 0755);
  const std::string original = fixture::buildHistory(fixture::sampleHistory());
  fixture::writeHostFile(dir.file("stats/DEHIST.SYS"), original);
  // Known old contents show that the purge replaces an existing backup.
  fixture::writeHostFile(dir.file("stats/DEHIST.BAK"), "last purge's backup");
  // The directory is given with a drive letter in front, and the history lies there, not in the
  // working directory.
  std::map<std::string, std::string> env = {{"DEHSTDIR", "C:" + dir.path() + "/stats"}};

  Outcome run = bramble({{"PURGOS", "", "123199"}, env, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("Purging all Op/Stat History records through 12/31/99\n"
                         " 10  records were retained in the DEHIST.SYS file.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("stats/DEHIST.BAK")), original);
  // The records through 12/31/99 are the first ten, so what remains must be the original from byte
  // 960 on, unchanged.
  EXPECT_EQ(fixture::readHostFile(dir.file("stats/DEHIST.SYS")), original.substr(10 * 96));

  // purging everything leaves no history file, and the backup is the file just purged
  run = bramble({{"PURGOS", "", "123179"}, env, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  // Year 79 counts as later than 00: a purge through 12/31/79 takes the January 2000 records too,
  // and none of the ten is left.
  EXPECT_NE(run.out.find(" 0  records were retained in the DEHIST.SYS file.\n"), std::string::npos) << run.out;
  // Guards the comparison below, which two empty strings would pass.
  EXPECT_FALSE(fixture::readHostFile(dir.file("stats/DEHIST.BAK")).empty());
  EXPECT_EQ(fixture::readHostFile(dir.file("stats/DEHIST.BAK")), original.substr(10 * 96));
  struct stat st;
  // Asks the file system, because reading an empty string would not tell a missing file from an
  // empty one.
  EXPECT_NE(::stat(dir.file("stats/DEHIST.SYS").c_str(), &st), 0);

  // with no history there is nothing to purge, and the backup stays
  run = bramble({{"PURGOS", "", "123199"}, env, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("DEHIST.SYS - the Operator Statistics History file is empty!"), std::string::npos);
  EXPECT_EQ(fixture::readHostFile(dir.file("stats/DEHIST.BAK")), original.substr(10 * 96));
  EXPECT_NE(::stat(dir.file("stats/DEHIST.SYS").c_str(), &st), 0);
}

// With no date argument the message shows only the slashes of the date, and no dated record falls
// within the purge.
TEST(PurgosRun, BlankThroughDateKeepsEveryDatedRecord) {
  TempDir dir;
  writeSample(dir);
  Outcome run = bramble({{"PURGOS", ""}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("through   /  /\n 19  records were retained"), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("DEHIST.SYS")).size(), 19u * 96);  // the other type is dropped
}

// Without a terminal the browser writes the page it opens on, which is the end of the history, and
// exits without waiting for keys.
TEST(ShowosPiped, FirstPageGoesToTheTranscript) {
  TempDir dir;
  writeSample(dir);
  Outcome run = bramble({{"SHOWOS"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  // The KEY line has 1500 strokes but no time, and its strokes per hour are shown as 0.
  std::string expected =
      "\n"
      "Use 'Home,End,PgUp,or PgDn' to view additional statistics or 'Alt+F10' to End.\n"
      "\n"
      "File     Format    Date  ID Type Records Strokes HrsMinSec Total-T Stks/Hr Corrs\n"
      "\n"
      "ORD0104  ORDERS   010400 CAT KEY     30     1500  0: 0: 0  0: 1: 0      0\n"
      "                             VFY      0        0  0: 0: 0  0: 0: 0      0      0\n";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // The rate comes from the first time, not the total: 13120 strokes in 0:38:20, or 2300 seconds,
  // is 20535.65 an hour, rounded to 20536.
  EXPECT_NE(run.out.find("PAY0106  PAYROLL  010600 BOB KEY    160    13120  0:38:20  0:40:50  20536\n"),
            std::string::npos);
  // The closing message is 28 characters and a newline, hence 29.
  EXPECT_EQ(run.out.substr(run.out.size() - 29), "End of Op/Stats History file\n");
}

TEST(ShowosTerminal, PagesThroughTheSampleAndWrapsAtBothEnds) {
  TempDir dir;
  writeSample(dir);
  PtySession term(BRAMBLE_BINARY, {{"SHOWOS"}, {}, "", dir.path()});
  // opens on the last page, records 15 to 20
  ASSERT_TRUE(term.waitForRow("End of Op/Stats History file", 23));
  // Six records fill a page, three rows apart: the first is on row 6 and the sixth on row 21.
  EXPECT_TRUE(term.waitForRow("ORD0104  ORDERS   010400 CAT KEY", 6));
  EXPECT_TRUE(term.waitForRow("PAY0106  PAYROLL  010600 BOB KEY", 21));
  // The next two checks look at the screen as it stands, so it must have settled first.
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.findRow("File     Format    Date  ID Type"), 4);
  EXPECT_EQ(term.background(4, 1), 6);  // the heading in pair 4 reversed: black on cyan

  term.send("\x1b[5~");  // PgUp: records 9 to 14
  ASSERT_TRUE(term.waitForText("CLM1230  CLAIMS   123099 DAN KEY"));
  // Row 0 means that the text is on no row.
  EXPECT_TRUE(term.waitForRow("End of Op/Stats", 0));
  term.send("\x1b[5~");  // 3 to 8
  ASSERT_TRUE(term.waitForText("ORD1227  ORDERS   122799 CAT KEY"));
  // A full step back from record 3 would pass the start, so the page stops at record 1 and
  // overlaps the one before.
  term.send("\x1b[5~");  // 1 to 6
  ASSERT_TRUE(term.waitForRow("Beginning of Op/Stats History file", 5));
  EXPECT_TRUE(term.waitForRow("PAY1227  PAYROLL  122799 ANN KEY", 6));
  EXPECT_TRUE(term.waitForRow("SYSTEM            122999 ANN KEY", 21));
  term.send("\x1b[5~");  // once more: the last page again
  ASSERT_TRUE(term.waitForRow("PAY0106  PAYROLL  010600 BOB KEY", 21));
  // The message of the first page must be gone after the wrap, not left standing above the new
  // records.
  EXPECT_TRUE(term.waitForRow("Beginning of Op/Stats", 0));
  EXPECT_TRUE(term.waitForRow("End of Op/Stats History file", 23));
  term.send("\x1b[6~");  // PgDn from the last page: the first
  ASSERT_TRUE(term.waitForText("Beginning of Op/Stats History file"));
  term.send("\x1b[F");  // End
  ASSERT_TRUE(term.waitForText("End of Op/Stats History file"));
  term.send("\x1b[1~");  // Home
  ASSERT_TRUE(term.waitForText("Beginning of Op/Stats History file"));
  term.send("\x1b[21;3~");  // Alt+F10
  EXPECT_EQ(term.waitForExit(), 0);
}

// The same keys go to a 24-row and a full-size session, and the small screen may differ only by
// one blank row left out.
TEST(ShowosTerminal, At80x24EveryPageIsShownWhole) {
  TempDir dir;
  writeSample(dir);
  PtySession small(BRAMBLE_BINARY, {{"SHOWOS"}, {}, "", dir.path()}, 24, 80);
  PtySession full(BRAMBLE_BINARY, {{"SHOWOS"}, {}, "", dir.path()});
  struct Step {
    const char* keys;
    const char* shown;
  } steps[] = {
      {"", "End of Op/Stats History file"},             // the last page
      {"\x1b[5~", "CLM1230  CLAIMS   123099 DAN KEY"},  // PgUp
      {"\x1b[1~", "Beginning of Op/Stats History file"},  // Home
  };
  for (const Step& step : steps) {
    small.send(step.keys);
    full.send(step.keys);
    // The full screen is waited for first, so that the comparison is made against the page this
    // step asks for.
    ASSERT_TRUE(full.waitForText(step.shown)) << step.shown;
    ASSERT_TRUE(showsAllButOneBlankRow(small, full)) << step.shown;
  }
  for (PtySession* term : {&small, &full}) {
    term->send("\x1b[21;3~");
    EXPECT_EQ(term->waitForExit(), 0);
  }
}

// Esc followed by F10 as two separate keys must do what Alt+F10 does, for terminals or people that
// can't send the combination.
TEST(ShowosTerminal, EscapeThenF10AtAPersonsPaceEndsTheBrowser) {
  TempDir dir;
  writeSample(dir);
  PtySession term(BRAMBLE_BINARY, {{"SHOWOS"}, {}, "", dir.path()});
  ASSERT_TRUE(term.waitForText("End of Op/Stats History file"));
  term.send("\x1b[H");  // Home
  ASSERT_TRUE(term.waitForText("Beginning of Op/Stats History file"));
  // Sent alone: F10 must not follow until the prompt shows that the Esc was taken as a key of its
  // own, or the two could arrive as one sequence.
  term.send("\x1b");
  ASSERT_TRUE(term.waitForRow("Esc: then F10 = End", 25));  // the prefix waits at a person's pace
  term.send("\x1b[21~");
  EXPECT_EQ(term.waitForExit(), 0);
}

}  // namespace
}  // namespace bramble::e2e
