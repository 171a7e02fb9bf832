// STATUS and failing checks through the built program: piped, printed, and on the terminals
// and pipes a user meets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>

#include "data_file_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;

// Column headings as they come through a pipe, without trailing blanks. The printer test spells
// out its own copy, because paper rows keep their padding and end in CR/LF.
constexpr const char* kHeadings =
    "                  Record         -- # of Records --   User    (KVBP)    Date\n"
    "Filename    Size  Length  CR/LF  Total Active Vfyed  Key Vfy  Status  Processed\n";

// A host path with DOS separators, upper-cased as a typed path is.
std::string dosForm(std::string path, bool typed = true) {
  // With typed set, "/tmp/ab" becomes "\TMP\AB". Subtracting 32 turns 'a' (97) into 'A' (65), and
  // the range check leaves digits, punctuation and bytes above ASCII as they are. A path taken
  // from the working directory keeps its case, so callers pass false for it.
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (typed && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return path;
}

// The exact listings below depend on these four files, so a change here means new expected rows
// there. They cover a partly verified file with operator and status, a file with CR/LF, a file
// that is no data file, and a name outside the *.DE pattern.
void writeSamples(const TempDir& dir) {
  DataFileSpec pay;
  // Records 3, 4 and 5 account for the gap between Total 120 and Active 117 in the expected
  // listings.
  pay.records = fixture::numberedRecords(120, {3, 4, 5});
  pay.verifiedCount = 100;
  pay.verifyOperator = "BOB";
  pay.fileStatus = "KV  ";
  fixture::writeHostFile(dir.file("PAY.DE"), fixture::buildDataFile(pay));
  DataFileSpec old;
  old.recLength = 40;
  old.crLf = true;
  old.statusBlock = false;
  old.records = fixture::numberedRecords(3);
  // The lower-case name is deliberate: the listing must find it, keep its case and sort it between
  // JUNK and PAY, where a plain byte order would put it last. Later cases also reach it as OLD.
  fixture::writeHostFile(dir.file("old.de"), fixture::buildDataFile(old));
  // Ten zero bytes are too little for a data file, so the listing can give the size 10 but must
  // fill the other columns with asterisks.
  fixture::writeHostFile(dir.file("JUNK.DE"), std::string(10, '\0'));
  // This file must stay out of the listings; the exact comparisons fail if it gets a row.
  fixture::writeHostFile(dir.file("NOTES.TXT"), "not a data file");
}

TEST(StatusPiped, ListsTheDirectoryAsAPlainTranscript) {
  TempDir dir;
  writeSamples(dir);
  Outcome run = bramble({{"STATUS", dir.path()}, {}, "", ""});
  EXPECT_EQ(run.status, 0) << run;
  // The directory was given as an argument, so the title shows it upper-cased and without a drive.
  // Rows end right after their last visible character.
  std::string expected = "                  'DE' File Status for  " + dosForm(dir.path()) + "\\*.DE\n\n" + kHeadings +
                         "JUNK          10   ****     *     ****   ****  ****            ****\n"
                         "old          168     40     Y        3      3     0\n"
                         "PAY         9984     80     N      120    117   100  ABC BOB   KV\n";
  EXPECT_EQ(run.out, expected);
  // The exact comparison already excludes an escape byte. This separate check names the cause when
  // terminal control codes leak into a pipe.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST(StatusPiped, PrintWritesTheListingToThePrinterFile) {
  TempDir dir;
  writeSamples(dir);
  // Lower-case command words and a comma before the option must be accepted too. No path is given,
  // so the listing covers the working directory, passed as the last value.
  Outcome run = bramble({{"status", ",print"}, {{"DEPRINTER", dir.file("printout.txt")}}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  std::string printed = fixture::readHostFile(dir.file("printout.txt"));
  // Here the title takes the current directory, with the drive C: and its case kept, unlike the
  // typed path above. On paper each line ends in CR/LF, trailing blanks stay, and a form feed
  // after the last row ejects the page.
  std::string expected = "                  'DE' File Status for  " + dosForm("C:" + dir.path(), false) + "\\*.DE\r\n\r\n" +
                         "                  Record         -- # of Records --   User    (KVBP)    Date  \r\n"
                         "Filename    Size  Length  CR/LF  Total Active Vfyed  Key Vfy  Status  Processed\r\n"
                         "JUNK          10   ****     *     ****   ****  ****            ****\r\n"
                         "old          168     40     Y        3      3     0                    \r\n"
                         "PAY         9984     80     N      120    117   100  ABC BOB   KV      \r\n"
                         "\f";
  EXPECT_EQ(printed, expected);
}

TEST(StatusPiped, UnreachablePrinterIsError25) {
  TempDir dir;
  writeSamples(dir);
  // The parent directories do not exist, so the printer file cannot be created. The failure has to
  // come out as the printer message and exit status 1.
  Outcome run = bramble({{"STATUS", dir.path(), "PRINT"}, {{"DEPRINTER", dir.file("no/such/dir/lp")}}, "", ""});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("Your printer is not ready!\nTask Canceled!\n"), std::string::npos) << run.out;
}

TEST(StatusPiped, SpoolerGetsOneJobAsUtf8) {
  TempDir dir;
  writeSamples(dir);
  // A stand-in spooler on PATH that keeps its arguments and input.
  fixture::writeHostFile(dir.file("lp"), "#!/bin/sh\necho \"$@\" > \"$0.args\"\ncat > \"$0.job\"\n");
  ::chmod(dir.file("lp").c_str(), 0755);
  // The temporary directory comes first on PATH, so its lp hides a real one. The system
  // directories must follow, or the script would not find cat.
  Outcome run = bramble({{"STATUS", dir.path(), "PRINT"}, {{"PATH", dir.path() + ":/usr/bin:/bin"}}, "", ""});
  EXPECT_EQ(run.status, 0) << run;
  // The script writes its arguments to "$0.args", which lands beside it as lp.args. The -s keeps
  // lp from reporting a job number, and -t gives the job its title.
  EXPECT_EQ(fixture::readHostFile(dir.file("lp.args")), "-s -t bramble\n");
  std::string job = fixture::readHostFile(dir.file("lp.job"));
  EXPECT_NE(job.find("\nPAY         9984     80     N      120"), std::string::npos) << job;
  // A spooled job has bare line feeds where the printer file has CR/LF, but it still ends with the
  // form feed.
  EXPECT_EQ(job.find('\r'), std::string::npos);
  EXPECT_EQ(job.back(), '\f');
}

// Two ways for printing to fail are told apart: a spooler that starts and then reports an error,
// and one that cannot be started. Both must end with status 1 and with the hint about DEPRINTER
// after the reason.
TEST(StatusPiped, FailingSpoolerIsError25WithItsReason) {
  TempDir dir;
  writeSamples(dir);
  const std::string hint =
      "bramble: to print into a file instead, set DEPRINTER to its name (DEPRINTER=printout.txt)\n";
  // a spooler without its server, as lp answers with no print service running
  fixture::writeHostFile(dir.file("lp"),
                         "#!/bin/sh\ncat > /dev/null\necho 'lp: Error - Scheduler Not Responding.' >&2\nexit 1\n");
  ::chmod(dir.file("lp").c_str(), 0755);
  // The script reads the whole job before it fails, so the failure shows in its exit status and
  // not as a broken pipe during writing.
  Outcome run = bramble({{"STATUS", dir.path(), "PRINT"}, {{"PATH", dir.path() + ":/usr/bin:/bin"}}, "", ""});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("Your printer is not ready!\nTask Canceled!\n"), std::string::npos);
  // The comparison is exact: the spooler's own words pass through unchanged, followed by the hint
  // and nothing else.
  EXPECT_EQ(run.err, "lp: Error - Scheduler Not Responding.\n" + hint);

  // no spooler installed at all
  ::mkdir(dir.file("empty").c_str(), 0755);
  // PATH names just an empty directory, so the search for lp ends in "No such file or directory"
  // even on a machine that has a spooler.
  run = bramble({{"STATUS", dir.path(), "PRINT"}, {{"PATH", dir.file("empty")}}, "", ""});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "lp: the print spooler cannot be started: No such file or directory\n" + hint);
}

