// PROCESS and DELETE through the built program: unattended and piped, and interactive in a
// pseudo-terminal, on fixtures and on the sample data.
#include <gtest/gtest.h>

#include <regex>

#include "process_fixtures.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;

TEST(ProcessPiped, AnUnattendedRunShowsTheNamesAndTheSummary) {
  TempDir dir;
  write(dir, "PAYA.DE", finished(20));
  write(dir, "PAYB.DE", finished(5));
  const long before = today();
  Outcome run = bramble({{"PROCESS", "OUT", "PAY*", "KVB"}, {}, "", dir.path()});
  const long after = today();  // the run may cross midnight
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "Select files for Processing\n"
            "PAYA  PAYB\n"
            "Processed Files:  2          Records:  23          Rec Len:  80\n");
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(20)) + outputOf(finished(5)) + "\x1a");
  EXPECT_EQ(statusOf(dir.file("PAYA.DE")).first, "KVBP");
  const long processed = statusOf(dir.file("PAYB.DE")).second;
  EXPECT_TRUE(processed == before || processed == after) << processed;

  // the same files again: the output exists, so nothing is done
  Outcome again = bramble({{"PROCESS", "OUT", "PAY*"}, {}, "", dir.path()});
  EXPECT_EQ(again.status, 1) << again;
  EXPECT_EQ(again.out, "OUT. already exists on the disk!\nTask Canceled!\n");
}

