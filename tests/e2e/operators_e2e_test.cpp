// An operator at the terminal is asked before what is hard to undo and told the fate of every
// file; a script gets the plain run and a log that names every file not handled; a signal
// leaves an output that holds exactly the files marked processed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "process_fixtures.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;

// The same byte also opens longer key sequences such as "\x1b[21~", so what is typed after it, and
// how soon, decides what the program takes it for.
const std::string kEscKey = "\x1b";

DataFileSpec ofLength(int records, int length) {
  DataFileSpec spec = finished(records);
  spec.recLength = length;
  return spec;
}

// A file with all four status letters and a processing date written as the number YYMMDD. A float
// holds whole numbers up to 16777216 exactly, so a six-digit date such as 261218 compares equal
// when it is read back.
DataFileSpec processedOn(long date) {
  DataFileSpec spec = finished(3, "KVBP");
  spec.processedDate = static_cast<float>(date);
  return spec;
}

// A file that PROCESS asks about ("not Verified!") at the terminal, and that it skips when a
// script's input has ended.
DataFileSpec unverified(int records) {
  DataFileSpec spec = finished(records, "K   ");
  spec.verifyRule = 'W';
  return spec;
}

// `spec`'s output records cut or padded to `length` data bytes.
std::string outputAt(const DataFileSpec& spec, int length) {
  // Works on a copy, so the caller's spec keeps its own length. Only the cutting is done here:
  // substr leaves shorter data as it is, and the new recLength goes to outputOf with it.
  DataFileSpec fitted = spec;
  fitted.recLength = length;
  for (fixture::Record& record : fitted.records) record.data = record.data.substr(0, static_cast<std::size_t>(length));
  return outputOf(fitted);
}

// What format T writes of `spec`'s records, before the closing byte.
std::string reformattedByT(const DataFileSpec& spec, int records) {
  // Each record is its first 11 characters filled with blanks to 20: "RECORD 0001 ONE" becomes
  // "RECORD 0001" and 9 blanks. `records` must not exceed the number of records in `spec`.
  std::string out;
  for (int r = 0; r < records; ++r) {
    std::string record = spec.records[static_cast<std::size_t>(r)].data.substr(0, 11);
    record.resize(20, ' ');
    out += record;
  }
  return out;
}

// Enter agrees to what the prompt offers, Esc skips the file and the run goes on, Alt+F10 ends the
// run at the prompt. In the trace of a failure they appear as 0, 1 and 2.
enum class Answer { kEnter, kEsc, kAltF10 };