TEST(StatusPiped, ANameCp437CannotWriteIsShownWithQuestionMarks) {
  TempDir dir;
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters CP437 lacks
  fixture::writeHostFile(dir.file(name + ".DE"), fixture::buildDataFile(fixture::DataFileSpec{}));
  Outcome run = bramble({{"STATUS"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  // Each character takes three bytes in UTF-8 but must give one question mark, so the name shows
  // as two marks and not six.
  EXPECT_NE(run.out.find("\n??     "), std::string::npos) << run.out;
  // The added X makes a name that is not on the disk. The message shows the same marks, yet the
  // search must use the real name.
  run = bramble({{"PURGE", name + "X"}, {}, "", dir.path()});
  EXPECT_NE(run.out.find("??X.DE not found on disk!\n"), std::string::npos) << run.out;
  // Building the same specification again gives the expected bytes. The file with the similar name
  // must not have been touched by the failed PURGE.
  EXPECT_EQ(fixture::readHostFile(dir.file(name + ".DE")), fixture::buildDataFile(fixture::DataFileSpec{}));
}

// Covers a drive that does not exist, a missing directory, and a data file used as if it were a
// directory. In the last case the message names the path without the .DE extension.
TEST(StatusPiped, BadLocationsGiveTheirMessages) {
  TempDir dir;
  writeSamples(dir);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"Q:\\DATA", "Invalid device!  Device not available."},
      {dir.path() + "/missing", "\\MISSING\\*.DE is an invalid filename!"},
      {dir.path() + "/PAY.DE/", "\\PAY\\*.DE is an invalid filename!"},
  };
  for (const Case& c : cases) {
    Outcome run = bramble({{"STATUS", c.path}, {}, "", ""});
    EXPECT_EQ(run.status, 1) << c.path;
    // A substring search is enough here: the message starts at the last part of the path, so the
    // changing name of the temporary directory need not be spelled out.
    EXPECT_NE(run.out.find(c.message + "\nTask Canceled!\n"), std::string::npos) << c.path << "\n" << run.out;
  }
}

// All cases share one directory and run in order, so each one relies on the earlier ones having
// left the samples alone. SELECT, for example, must still find both PAY and OLD. MENUSPC is
// expected to fail without printing a word.
TEST(FailingChecksPiped, ReportAndExitWithStatus1) {
  TempDir dir;
  writeSamples(dir);
  struct Case {
    std::vector<std::string> args;
    std::string transcript;
  } cases[] = {
      {{"PURGE"}, "Missing or invalid command parameters!\nTask Canceled!\n"},
      {{"FROB", "X"}, "Missing or invalid command parameters!\nTask Canceled!\n"},
      {{"PURGE", "nofile"}, "NOFILE.DE not found on disk!\nTask Canceled!\n"},
      {{"PURGE", "junk"}, "JUNK.DE is empty or not a valid Data Entry file!\nTask Canceled!\n"},
      {{"CHGLEN", "PAY", "2000"}, " 2000 for the new record length is out of bounds!\nTask Canceled!\n"},
      {{"INSERT", "OLD"}, "OLD.DE already has CR/LF's in it!\nTask Canceled!\n"},
      {{"REMOVE", "PAY"}, "PAY.DE does not have CR/LF's in it!\nTask Canceled!\n"},
      {{"SELECT", "PAY", "OLD", "1", "2"}, "OLD.DE already exists on the disk!\nTask Canceled!\n"},
      {{"MENUSPC"}, ""},
  };
  for (const Case& c : cases) {
    Outcome run = bramble({c.args, {}, "", dir.path()});
    EXPECT_EQ(run.status, 1) << c.args[0];
    // The whole output is compared, so an extra line, a prompt or a control code would fail the
    // case as well as a wrong message.
    EXPECT_EQ(run.out, c.transcript) << c.args[0];
  }
  // Nothing was renamed or written by the failed runs.
  EXPECT_FALSE(fixture::readHostFile(dir.file("PAY.DE")).empty());
  // An empty result stands for no backup: a command that had started to rewrite PAY.DE could have
  // left a PAY.BAK behind.
  EXPECT_TRUE(fixture::readHostFile(dir.file("PAY.BAK")).empty());
}

TEST(Programs, AnswerHelpAndVersion) {
  struct Case {
    const char* binary;
    std::vector<std::string> args;
    const char* starts;
  } cases[] = {
      {BRAMBLE_BINARY, {"--help"}, "Usage: bramble COMMAND"},
      {BRAMBLE_BINARY, {"--version"}, "bramble 1."},
      {BRAMBLE_BINARY, {"purgos", "--help"}, "Usage: bramble PURGOS path thru\n"},
      {SETDIR_BINARY, {"--help"}, "Usage: setdir [d:]path\n"},
      {SETDIR_BINARY, {"--version"}, "setdir 1."},
  };
  for (const Case& c : cases) {
    Outcome run = runPiped(c.binary, {c.args, {}, "", ""});
    EXPECT_EQ(run.status, 0) << c.args[0];
    // A backward search starting at position 0 can match just there, so this is a test for "starts
    // with". The version cases fix the major number and let the rest change.
    EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(Programs, ARefusedCommandLinePointsToTheHelp) {
  // The first entry is an empty command line. That is why the checks below print the run and not
  // args[0], which would not exist.
  const std::vector<std::string> unknown[] = {{}, {"help"}, {"frob", "x"}};
  for (const std::vector<std::string>& args : unknown) {
    Outcome run = bramble({args, {}, "", ""});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "Missing or invalid command parameters!\nTask Canceled!\n");
    EXPECT_EQ(run.err, "Try 'bramble --help'\n");
  }
  // Once the command itself is known, the hint leads to the help of that command instead of the
  // general one.
  EXPECT_EQ(bramble({{"PURGE"}, {}, "", ""}).err, "Try 'bramble PURGE --help'\n");
}

// ---- on a terminal

void writeFiles(const TempDir& dir, int count) {
  // File number i holds i records. The two-digit number keeps the names in numeric order when
  // sorted, so F16 is the last row of the first screen and F17 the first that does not fit.
  for (int i = 1; i <= count; ++i) {
    DataFileSpec spec;
    spec.records = fixture::numberedRecords(i);
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DE", i);
    fixture::writeHostFile(dir.file(name), fixture::buildDataFile(spec));
  }
}

TEST(StatusTerminal, SeventeenFilesShowTheMorePromptOnce) {
  TempDir dir;
  writeFiles(dir, 17);
  PtySession term(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()});
  ASSERT_TRUE(term.waitForText("- -  More  - -"));
  // The prompt's text may arrive before the rest of the screen is drawn. Waiting for quiet keeps
  // the row and colour checks from reading a half-painted screen.
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.rowsContaining("- -  More  - -"), 1);
  EXPECT_EQ(term.findRow("- -  More  - -"), 24);
  EXPECT_EQ(term.findRow("F16 "), 23);
  // Rows count from 1, and findRow answers 0 when the text is nowhere on the screen.
  EXPECT_EQ(term.findRow("F17 "), 0);
  EXPECT_EQ(term.foreground(24, 4), 10);  // the prompt in the title colour, light green
  term.send(" ");
  EXPECT_EQ(term.waitForExit(), 0);
  // The last screen stays in view after the program: all 17 rows, no prompt.
  EXPECT_NE(term.findRow("F17 "), 0);
  EXPECT_EQ(term.findRow("- -  More  - -"), 0);
}