TEST(ProcessPiped, AtTheEndOfTheInputAPromptSkipsTheFile) {
  TempDir dir;
  DataFileSpec unverified = finished(4, "K   ");
  unverified.verifyRule = 'W';
  write(dir, "PAY.DE", unverified);
  const std::string before = fixture::readHostFile(dir.file("PAY.DE"));
  Outcome run = bramble({{"PROCESS", "OUT", "PAY"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(fixture::readHostFile(dir.file("PAY.DE")), before);
  // the erased prompt leaves nothing in the log, but the file's fate is told
  EXPECT_EQ(run.out.find("ESC to Skip file"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nPAY not Verified!   File not processed.\n"), std::string::npos) << run.out;

  // a carriage return answers it
  Outcome answered = bramble({{"PROCESS", "OUT", "PAY"}, {}, "\r", dir.path()});
  EXPECT_EQ(answered.status, 0) << answered;
  EXPECT_EQ(statusOf(dir.file("PAY.DE")).first, "K  P");
}

TEST(ProcessPiped, KeysFromAPipeDriveTheSelectionScreen) {
  TempDir dir;
  write(dir, "PAY.DE", finished(3));
  Outcome run = bramble({{"PROCESS", "OUT"}, {}, "pay\r", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("PAY     .DE\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("File Name: PAY "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Processed Files:  1          Records:  2 "), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");
}

TEST(DeletePiped, DeletesThroughTheDateAcrossTheCentury) {
  TempDir dir;
  DataFileSpec old = finished(3, "KVBP");
  old.processedDate = 991230;
  DataFileSpec recent = old;
  recent.processedDate = 100;  // 01/00/00 is no date: compared by its digits
  DataFileSpec later = old;
  later.processedDate = 105;
  write(dir, "OLD1.DE", old);
  write(dir, "OLD2.DE", recent);
  write(dir, "OLD3.DE", later);
  Outcome run = bramble({{"DELETE", "OLD*", "", "000104"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_FALSE(exists(dir.file("OLD1.DE")));
  EXPECT_FALSE(exists(dir.file("OLD2.DE")));
  EXPECT_TRUE(exists(dir.file("OLD3.DE")));
  EXPECT_NE(run.out.find("OLD1  OLD2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Deleted Files:  2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("OLD3 was processed on 105.   File not deleted."), std::string::npos) << run.out;
}

TEST(ProcessTerminal, APatternWithOnePromptAnsweredAndOneSkipped) {
  TempDir dir;
  DataFileSpec unverified = finished(6, "K   ");
  unverified.verifyRule = 'W';
  DataFileSpec unbalanced = finished(4, "KV  ");
  unbalanced.balanceRule = 'W';
  write(dir, "PAYA.DE", unverified);
  write(dir, "PAYB.DE", unbalanced);
  write(dir, "PAYC.DE", finished(3));
  const std::string unbalancedBytes = fixture::readHostFile(dir.file("PAYB.DE"));

  PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(dir), "", dir.path()});
  ASSERT_TRUE(term.waitForRow("Key a File Name to be processed", 22));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.row(3), "PAYA    .DE       PAYB    .DE       PAYC    .DE");
  term.send("pay*\r");
  ASSERT_TRUE(term.waitForRow("  PAYA not Verified!   ESC to Skip file, Enter to Process it.", 25));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.foreground(25, 3), 9);  // the error colour, light red
  term.send("\r");
  ASSERT_TRUE(term.waitForRow("  PAYB not Balanced!   ESC to Skip file, Enter to Process it.", 25));
  term.send("\x1b");  // a lone Esc, after the pause that tells it from a sequence
  ASSERT_TRUE(term.waitForRow("Processed Files:  2          Records:  7 ", 18));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.row(20), "PAYA  PAYC");
  EXPECT_EQ(term.row(25), "");
  term.send(kAltF10);
  EXPECT_EQ(term.waitForExit(), 1);  // a file was skipped

  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(unverified) + outputOf(finished(3)) + "\x1a");
  EXPECT_EQ(statusOf(dir.file("PAYA.DE")).first, "K  P");
  EXPECT_EQ(statusOf(dir.file("PAYC.DE")).first, "KVBP");
  EXPECT_EQ(fixture::readHostFile(dir.file("PAYB.DE")), unbalancedBytes);
}

TEST(DeleteTerminal, AThruDateKeyedOnTheScreen) {
  TempDir dir;
  DataFileSpec early = finished(3, "KVBP");
  early.processedDate = 261201;
  DataFileSpec late = early;
  late.processedDate = 261215;
  write(dir, "DONE1.DE", early);
  write(dir, "DONE2.DE", late);
  write(dir, "OPEN.DE", finished(3, "KV  "));

  PtySession term(BRAMBLE_BINARY, {{"DELETE"}, terminalEnv(dir), "", dir.path()});
  ASSERT_TRUE(term.waitForRow("Thru Date:", 24));
  term.send("\t");        // to the status field
  term.send("   p\r");    // processed files only, then on to the thru date
  term.send("261210\r");  // back to the file name
  term.send("*\r");
  ASSERT_TRUE(term.waitForRow("Deleted Files:  1", 18));
  ASSERT_TRUE(term.waitForRow("OPEN has a status of (KV  ).  File not deleted.", 25));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.row(20), "DONE1");
  term.send(kAltF10);
  EXPECT_EQ(term.waitForExit(), 1);
  EXPECT_FALSE(exists(dir.file("DONE1.DE")));
  EXPECT_TRUE(exists(dir.file("DONE2.DE")));
  EXPECT_TRUE(exists(dir.file("OPEN.DE")));
}

TEST(FieldEditorTerminal, AltKTurnsTheKeypadOnForThisRunAndTheNext) {
  TempDir dir;
  write(dir, "PAY1.DE", finished(3));
  {
    PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(dir), "", dir.path()});
    ASSERT_TRUE(term.waitForRow("Key a File Name", 22));
    ASSERT_TRUE(term.waitUntilIdle());
    EXPECT_EQ(term.row(21), "");
    term.send("\x1bk");  // Alt+K as the terminal sends it
    ASSERT_TRUE(term.waitForRow("DEKB", 21));
    EXPECT_EQ(term.foreground(21, 1), 13);  // pair 3, light magenta
    term.send("payU\r");  // p is P and U is 1 on the keypad
    ASSERT_TRUE(term.waitForRow("PAY1", 20));
    term.send(kAltF10);
    EXPECT_EQ(term.waitForExit(), 0);
  }
  EXPECT_EQ(fixture::readHostFile(dir.file("state/bramble/keypad")), "\x01");
  PtySession next(BRAMBLE_BINARY, {{"DELETE"}, terminalEnv(dir), "", dir.path()});
  ASSERT_TRUE(next.waitForRow("DEKB", 21));
  next.send("\x1bk");
  EXPECT_TRUE(next.waitForRow("DEKB", 0));
  next.send(kAltF10);
  EXPECT_EQ(next.waitForExit(), 0);
  EXPECT_EQ(fixture::readHostFile(dir.file("state/bramble/keypad")), std::string(1, '\0'));
}

// 24 rows, the size most terminals open at: the same keys give the screen of 25 rows less one
// blank row, so that a message and a prompt stand below the fields, not over them.
TEST(ProcessTerminal, At80x24EveryRowThatHoldsSomethingIsShown) {
  TempDir smallDir, fullDir;
  for (const TempDir* dir : {&smallDir, &fullDir}) {
    DataFileSpec unverified = finished(6, "K   ");
    unverified.verifyRule = 'W';
    write(*dir, "PAYA.DE", unverified);
    write(*dir, "PAYC.DE", finished(3));
  }
  PtySession small(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(smallDir), "", smallDir.path()}, 24, 80);
  PtySession full(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(fullDir), "", fullDir.path()});
  auto type = [&](const std::string& keys) {
    small.send(keys);
    full.send(keys);
  };
  // the two directories differ in name, and the free space of the disk may change meanwhile
  auto same = [](const std::string& row) {
    return std::regex_replace(std::regex_replace(row, std::regex("bramble-test-\\w+"), "DIR"),
                              std::regex("^ [0-9]+ Bytes free$"), "FREE");
  };
  ASSERT_TRUE(full.waitForRow("Key a File Name to be processed", 22));
  ASSERT_TRUE(showsAllButOneBlankRow(small, full, same));
  EXPECT_EQ(small.findRow("File Name:"), 23);

  type("pay.de\r");
  ASSERT_TRUE(full.waitForRow("Invalid name!  Do not key a filename extension.", 25));
  ASSERT_TRUE(showsAllButOneBlankRow(small, full, same));
  EXPECT_EQ(small.findRow("Invalid name!"), 24);
  EXPECT_EQ(small.findRow("File Name: PAY.DE"), 23);

  type("pay*\r");
  ASSERT_TRUE(full.waitForRow("  PAYA not Verified!   ESC to Skip file, Enter to Process it.", 25));
  ASSERT_TRUE(showsAllButOneBlankRow(small, full, same));
  EXPECT_EQ(small.findRow("PAYA not Verified!"), 24);

  type("\r");
  ASSERT_TRUE(full.waitForRow("Processed Files:  2", 18));
  ASSERT_TRUE(full.waitForRow("PAYA  PAYC", 20));
  ASSERT_TRUE(showsAllButOneBlankRow(small, full, same));

  type("\x1bk");  // the keypad indicator fills the row that was left out: another one goes
  ASSERT_TRUE(full.waitForRow("DEKB", 21));
  ASSERT_TRUE(showsAllButOneBlankRow(small, full, same));
  EXPECT_NE(small.findRow("DEKB"), 0);
  EXPECT_NE(small.findRow("PAYA  PAYC"), 0);

  type(kAltF10);
  EXPECT_EQ(small.waitForExit(), 1);  // the name keyed with its extension was an error
  EXPECT_EQ(full.waitForExit(), 1);
  EXPECT_EQ(fixture::readHostFile(smallDir.file("OUT")), fixture::readHostFile(fullDir.file("OUT")));
}

// TERM=dumb (a serial line, an editor's shell): the operator follows the run line by line.
TEST(ProcessTerminal, ALineTerminalShowsTheRunAsItGoes) {
  TempDir dir;
  write(dir, "PAYA.DE", finished(3));
  write(dir, "PAYB.DE", finished(2));
  std::map<std::string, std::string> env = terminalEnv(dir);
  env["TERM"] = "dumb";
  PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, env, "", dir.path()});
  ASSERT_TRUE(term.waitForText("Key a File Name to be processed"));
  ASSERT_TRUE(term.waitForText("Alt+F10 = End Task"));
  ASSERT_TRUE(term.waitForText("File Name:"));
  term.send("pay*\r");
  // shown while the screen waits for the next name, not only once the program has ended
  ASSERT_TRUE(term.waitForText("Processed Files:  2          Records:  3"));
  ASSERT_TRUE(term.waitForText("PAYA  PAYB"));
  ASSERT_TRUE(term.waitUntilIdle());
  EXPECT_EQ(term.rowsContaining("Key a File Name to be processed"), 1);
  term.send(kAltF10);
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_EQ(term.written().find('\x1b'), std::string::npos) << "a line terminal gets no escape sequences";
}