// The words of `text` with one blank between each two, so that a line the terminal wrapped
// reads as it was written.
std::string words(const std::string& text) {
  // A blank is dropped when nothing precedes it or another blank does, so leading blanks vanish
  // and a line end counts as one blank. One trailing blank can remain: "a  b\n" gives "a b ". The
  // callers search for a text inside the result, so that does no harm.
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The words on the terminal.
std::string shownWords(const PtySession& term) {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += term.row(r) + "\n";
  return words(text);
}

// Each case runs once per answer in a fresh directory, nine runs in all. `check` gets the answer
// because the same files must end up differently: Enter carries the action out, while Esc and
// Alt+F10 must both leave the file in question as it was.
TEST(OperatorAtTheTerminal, IsAskedBeforeWhatIsHardToUndo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const TempDir&)> setUp;
    std::string keyed;
    std::string prompt;
    std::function<void(const TempDir&, Answer)> check;
  } cases[] = {
      {"a file never processed, deleted",
       {"DELETE"},
       [](const TempDir& dir) { write(dir, "PAY.DE", finished(3)); },
       "pay\r",
       "  PAY not Processed!   ESC to Skip file, Enter to Delete it.",
       [](const TempDir& dir, Answer answer) { EXPECT_EQ(exists(dir.file("PAY.DE")), answer != Answer::kEnter); }},
      {"a file processed in an earlier run, processed again",
       {"PROCESS", "OUT"},
       [](const TempDir& dir) { write(dir, "ORD.DE", processedOn(261218)); },
       "ord\r",
       "  ORD already Processed!   ESC to Skip file, Enter to Process it.",
       [](const TempDir& dir, Answer answer) {
         if (answer == Answer::kEnter) {
           // The expected records come from a spec with date 0: the processing date belongs to the
           // status and has no part in the output.
           EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(processedOn(0)) + "\x1a");
           EXPECT_EQ(statusOf(dir.file("ORD.DE")).second, today());
         } else {
           EXPECT_FALSE(exists(dir.file("OUT")));
           EXPECT_EQ(statusOf(dir.file("ORD.DE")).second, 261218);
         }
       }},
      {"records cut to a shorter output",
       {"PROCESS", "OUT"},
       [](const TempDir& dir) {
         // A is keyed first and sets the output to 40 bytes a record; only then are WIDE's 64-byte
         // records too long and the question comes up.
         write(dir, "A.DE", ofLength(3, 40));
         write(dir, "WIDE.DE", ofLength(3, 64));
       },
       "a\rwide\r",
       "  WIDE records longer than 40!   ESC to Skip file, Enter to Cut them.",
       [](const TempDir& dir, Answer answer) {
         const std::string first = outputOf(ofLength(3, 40));
         // A skipped WIDE adds nothing, but A's records stay in the output and the closing byte
         // still follows them, whichever way the question is answered.
         const std::string cut = answer == Answer::kEnter ? outputAt(ofLength(3, 64), 40) : "";
         EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), first + cut + "\x1a");
         EXPECT_EQ(statusOf(dir.file("WIDE.DE")).first, answer == Answer::kEnter ? "KVBP" : "KVB ");
       }},
  };
  for (const Case& c : cases) {
    for (Answer answer : {Answer::kEnter, Answer::kEsc, Answer::kAltF10}) {
      SCOPED_TRACE(std::string(c.what) + ", answer " + std::to_string(static_cast<int>(answer)));
      TempDir dir;
      c.setUp(dir);
      PtySession term(BRAMBLE_BINARY, {c.args, terminalEnv(dir), "", dir.path()});
      ASSERT_TRUE(term.waitForRow("File Name:", 24));
      term.send(c.keyed);
      ASSERT_TRUE(term.waitForRow(c.prompt, 25)) << term.row(25);
      if (answer == Answer::kAltF10) {
        term.send(kAltF10);  // ends the run at the prompt, without another key
      } else {
        term.send(answer == Answer::kEnter ? "\r" : kEscKey);
        // An empty row 25 shows that the answer has been taken. Alt+F10 sent after that ends the
        // run at the file name field and not at the question, which is the case of the third
        // answer.
        EXPECT_TRUE(term.waitFor([&] { return term.row(25).empty(); }, "an empty message row"))
            << "a person is told at the end, not on the message row";
        term.send(kAltF10);
      }
      // Status 0 needs every file to be handled: a file skipped with Esc gives 1, just as a run
      // ended at the question does.
      EXPECT_EQ(term.waitForExit(), answer == Answer::kEnter ? 0 : 1);
      c.check(dir, answer);
    }
  }
}

// The three files are one before the question, the one asked about and one after it, so that each
// possible fate shows up in the summary: processed, left at the prompt, not reached.
TEST(OperatorAtTheTerminal, AltF10AtAPromptEndsTheRunAndTheSummaryTellsWhatWasLeft) {
  TempDir dir;
  write(dir, "P1.DE", finished(3));
  write(dir, "P2.DE", unverified(3));
  write(dir, "P3.DE", finished(3));
  const std::string p3 = fixture::readHostFile(dir.file("P3.DE"));
  PtySession term(BRAMBLE_BINARY, {{"PROCESS", "OUT"}, terminalEnv(dir), "", dir.path()});
  ASSERT_TRUE(term.waitForRow("File Name:", 24));
  term.send("p*\r");
  ASSERT_TRUE(term.waitForRow("  P2 not Verified!   ESC to Skip file, Enter to Process it.", 25));
  term.send(kAltF10);
  EXPECT_EQ(term.waitForExit(), 1);
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");
  EXPECT_EQ(statusOf(dir.file("P1.DE")).first, "KVBP");
  EXPECT_EQ(fixture::readHostFile(dir.file("P3.DE")), p3);
  // once the terminal is given back, the operator reads what became of every file
  const int first = term.findRow("PROCESS: 1 file processed into OUT, 2 records of 80 bytes.");
  // findRow gives 0 when no row holds the text, and the rows below are counted from this one, so
  // the test cannot go on without it. The summary says 2 records for finished(3): it counts the
  // records put out, not those in the file.
  ASSERT_NE(first, 0);
  EXPECT_EQ(term.row(first + 1), "Not processed:");
  EXPECT_EQ(term.row(first + 2), "  P2 not Verified!   Run ended.");
  EXPECT_EQ(term.row(first + 3), "  P3 was not handled: the run was ended before it.");
}