TEST(StatusPiped, PagingNeitherWaitsNorLeavesThePrompt) {
  TempDir dir;
  writeFiles(dir, 17);
  Outcome run = bramble({{"STATUS"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out.find("More"), std::string::npos);
  EXPECT_NE(run.out.find("\nF16 "), std::string::npos);
  EXPECT_NE(run.out.find("\nF17 "), std::string::npos);
  // Four lines come before the files: the title, a blank line and two lines of headings. One row
  // for each of the 17 files follows, 21 line ends in all.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4 + 17);
}

TEST(StatusTerminal, ErrorMessageIsDrawnInTheErrorColour) {
  TempDir dir;
  PtySession term(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {}, "", dir.path()});
  ASSERT_TRUE(term.waitForText("Strike a key when ready"));
  ASSERT_TRUE(term.waitUntilIdle());
  int row = term.findRow("NOFILE.DE not found on disk!");
  ASSERT_EQ(row, 4);
  EXPECT_EQ(term.foreground(row, 1), 9);  // colour pair 5: light red on black
  EXPECT_EQ(term.background(row, 1), 0);
  EXPECT_EQ(term.foreground(row + 1, 1), 10);  // the prompt in pair 6
  // The key lets the program go on to its end. The message must stay in view while the prompt is
  // wiped from the screen.
  term.send("x");
  EXPECT_EQ(term.waitForExit(), 1);
  EXPECT_NE(term.findRow("Task Canceled!"), 0);
  EXPECT_EQ(term.findRow("Strike a key"), 0);
}

TEST(StatusTerminal, ASignalGivesTheTerminalBack) {
  TempDir dir;
  writeFiles(dir, 17);
  // Each signal needs a fresh session, since it ends the program. The expected statuses are 143
  // for SIGTERM, 130 for SIGINT and 129 for SIGHUP.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtySession term(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()});
    ASSERT_TRUE(term.waitForText("- -  More  - -"));
    // The program takes keys one at a time while it waits. This check gives the later one its
    // meaning: line mode has to be restored, not merely never left.
    EXPECT_FALSE(term.inLineMode());
    if (sig == SIGINT) {
      term.send("\x03");  // Ctrl+C still interrupts
    } else {
      term.signal(sig);
    }
    EXPECT_EQ(term.waitForExit(), 128 + sig);
    EXPECT_TRUE(term.inLineMode()) << sig;
    // The last screen stays in view and in the scrollback, as after a normal end.
    EXPECT_EQ(term.findRow("F16 "), 23) << sig;
    EXPECT_EQ(term.findRow("- -  More  - -"), 24) << sig;
  }
}

