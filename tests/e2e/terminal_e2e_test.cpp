// The terminals and pipes a user meets: a keyboard whose screen goes elsewhere, a full disk,
// a window smaller than the screen.
#include <gtest/gtest.h>

#include "data_file_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// Enough data files for the STATUS listing to stop at its More prompt on a terminal.
void writeSeventeenFiles(const TempDir& dir) {
  for (int i = 1; i <= 17; ++i) {
    fixture::DataFileSpec spec;
    spec.records = fixture::numberedRecords(i);
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DE", i);
    fixture::writeHostFile(dir.file(name), fixture::buildDataFile(spec));
  }
}

TEST(KeyboardWithoutScreen, ARunPipedFromATerminalNeverWaitsForAKey) {
  TempDir dir;
  writeSeventeenFiles(dir);
  Streams fromTerminal;
  fromTerminal.keyboardTerminal = true;
  // Nobody types: a run that waited for a key would be killed at the time limit.
  Outcome purge = runPiped(BRAMBLE_BINARY, {{"PURGE", "NOSUCH"}, {}, "", dir.path()}, 5000, fromTerminal);
  EXPECT_EQ(purge.status, 1);
  EXPECT_EQ(purge.out, "NOSUCH.DE not found on disk!\nTask Canceled!\n");
  Outcome status = runPiped(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()}, 5000, fromTerminal);
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("\nF17 "), std::string::npos) << status.out;
  EXPECT_EQ(status.out.find("More"), std::string::npos);
}

TEST(OutputErrors, AWriteErrorOnStandardOutputFailsTheRun) {
  TempDir dir;
  writeSeventeenFiles(dir);
  Streams full;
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
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("\ncaf\xC3\xA9         "), std::string::npos) << status.out;
  // the printer gets the PC's own byte, as it did on DOS
  EXPECT_NE(fixture::readHostFile(printout).find("\r\ncaf\x82         "), std::string::npos);

  Outcome purge = bramble({{"PURGE", "caf\xC3\xA9"}, {}, "", dir.path()});
  EXPECT_EQ(purge.status, 0) << purge.out;
  Outcome missing = bramble({{"PURGE", "cr\xC3\xA8me"}, {}, "", dir.path()});
  EXPECT_EQ(missing.out, "CR\xC3\xA8ME.DE not found on disk!\nTask Canceled!\n");
}

TEST(SmallTerminal, ShowsTheSizeItNeedsThenTheScreenOnceResized) {
  TempDir dir;
  writeSeventeenFiles(dir);
  PtySession term(BRAMBLE_BINARY, {{"STATUS"}, {}, "", dir.path()}, 20, 60);
  ASSERT_TRUE(term.waitForText("Make the window larger to go on."));
  EXPECT_EQ(term.findRow("of 80 columns and 25 rows."), 2);
  EXPECT_EQ(term.findRow("This one has 60 columns and 20 rows."), 3);
  EXPECT_EQ(term.findRow("F01 "), 0);
  term.send(" ");  // typed at a screen nobody can see: it does not answer the More prompt
  term.pump(300);
  EXPECT_EQ(term.waitForExit(100), -1);

  term.resize(25, 80);
  ASSERT_TRUE(term.waitForText("- -  More  - -"));
  EXPECT_EQ(term.findRow("- -  More  - -"), 24);
  EXPECT_EQ(term.findRow("F16 "), 23);
  EXPECT_EQ(term.findRow("columns and"), 0);
  term.send(" ");
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_NE(term.findRow("F17 "), 0);
}

}  // namespace
}  // namespace bramble::e2e