// The file already has its P, so the "not Processed!" question cannot be what saves it: if the r
// were taken as Alt+R, PAY would be gone. The pattern is left without Enter so that the field is
// still open for the next key.
TEST(OperatorAtTheTerminal, AnEscapeThenALetterAfterThePauseIsTheLetter) {
  TempDir dir;
  write(dir, "PAY.DE", finished(3, "KVBP"));
  PtySession term(BRAMBLE_BINARY, {{"DELETE"}, terminalEnv(dir), "", dir.path()});
  ASSERT_TRUE(term.waitForRow("File Name:", 24));
  term.send("pay*");
  ASSERT_TRUE(term.waitForRow("PAY*", 24));
  term.send(kEscKey);  // to cancel, say; the screen says that the Esc waits
  // Waiting for this line keeps the two keys apart. Sent in one piece, Esc and r would be the same
  // bytes as Alt+R.
  ASSERT_TRUE(term.waitForRow("Esc: then F10 = End Task, K = DEKB layout", 21));
  term.send("r");  // never Alt+R, which would end the field and delete PAY
  ASSERT_TRUE(term.waitForRow("File Name: PAY*R", 24));
  EXPECT_EQ(term.row(21), "");
  term.send(kEscKey);
  ASSERT_TRUE(term.waitForRow("Esc: then F10", 21));
  term.send("\x1b[21~");  // F10: Esc, then F10 is Alt+F10
  // Status 0, because the run was ended at the file name field with no file skipped.
  EXPECT_EQ(term.waitForExit(), 0);
  EXPECT_TRUE(exists(dir.file("PAY.DE")));
}

// Standard input is empty in every case, so no question can be answered: the run has to decide by
// itself and say so in a line of its log. Each case gives that line and the exit status.
TEST(ScriptRun, TheLogNamesEveryFileNotHandledAndWhatWasDoneUnasked) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const TempDir&)> setUp;
    std::string line;
    int status;
  } cases[] = {
      {"skipped at the end of the input", {"PROCESS", "OUT", "PAY"},
       [](const TempDir& dir) { write(dir, "PAY.DE", unverified(3)); }, "PAY not Verified!   File not processed.", 1},
      {"processed again", {"PROCESS", "OUT", "ORD"},
       [](const TempDir& dir) { write(dir, "ORD.DE", processedOn(261218)); },
       "ORD was processed on 261218.   Processed again.", 0},
      {"records cut", {"PROCESS", "OUT", "*"},
       [](const TempDir& dir) {
         // The same files as in the terminal test, but here the cut goes ahead unasked and counts
         // as success, with the log line as the only notice.
         write(dir, "A.DE", ofLength(3, 40));
         write(dir, "WIDE.DE", ofLength(3, 64));
       },
       "WIDE records longer than 40!   Cut to 40.", 0},
      {"refused by its status", {"PROCESS", "OUT", "PAY", "KVBP"},
       [](const TempDir& dir) { write(dir, "PAY.DE", finished(3)); }, "PAY has a status of (KVB ).  File not processed.",
       1},
      {"no data file", {"PROCESS", "OUT", "X"},
       [](const TempDir& dir) { fixture::writeHostFile(dir.file("X.DE"), "no records here"); },
       "X.DE is empty or not a valid Data Entry file!", 1},
      {"a status block whose counts do not fit its records", {"PROCESS", "OUT", "S"},
       [](const TempDir& dir) {
         // Built without format codes and then given a format name, so that the block contradicts
         // the records. The block is the end of the file, so its start is the size less
         // kStatusBlockSize. The name must be exactly 8 bytes, padded with blanks, or the
         // replacement would change the length of the file.
         DataFileSpec plain = finished(3);
         plain.formatCodes = false;
         std::string bytes = fixture::buildDataFile(plain);
         // the block names a format, so its records ought to carry format codes: read two
         // bytes out of step, the data would be shifted
         bytes.replace(bytes.size() - kStatusBlockSize + status_field::kFormatName, 8, "PAY     ");
         fixture::writeHostFile(dir.file("S.DE"), bytes);
       },
       "S.DE is empty or not a valid Data Entry file!", 1},
      {"a file without status block under a status selection", {"DELETE", "OLD", "   P"},
       [](const TempDir& dir) {
         // Without a block the status reads as four blanks, which the selection "   P" does not
         // match, so the file is refused and stays.
         DataFileSpec old = finished(3);
         old.statusBlock = false;
         write(dir, "OLD.DE", old);
       },
       "OLD has a status of (    ).  File not deleted.", 1},
      {"a reformat its format does not have", {"PROCESS", "OUT", "T", "", "3"},
       [](const TempDir& dir) {
         // The arguments ask for Reformat 3, which T lacks. The records are still copied, so this
         // is the one case with status 1 that changes files, and the comparison of the directory
         // below leaves it out.
         writeFormatT(dir, "CLEAR *WF0");
         write(dir, "T.DE", ofFormatT(3));
       },
       "T       .FMT has no Reformat 3!   Records copied as they are.", 1},
      {"a status selection mistyped", {"PROCESS", "OUT", "PAY", "KVQ"},
       [](const TempDir& dir) { write(dir, "PAY.DE", finished(3)); },
       "Invalid Status entry!   Key (KVBP), X's, or blanks in the appropriate columns.", 1},
      {"a thru date mistyped", {"DELETE", "PAY", "", "12/31/26"},
       [](const TempDir& dir) { write(dir, "PAY.DE", finished(3, "KVBP")); },
       "Invalid Thru Date entry!   Key date in YYMMDD format or leave blank.", 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.setUp(dir);
    // Names and contents of the whole directory, so that a refused run is also caught if it leaves
    // an empty OUT or a work file behind.
    const auto before = fixture::filesIn(dir);
    Outcome run = bramble({c.args, {{"DEFMTDIR", "fmt"}}, "", dir.path()});
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
    // The newline put in front lets the very first line of the log match too, while the expected
    // text must still fill a whole line.
    EXPECT_NE(("\n" + run.out).find("\n" + c.line + "\n"), std::string::npos) << c.what << "\n" << run.out;
    if (c.status == 1 && std::string(c.what) != "a reformat its format does not have") {
      EXPECT_EQ(fixture::filesIn(dir), before) << c.what << ": nothing changed";
    }
  }
}