TEST(StatusTerminal, ATerminalThatCannotPlaceTheCursorGetsTheTranscript) {
  TempDir dir;
  PtySession term(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {{"TERM", "dumb"}}, "", dir.path()});
  // the prompt is shown while the program waits for its key
  ASSERT_TRUE(term.waitForText("Task Canceled!    Strike a key when ready . . ."));
  term.send("x");
  EXPECT_EQ(term.waitForExit(), 1);
  int row = term.findRow("NOFILE.DE not found on disk!");
  // Comparing the whole row shows that the prompt was wiped after the key, even on a terminal
  // without cursor movement.
  EXPECT_EQ(term.row(row + 1), "Task Canceled!");
}

TEST(StatusTerminal, NoColourGivesBlackAndWhite) {
  // the convention: set and not empty
  for (const char* value : {"1", ""}) {
    TempDir dir;
    PtySession term(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {{"NO_COLOR", value}}, "", dir.path()});
    ASSERT_TRUE(term.waitForText("Strike a key when ready"));
    ASSERT_TRUE(term.waitUntilIdle());
    int row = term.findRow("NOFILE.DE not found on disk!");
    // With "1" the text must carry no colour, read here as -1. With the empty value the variable
    // counts as unset, and the light red 9 must appear.
    EXPECT_EQ(term.foreground(row, 1), *value != '\0' ? -1 : 9) << "NO_COLOR=" << value;
    term.send("x");
    EXPECT_EQ(term.waitForExit(), 1);
  }
}