TEST(ProcessTerminal, TheSampleDataOfTheDemo) {
  TempDir dir;
  const Outcome made = runPiped(MAKE_EXAMPLES_BINARY, {{dir.file("data")}, {}, "", ""});
  ASSERT_EQ(made.status, 0) << made;
  const std::string data = dir.file("data");
  const std::string payroll = fixture::readHostFile(data + "/PAYROLL.DE");

  PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(dir), "", data});
  ASSERT_TRUE(term.waitForRow("PAYROLL .DE", 4));
  term.send("ORDERS\r");  // processed before: asked, and processed again
  ASSERT_TRUE(term.waitForRow("  ORDERS already Processed!   ESC to Skip file, Enter to Process it.", 25));
  term.send("\r");
  ASSERT_TRUE(term.waitForRow("ORDERS", 20));
  term.send("INVOICE\r");  // verification is wanted and not done
  ASSERT_TRUE(term.waitForRow("INVOICE not Verified!", 25));
  term.send("\r");
  ASSERT_TRUE(term.waitForRow("ORDERS  INVOICE", 20));
  term.send("DAMAGED\r");
  ASSERT_TRUE(term.waitForRow("DAMAGED.DE is empty or not a valid Data Entry file!", 25));
  term.send(kAltF10);
  EXPECT_EQ(term.waitForExit(), 1);
  EXPECT_EQ(fixture::readHostFile(data + "/PAYROLL.DE"), payroll);
  EXPECT_EQ(statusOf(data + "/INVOICE.DE").first, "K  P");
  EXPECT_EQ(statusOf(data + "/ORDERS.DE").first, "KVBP");
  // the 42 records of ORDERS and the 19 active ones of INVOICE, 64 bytes and CR LF each
  EXPECT_EQ(fixture::readHostFile(data + "/OUT").size(), (42u + 19u) * 66 + 1);
}

}  // namespace
}  // namespace bramble::e2e