TEST(ScriptRun, RepeatsAreFoundWhateverTheCaseAndPatternsComeInDosOrder) {
  TempDir dir;
  write(dir, "dnp.de", finished(3));
  // keyed in capitals, then found by a pattern under its host name: the same file
  Outcome again = bramble({{"PROCESS", "OUT"}, {}, "DNP\rdn*\r\x1b", dir.path()});
  EXPECT_EQ(again.status, 1) << again;
  EXPECT_NE(again.out.find("\ndnp already Processed!   File not processed.\n"), std::string::npos) << again.out;
  // The records are there once: the second match was recognised as the file already done, though
  // it was keyed in capitals the first time.
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");

  TempDir mixed;
  // Each file has its own number of records, so the output shows the order as well as the log
  // does. Sorted by byte values the names would come as A1, B4, a3, b2; without regard to case
  // they come as A1, a3, b2, B4, that is 2, 3, 4 and 5 records.
  const std::vector<std::pair<std::string, int>> files = {{"B4.DE", 5}, {"a3.de", 3}, {"A1.DE", 2}, {"b2.de", 4}};
  for (const auto& [name, records] : files) write(mixed, name, finished(records));
  Outcome run = bramble({{"PROCESS", "OUT", "*"}, {}, "", mixed.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("\nA1  a3  b2  B4\n"), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(mixed.file("OUT")),
            outputOf(finished(2)) + outputOf(finished(3)) + outputOf(finished(4)) + outputOf(finished(5)) + "\x1a");
}

TEST(ScriptRun, ANameThePcCannotWriteIsShownWithQuestionMarks) {
  TempDir dir;
  write(dir, "\xe6\x97\xa5\xe6\x9c\xac.DE", finished(3));  // two characters CP437 lacks
  Outcome run = bramble({{"PROCESS", "OUT", "*"}, {}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run.out;
  // One mark for each character, not for each byte: the name is six bytes of UTF-8 and is shown as
  // two marks.
  EXPECT_NE(run.out.find("\n??\n"), std::string::npos) << run.out;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");
}

TEST(ScriptRun, TheSameKeysPipedFastOrSlowlyGiveTheSameRun) {
  // The pauses depend on seeing when the program waits for a key, so there is nothing to test
  // where that cannot be read.
  if (fixture::readHostFile("/proc/self/syscall").empty()) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  // P1 is cancelled by its reformat at record 3 and waits for Enter; P2 asks whether to go on.
  const std::string keys = "\r\r";
  // Joins the log, the exit status and the bytes of OUT into one text, so a single comparison
  // covers all three. The directory is new for each call, because a run marks P2 as processed and
  // a second one would meet other questions.
  auto runWith = [&](const std::vector<std::size_t>& pauses, std::string& out, std::string& status) {
    TempDir dir;
    writeFormatT(dir, "IF NUMBER = '0003' THEN WRITE");
    write(dir, "P1.DE", ofFormatT(5));
    DataFileSpec second = unverified(3);
    second.recLength = 20;
    second.formatCodes = false;  // no format: copied
    write(dir, "P2.DE", second);
    Streams streams;
    streams.pauses = pauses;
    Outcome run = runPiped(BRAMBLE_BINARY, {{"PROCESS", "OUT", "P*", "", "1"}, {{"DEFMTDIR", "fmt"}}, keys, dir.path()},
                           60000, streams);
    out = run.out + "\nexit " + std::to_string(run.status) + "\n" + fixture::readHostFile(dir.file("OUT"));
    status = statusOf(dir.file("P2.DE")).first;
  };
  std::string fast, fastStatus;
  runWith({}, fast, fastStatus);
  // The P shows that P2 was processed on a yes. Had the first pause swallowed both Enters, P2
  // would have been skipped at the end of the input and would still read "K   ".
  EXPECT_EQ(fastStatus, "K  P") << "the second Enter answers the second question\n" << fast;
  // Positions in the two keys: 0 is before the first Enter, 1 between them and 2 after the last.
  const std::vector<std::vector<std::size_t>> slow = {{0}, {1}, {2}, {0, 1}, {0, 1, 2}};
  for (const auto& pauses : slow) {
    std::string out, status;
    runWith(pauses, out, status);
    EXPECT_EQ(out, fast) << "pauses at " << testing::PrintToString(pauses);
    EXPECT_EQ(status, fastStatus);
  }
}

// The state directory is inside the temporary one, so the test neither depends on nor touches the
// layout of whoever runs it.
TEST(ScriptRun, NeitherReadsNorStoresTheKeypadLayoutOfAnOperator) {
  TempDir dir;
  write(dir, "HOURS.DE", finished(3));
  const std::string flag = dir.file("state/bramble/keypad");
  std::filesystem::create_directories(dir.file("state/bramble"));
  fixture::writeHostFile(flag, "\x01");  // an operator left the DEKB layout on
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", dir.file("state")}, {"HOME", dir.path()}};
  // typed as it stands: with the layout O would be 3 and U 1
  Outcome run = bramble({{"PROCESS", "OUT"}, env, "HOURS\r", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");
  // Alt+K from the script holds for its own run and is not stored
  std::filesystem::remove(flag);
  // The length is given because the text starts with a NUL, at which a plain C string would end.
  // The 8 bytes are the NUL and % of Alt+K, the five letters and the Enter. With the layout on, O
  // becomes 3 and U becomes 1, hence H31RS.
  Outcome layout = bramble({{"PROCESS", "OUT2"}, env, std::string("\0%HOURS\r", 8), dir.path()});
  EXPECT_NE(layout.out.find("H31RS.DE not found on disk!"), std::string::npos) << layout.out;
  EXPECT_FALSE(exists(flag));
}

// The record codes 01 and 02 select the levels. Only the first has a Reformat 1, and that one sets
// an output length of 30, while the data records are 20 bytes long.
TEST(ReformatLevels, ALevelWithoutTheReformatGivesOnlyItsDataToALongerOutput) {
  TempDir dir;
  fixture::ReformatLevel first;
  first.formatCode = "01";
  first.nextLevel = "2";
  first.fields = {{"NUMBER", 4, 8}};
  first.reformats = {"**R1 30", "WRITE *RECORD(1, 11); RECADV"};
  fixture::ReformatLevel second = first;
  second.formatCode = "02";
  second.nextLevel = "1";
  second.reformats = {};
  fixture::ReformatFormatSpec format;
  format.levels = {first, second};
  std::filesystem::create_directories(dir.file("fmt"));
  fixture::writeHostFile(dir.file("fmt/T.FMT"), fixture::formatBytes(fixture::reformatFormat(format)));
  DataFileSpec data = ofFormatT(0);
  data.recLength = 20;
  data.crLf = true;
  data.records = {{"RECORD 0001 ONE", "01"}, {"RECORD 0002 TWO", "02"}};
  write(dir, "T.DE", data);
  Outcome run = bramble({{"PROCESS", "OUT", "T", "", "1"}, {{"DEFMTDIR", "fmt"}}, "", dir.path()});
  EXPECT_EQ(run.status, 0) << run;
  // Both records come to 30 bytes before CR LF. The first is the 11 characters its reformat writes
  // and 19 blanks; the second, with no reformat on its level, keeps all 15 characters of its data
  // and gets 15 blanks.
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), "RECORD 0001" + std::string(19, ' ') + "\r\n" +
                                                        "RECORD 0002 TWO" + std::string(15, ' ') + "\r\n\x1a");
}

TEST(SignalDuringProcess, LeavesAnOutputOfExactlyTheMarkedFiles) {
  struct Case {
    const char* what;
    int signal;
    std::function<void(const TempDir&)> setUp;
    std::vector<std::string> args;
    std::string waitFor;  // the pause, on row 25, at which the signal comes
    std::string output;   // what the output holds afterwards; empty: there is none
    // The first part of the message. The sentence about P2 and the files after it is the same in
    // every case and is added in the check.
    std::string report;
  } cases[] = {
      {"at a question", SIGTERM,
       [](const TempDir& dir) {
         write(dir, "P1.DE", finished(3));
         write(dir, "P2.DE", unverified(3));
       },
       {"PROCESS", "OUT", "P*"}, "P2 not Verified!", outputOf(finished(3)) + "\x1a",
       "bramble: PROCESS ended by a signal. OUT holds what was processed, the 2 records of P1, and ends with its "
       "byte 26.\n"},
      {"after a cancelled file gave records", SIGHUP,
       [](const TempDir& dir) {
         // The reformat cancels a file at the record numbered 0003. P1 has two records and is
         // finished; P2 has five and is cancelled after giving two, which must not be in the
         // output.
         writeFormatT(dir, "IF NUMBER = '0003' THEN WRITE");
         write(dir, "P1.DE", ofFormatT(2));
         write(dir, "P2.DE", ofFormatT(5));
       },
       {"PROCESS", "OUT", "P*", "", "1"}, "Press Enter to continue.", reformattedByT(ofFormatT(2), 2) + "\x1a",
       "bramble: PROCESS ended by a signal. OUT holds what was processed, the 2 records of P1, and ends with its "
       "byte 26.\n"},
      {"before any file was finished", SIGINT,
       [](const TempDir& dir) {
         writeFormatT(dir, "IF NUMBER = '0003' THEN WRITE");
         // P2 is the only file and is cancelled, so nothing was processed and an output without
         // records must not be left behind.
         write(dir, "P2.DE", ofFormatT(5));
       },
       {"PROCESS", "OUT", "P*", "", "1"}, "Press Enter to continue.", "",
       "bramble: PROCESS ended by a signal. No file was processed: OUT was removed.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.setUp(dir);
    const std::string p2 = fixture::readHostFile(dir.file("P2.DE"));
    std::map<std::string, std::string> env = terminalEnv(dir);
    env["DEFMTDIR"] = "fmt";
    PtySession term(BRAMBLE_BINARY, {c.args, env, "", dir.path()});
    ASSERT_TRUE(term.waitForRow(c.waitFor, 25)) << c.what;
    term.signal(c.signal);
    EXPECT_EQ(term.waitForExit(), 128 + c.signal) << c.what;
    EXPECT_EQ(exists(dir.file("OUT")), !c.output.empty()) << c.what;
    if (!c.output.empty()) {
      EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), c.output) << c.what;
    }
    EXPECT_EQ(fixture::readHostFile(dir.file("P2.DE")), p2) << c.what << ": not marked";
    // Compared word by word, because the message is longer than a row of the terminal and
    // continues on the next.
    const std::string shown = shownWords(term);
    EXPECT_NE(shown.find(words(c.report + "bramble: P2 and the files after it were not processed.")),
              std::string::npos)
        << c.what << "\n" << shown;
    // The program must give the terminal back even when a signal ends it, or the user's shell
    // would be left without echo.
    EXPECT_TRUE(term.inLineMode()) << c.what;
  }
}

// A run stopped at `stopAt` (a rule of the test hook) while it holds its files, and a second run
// started then: refused at once when it would take a file the first holds, else run beside it.
TEST(RunsSideBySide, ProcessAndDeleteHoldTheirFilesFromTheCheckToTheEnd) {
  struct Case {
    std::vector<std::string> first;
    std::string stopAt;
    std::vector<std::string> second;
    bool refused;
  } cases[] = {
      {{"PROCESS", "OUT", "X"}, "op=write file=OUT", {"PROCESS", "OUT2", "X"}, true},
      {{"PROCESS", "OUT", "X"}, "op=write file=OUT", {"DELETE", "X"}, true},
      {{"PROCESS", "OUT", "X"}, "op=write file=OUT", {"CHGLEN", "X", "500"}, true},
      {{"DELETE", "X", "KV"}, "op=remove file=X.DE", {"PROCESS", "OUT", "X"}, true},
      // a file without status block is only copied: two runs may read it at once
      {{"PROCESS", "OUT", "OLD"}, "op=write file=OUT", {"PROCESS", "OUT2", "OLD"}, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.first[0] + " beside " + c.second[0] + " " + c.second.back();
    TempDir dir, control;
    write(dir, "X.DE", finished(3, "KV  "));
    DataFileSpec old = finished(3);
    old.statusBlock = false;
    write(dir, "OLD.DE", old);
    PausePoint pause(control.path());
    auto first = std::async(std::launch::async, [&] {
      return bramble({c.first, {{"BRAMBLE_TEST_HOOK", c.stopAt + " " + pause.rule()}}, "", dir.path()});
    });
    ASSERT_NE(pause.reached(), "") << what;
    // Taken while the first run is stopped, so it includes whatever that run has already written.
    // The second run must leave exactly this, and the first cannot alter it before it is answered.
    const auto held = fixture::filesIn(dir);
    Outcome second = bramble({c.second, {}, "", dir.path()});
    if (c.refused) {
      EXPECT_EQ(second.status, 1) << what << "\n" << second.out;
      EXPECT_NE(second.out.find("X.DE is in use by another run!  Try again when it has finished."), std::string::npos)
          << what << "\n" << second.out;
      EXPECT_EQ(fixture::filesIn(dir), held) << what << ": nothing of it changed, nothing added";
    } else {
      EXPECT_EQ(second.status, 0) << what << "\n" << second.out;
    }
    pause.answer("go");
    Outcome done = first.get();
    EXPECT_EQ(done.status, 0) << what << "\n" << done.out;
    if (c.first[0] == "DELETE") {
      EXPECT_FALSE(exists(dir.file("X.DE"))) << what;
    } else {
      // The two branches are a temporary and a named object, so the result is a new object in
      // either case, and the reference keeps it alive to the end of the block.
      const DataFileSpec& copied = c.first.back() == "X" ? finished(3, "KV  ") : old;
      EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(copied) + "\x1a") << what;
    }
    // OLD has no status block and so no mark to look for; only X can show the added P.
    if (c.first.back() == "X" && c.first[0] == "PROCESS") {
      EXPECT_EQ(statusOf(dir.file("X.DE")).first, "KV P") << what;
    }
  }
}

// P1 is complete when the signal comes, at the second write to OUT, and P2 is not. Whatever P2 had
// added must be taken out again, P1's records and mark must stay, and the closing byte must follow
// them. The run is piped, so the message is read from standard error and not from a screen.
TEST(ScriptRun, ASignalWhileAFileIsCopiedTakesItsRecordsOutAgain) {
  TempDir dir;
  write(dir, "P1.DE", finished(3));
  DataFileSpec big = finished(4000);
  write(dir, "P2.DE", big);
  const std::string p2 = fixture::readHostFile(dir.file("P2.DE"));
  // stopped by SIGTERM while the output takes P2's records
  Outcome run = bramble({{"PROCESS", "OUT", "P*"}, {{"BRAMBLE_TEST_HOOK", "op=write file=OUT at=2 signal=TERM"}}, "", dir.path()});
  EXPECT_EQ(run.status, 128 + SIGTERM) << run;
  EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(finished(3)) + "\x1a");
  EXPECT_EQ(statusOf(dir.file("P1.DE")).first, "KVBP");
  EXPECT_EQ(fixture::readHostFile(dir.file("P2.DE")), p2);
  EXPECT_NE(run.err.find("OUT holds what was processed, the 2 records of P1, and ends with its byte 26."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("bramble: P2 and the files after it were not processed."), std::string::npos) << run.err;
}

}  // namespace
}  // namespace bramble::e2e