// ---- the terminals and pipes a user meets

TEST(KeyboardWithoutScreen, ARunPipedFromATerminalNeverWaitsForAKey) {
  // The keyboard is a terminal but the output is a pipe, so the prompt would go where nobody sees
  // it. A program that looked at its input alone would stop here and wait.
  TempDir dir;
  writeFiles(dir, 17);
  Streams fromTerminal;
  fromTerminal.keyboardTerminal = true;
  // Nobody types: a run that waited for a key would be killed at the time limit.
  Outcome purge = runPiped(BRAMBLE_BINARY, {{"PURGE", "NOSUCH"}, {}, "", dir.path()}, 5000, fromTerminal);
  EXPECT_EQ(purge.status, 1) << purge;
  EXPECT_EQ(purge.out, "NOSUCH.DE not found on disk!\nTask Canceled!\n");
  Outcome status = runPiped(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()}, 5000, fromTerminal);
  EXPECT_EQ(status.status, 0) << status;
  EXPECT_NE(status.out.find("\nF17 "), std::string::npos) << status.out;
  EXPECT_EQ(status.out.find("More"), std::string::npos);
}

TEST(OutputErrors, AWriteErrorOnStandardOutputFailsTheRun) {
  TempDir dir;
  writeFiles(dir, 17);
  Streams full;
  // On Linux each write to this device fails with "No space left on device". Short output can sit
  // in a buffer until the program ends, so the help and version runs also test that a late error
  // is noticed.
  full.outputFile = "/dev/full";
  const std::vector<std::string> runs[] = {{"STATUS", "."}, {"--help"}, {"--version"}, {"PURGE", "--help"}};
  for (const std::vector<std::string>& args : runs) {
    Outcome run = runPiped(BRAMBLE_BINARY, {args, {}, "", dir.path()}, 5000, full);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "bramble: write error on standard output: No space left on device\n") << args[0];
  }
}

TEST(HostNames, UtfEightNamesShowAsTheirCharactersOnScreenAndPaper) {
  TempDir dir;
  fixture::DataFileSpec spec;
  spec.records = fixture::numberedRecords(3);
  fixture::writeHostFile(dir.file("caf\xC3\xA9.DE"), fixture::buildDataFile(spec));
  const std::string printout = dir.file("printout.prn");
  Outcome status = bramble({{"STATUS", ".", "PRINT"}, {{"DEPRINTER", printout}}, "", dir.path()});
  EXPECT_EQ(status.status, 0) << status;
  // The accented letter is two bytes but one column wide, so the blanks after the name must be
  // counted by characters for the columns to line up.
  EXPECT_NE(status.out.find("\ncaf\xC3\xA9         "), std::string::npos) << status.out;
  // the printer gets the PC's own byte, as it did on DOS
  EXPECT_NE(fixture::readHostFile(printout).find("\r\ncaf\x82         "), std::string::npos);

  // The typed name has to match the file on disk although its ASCII letters differ in case once
  // upper-cased.
  Outcome purge = bramble({{"PURGE", "caf\xC3\xA9"}, {}, "", dir.path()});
  EXPECT_EQ(purge.status, 0) << purge;
  Outcome missing = bramble({{"PURGE", "cr\xC3\xA8me"}, {}, "", dir.path()});
  // Upper-casing touches the ASCII letters and leaves the accented one in lower case.
  EXPECT_EQ(missing.out, "CR\xC3\xA8ME.DE not found on disk!\nTask Canceled!\n");
}

TEST(SmallTerminal, ShowsTheSizeItNeedsThenTheScreenOnceResized) {
  TempDir dir;
  writeFiles(dir, 17);
  // The last two values are rows, then columns: 20 rows of 60, too small both ways.
  PtySession term(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()}, 20, 60);
  ASSERT_TRUE(term.waitForText("Make the window larger to go on."));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.findRow("of 80 columns and 24 rows."), 2);
  EXPECT_EQ(term.findRow("This one has 60 columns and 20 rows."), 3);
  EXPECT_EQ(term.findRow("F01 "), 0);
  term.send(" ");  // typed at a screen nobody can see: it does not answer the More prompt
  ASSERT_TRUE(term.waitUntilIdle());
  // With a limit of 0 this asks whether the program has ended, and -1 means it is still running.
  // Had the space counted as an answer, the listing would have finished.
  EXPECT_EQ(term.waitForExit(0), -1);

  // The size change alone must bring up the full screen at its More prompt, with no key pressed.
  term.resize(25, 80);
  ASSERT_TRUE(term.waitForText("- -  More  - -"));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.findRow("- -  More  - -"), 24);
  EXPECT_EQ(term.findRow("F16 "), 23);
  EXPECT_EQ(term.findRow("columns and"), 0);
  term.send(" ");
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_NE(term.findRow("F17 "), 0);
}

// The screen at each size about the least one: whole where it fits (24 rows leave out one
// blank row), else the notice alone, whichever way the terminal falls short.
TEST(SmallTerminal, EachSizeShowsTheWholeScreenOrTheNotice) {
  // The sizes sit on both sides of each limit: 79 columns fail with rows enough, 23 rows fail even
  // at 120 columns, and 30x90 shows that spare room changes nothing.
  struct Case {
    int rows;
    int columns;
    bool shown;
  } cases[] = {{25, 80, true}, {24, 80, true}, {30, 90, true}, {25, 79, false},
               {30, 70, false}, {23, 80, false}, {23, 120, false}};
  TempDir dir;
  writeFiles(dir, 17);
  // the free space of the disk may change between the two listings
  auto same = [](const std::string& row) { return std::regex_replace(row, std::regex("^ *[0-9]+ Bytes free$"), "FREE"); };
  // This session is the reference picture. It stays at its More prompt through the whole loop, so
  // nothing may be sent to it.
  PtySession full(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()});
  ASSERT_TRUE(full.waitForRow("- -  More  - -", 24));
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    PtySession term(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()}, c.rows, c.columns);
    const std::string notice = "Make the window larger to go on.", more = "- -  More  - -";
    // Waiting for either text lets a wrong choice fail at once in the checks below, with the
    // screen shown, instead of running into the time limit.
    ASSERT_TRUE(term.waitFor([&] { return term.findRow(notice) != 0 || term.findRow(more) != 0; },
                             "the notice or the More prompt"))
        << size;
    if (!c.shown) {
      ASSERT_NE(term.findRow(notice), 0) << size << "\n" << term.screenText();
      EXPECT_EQ(term.findRow("This one has " + std::to_string(c.columns) + " columns and " + std::to_string(c.rows) +
                             " rows."),
                3)
          << size;
      EXPECT_EQ(term.findRow("F01 "), 0) << size << "\n" << term.screenText();
    } else if (c.rows == 24) {
      ASSERT_TRUE(showsAllButOneBlankRow(term, full, same)) << size;
    } else {
      // The comparison is repeated until it holds, since the prompt can be seen before the last
      // rows are painted.
      ASSERT_TRUE(term.waitFor(
          [&] {
            for (int r = 1; r <= 25; ++r) {
              if (same(term.row(r)) != same(full.row(r))) return false;
            }
            // Rows below the 25th must be blank: rows 26 to 30 on a 30-row terminal, while at 25
            // rows this loop does not run.
            for (int r = 26; r <= c.rows; ++r) {
              if (!term.row(r).empty()) return false;
            }
            return true;
          },
          "the 80x25 screen, rows 1 to 25"))
          << size << "\nthe 80x25 screen:\n" << full.screenText();
    }
    term.send("\x1b[21;3~");  // Alt+F10 ends the input: the listing goes on to its end
    EXPECT_EQ(term.waitForExit(), 0) << size << "\n" << term.screenText();
    EXPECT_NE(term.findRow("F17 "), 0) << size << "\n" << term.screenText();
  }
}

TEST(SmallTerminal, TheNoticeSaysHowToLeaveAndThoseKeysWork) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // typed one after the other, a person's pause between
    int status;
  } cases[] = {
      {"Alt+F10", {"\x1b[21;3~"}, 0},
      {"Esc, then F10", {"\x1b", "\x1b[21~"}, 0},
      {"Ctrl+C", {"\x03"}, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFiles(dir, 2);
    const std::string before = fixture::readHostFile(dir.file("F01.DE"));
    // ESCDELAY is the ncurses wait, in milliseconds, for the rest of a key sequence. A short one
    // lets a lone Esc be recognised before F10 follows. The state directory is moved into the
    // temporary one, so the run leaves the user's own alone.
    PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, {{"ESCDELAY", "25"}, {"XDG_STATE_HOME", dir.file("state")}},
                                     "", dir.path()},
                    20, 70);
    ASSERT_TRUE(term.waitForText("Ctrl+C stops the program at once.")) << c.name;
    ASSERT_TRUE(term.waitUntilIdle());
    EXPECT_EQ(term.findRow("This one has 70 columns and 20 rows."), 3) << c.name;
    EXPECT_EQ(term.findRow("Alt+F10 (or Esc, then F10) ends"), 6) << c.name;
    term.send("F01\r");  // typed at a screen nobody can see: handles nothing
    for (const std::string& key : c.keys) {
      // The pause before each key keeps Esc and F10 two separate keys, and keeps both apart from
      // the text typed before them.
      ASSERT_TRUE(term.waitUntilIdle()) << c.name;
      term.send(key);
    }
    EXPECT_EQ(term.waitForExit(), c.status) << c.name;
    EXPECT_TRUE(term.inLineMode()) << c.name;
    // The unseen input must have had no effect: no output file was created and F01.DE still has
    // the bytes it had before the run.
    EXPECT_NE(::access(dir.file("OUT").c_str(), F_OK), 0) << c.name;
    EXPECT_EQ(fixture::readHostFile(dir.file("F01.DE")), before) << c.name;
  }
}

// Alt in a default xterm sets the eighth bit and types a letter; asked to, it sends Esc first.
TEST(TerminalModes, MetaSendsEscapeIsAskedForAndPutBackOnEveryWayOut) {
  const std::string ask = "\x1b[?1036h", putBack = "\x1b[?1036l";
  // Zero stands for a normal end by a key press; the other value is sent as a signal.
  for (int sig : {0, SIGTERM}) {
    TempDir dir;
    PtySession term(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {}, "", dir.path()});
    ASSERT_TRUE(term.waitForText("Strike a key when ready"));
    EXPECT_NE(term.written().find(ask), std::string::npos);
    // The mode must still be on while the program waits for its key, so the restoring sequence may
    // not have been written yet.
    EXPECT_EQ(term.written().find(putBack), std::string::npos);
    if (sig == 0) {
      term.send("x");
    } else {
      term.signal(sig);
    }
    EXPECT_EQ(term.waitForExit(), sig == 0 ? 1 : 128 + sig);
    const std::size_t asked = term.written().find(ask);
    const std::size_t back = term.written().find(putBack);
    // This has to stop the test: with npos, back + 1 wraps round to 0 and the search below would
    // start from the beginning.
    ASSERT_NE(back, std::string::npos) << sig;
    EXPECT_LT(asked, back) << sig;
    EXPECT_EQ(term.written().find(putBack, back + 1), std::string::npos) << "once, " << sig;
  }
}

// A stock rxvt draws the cursor black, as its text; on the black screen it would be lost.
TEST(TerminalModes, OnRxvtTheCursorHasAColourOfItsOwnUntilTheEnd) {
  // The first string stops before the colour value, so the test holds whichever colour the program
  // picks. The second resets the cursor to the terminal's own colour.
  const std::string colour = "\x1b]12;", putBack = "\x1b]112\x07";
  // SIGSEGV stands for a crash: even then the cursor has to be put back, once, and the status must
  // be 139.
  for (int sig : {0, SIGTERM, SIGSEGV}) {
    TempDir dir;
    PtySession term(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {{"TERM", "rxvt-unicode-256color"}}, "", dir.path()});
    ASSERT_TRUE(term.waitForText("Strike a key when ready"));
    ASSERT_TRUE(term.waitUntilIdle());
    EXPECT_NE(term.written().find(colour), std::string::npos);
    EXPECT_EQ(term.written().find(putBack), std::string::npos);
    if (sig == 0) {
      term.send("x");
    } else {
      term.signal(sig);
    }
    const int status = term.waitForExit();
#ifdef BRAMBLE_SANITIZERS
    // The skip comes after waitForExit, so the crashed run has been waited for before the session
    // is dropped.
    if (sig == SIGSEGV) continue;  // the sanitizers' own handler reports it
#endif
    EXPECT_EQ(status, sig == 0 ? 1 : 128 + sig);
    const std::size_t back = term.written().find(putBack);
    ASSERT_NE(back, std::string::npos) << sig;
    EXPECT_LT(term.written().find(colour), back) << sig;
    EXPECT_EQ(term.written().find(putBack, back + 1), std::string::npos) << "once, " << sig;
  }
  // other terminals keep the cursor they have
  TempDir dir;
  // The same run without the rxvt TERM, followed to its end, so that a cursor sequence written
  // late would also be seen.
  PtySession xterm(BRAMBLE_BINARY, {{"PURGE", "NOFILE"}, {}, "", dir.path()});
  ASSERT_TRUE(xterm.waitForText("Strike a key when ready"));
  ASSERT_TRUE(xterm.waitUntilIdle());
  xterm.send("x");
  EXPECT_EQ(xterm.waitForExit(), 1);
  EXPECT_EQ(xterm.written().find(colour), std::string::npos);
}

}  // namespace
}  // namespace bramble::e2e
