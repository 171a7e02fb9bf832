// The reformat engine: records rebuilt by small reformats, levels found and chained, what
// cancels a file and what a cancelled file leaves in the output.
#include <gtest/gtest.h>

#include <string>

#include "datafile/data_file.h"
#include "reformat_assembler.h"
#include "reformat_run.h"

namespace bramble {
namespace {

using fixture::DataFileSpec;
using fixture::ReformatFormatSpec;
using fixture::ReformatLevel;
using fixture::ReformatRun;
using fixture::TestPlatform;

// The fields of the one-level test format: a record of 20 characters.
const std::vector<fixture::FieldSpec> kFields = {
    {"F1", 1, 1}, {"F2", 1, 2}, {"CODE", 4, 3}, {"NUM", 4, 7, 'N', 'Z'}, {"SNUM", 4, 11, 'S', 'Z'}, {"TEXT", 6, 15},
};

// A format of one level with `lines` as its reformat 1, whose output records are 20 long.
std::string oneLevelFormat(const std::vector<std::string>& lines) {
  ReformatFormatSpec spec;
  spec.recordLength = 20;
  ReformatLevel level;
  level.formatCode = "01";
  level.fields = kFields;
  level.reformats = {"**R1 20"};
  level.reformats.insert(level.reformats.end(), lines.begin(), lines.end());
  spec.levels = {level};
  return fixture::formatBytes(fixture::reformatFormat(spec));
}

// A data file of format T with records of 20 characters.
DataFileSpec dataFile(const std::vector<std::string>& records, int recLength = 20) {
  DataFileSpec spec;
  spec.recLength = recLength;
  spec.formatCodes = true;
  spec.formatName = "T";
  for (const std::string& data : records) spec.records.push_back({data, "01"});
  return spec;
}

// Row 25 after a cancellation: `message`, over it from column 51 the wait for Enter.
std::string withPrompt(std::string message) {
  message.resize(79, ' ');
  message.replace(50, 26, "  Press Enter to continue.");
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

std::vector<std::string> padded(const std::vector<std::string>& records, std::size_t length = 20) {
  std::vector<std::string> out;
  for (std::string r : records) {
    r.resize(length, ' ');
    out.push_back(r);
  }
  return out;
}

TEST(ReformatEngine, RebuildsRecordsByTheirStatements) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> records;
    std::vector<std::string> output;
  } cases[] = {
      {"fields in a new order", {"WRITE CODE, F1; RECADV"}, {"ABCDEF", "XYZ"}, {"CDEFA", "Z   X"}},
      {"no RECADV: one record at the end, cut",
       {"WRITE *RECORD"},
       {"AAAAAAAAAAAA", "BBBBBBBBBBBB"},
       {"AAAAAAAAAAAA        "}},
      {"a counter in a work field",
       {"SET *WF1 = *WF1 + 1; WRITE *WF1; RECADV"},
       {"A", "B"},
       {"000000000000001", "000000000000002"}},
      {"a number alone is not filled", {"SET *WF1 = 5; WRITE *WF1, '|'; RECADV"}, {"A"}, {"5|"}},
      {"IF with a list",
       {"IF F1 = 'A', 'B' THEN SET F2 = 'X' ELSE SET F2 = 'Y'", "WRITE *RECORD(1, 2); RECADV"},
       {"A", "B", "C"},
       {"AX", "BX", "CY"}},
      {"<> with a list",
       {"IF F1 <> 'A', 'B' THEN SET F2 = 'X' ELSE SET F2 = 'Y'", "WRITE *RECORD(1, 2); RECADV"},
       {"A", "B", "C"},
       {"AY", "BY", "CX"}},
      {"trailing blanks count, leading ones do not",
       {"IF CODE = 'AB' THEN WRITE 'EQ' ELSE WRITE 'NE'", "RECADV"},
       {"..AB", "..  AB"},
       {"NE", "EQ"}},
      {"numbers compare as numbers, texts as texts",
       {"IF NUM > 9 THEN WRITE 'N' ELSE WRITE 'n'", "IF NUM > '9' THEN WRITE 'T' ELSE WRITE 't'", "RECADV"},
       {"......0010"},
       {"Nt"}},
      {"an ELSE met as a statement ends the line",
       {"IF F1 = 'A' THEN WRITE 'T' ELSE WRITE 'F'; WRITE 'G'", "RECADV"},
       {"A", "B"},
       {"T", "FG"}},
      {"a false IF without THEN passes", {"IF F1 = 'Z' WRITE 'X'", "WRITE 'Y'; RECADV"}, {"A"}, {"Y"}},
      {"left to right, rounded down",
       {"SET NUM = 2 + 3 * 4; SET SNUM = 0 - 5 / 2", "WRITE NUM, SNUM; RECADV"},
       {"A"},
       {"0020000L"}},
      {"negative numbers in work fields", {"SET *WF2 = 0 - 7 / 2; WRITE *WF2; RECADV"}, {"A"}, {"-0000000000004"}},
      {"division by zero", {"SET NUM = 7 / 0; WRITE NUM; RECADV"}, {"A"}, {"0000"}},
      {"signed fields", {"SET SNUM = 0 - 121; SET NUM = SNUM - 1; WRITE SNUM, NUM; RECADV"}, {"A"}, {"012J-122"}},
      {"concatenation", {"SET TEXT = F1 | F2 | 'Z'; WRITE TEXT, '.'; RECADV"}, {"AB"}, {"ABZ   ."}},
      {"substrings, fewer at the end",
       {"WRITE TEXT(2, 3), *RECORD(19, 5), 'ABC'(0, 2), 'ABC'(2, -1), 12345(NUM, 2); RECADV"},
       {"..............UVWXYZ", "......0004"},
       {"VWXYZ01AB12", "     01AB45"}},  // *RECORD goes on into the format code
      {"a number literal in text form", {"WRITE 007, 1.50; RECADV"}, {"A"}, {"71.5"}},
      {"CLEAR of each kind",
       {"CLEAR NUM, TEXT, *WF5; WRITE *RECORD(7, 14), *WF5, '.'; RECADV"},
       {"......1234567890ABCD"},
       {"00005678      ."}},
      {"CLEAR *RECORD",
       {"CLEAR *RECORD; WRITE *RECORD, '.'; RECADV"},
       {"ABCDEFGHIJKLMNOPQRST"},
       {"                    "}},
      {"SET *RECORD", {"SET *RECORD = 'HELLO'; WRITE *RECORD(1, 7), '.'; RECADV"}, {"ABCDEFGHIJ"}, {"HELLO  ."}},
      {"JUMP forward", {"JUMP 3", "WRITE 'SKIPPED'", "WRITE 'ALSO'", "WRITE 'HERE'; RECADV"}, {"A"}, {"HERE"}},
      {"JUMP by a substring", {"JUMP '12'(2, 1)", "WRITE 'SKIPPED'", "WRITE 'HERE'; RECADV"}, {"A"}, {"HERE"}},
      {"JUMP back in a loop",
       {"CLEAR *WF4", "SET *WF4 = *WF4 + 1; WRITE 'X'", "IF *WF4 < 3 THEN JUMP -1", "RECADV"},
       {"A"},
       {"XXX"}},
      {"JUMP back to the marker ends the reformat", {"JUMP -1", "WRITE 'X'; RECADV"}, {"A"}, {}},
      {"EXIT", {"WRITE 'A'; RECADV; EXIT; WRITE 'B'", "WRITE 'C'; RECADV"}, {"A"}, {"A"}},
      {"a line of no statement passes", {"*DUP WRITE 'X'", "#6", "WRITE 'Y'; RECADV"}, {"A"}, {"Y"}},
      {"the next marker ends the reformat", {"WRITE 'A'; RECADV", "**R2 10", "WRITE 'B'; RECADV"}, {"A"}, {"A"}},
      {"deleted records are passed over", {"WRITE *RECORD; RECADV"}, {"|A", "|B"}, {}},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    ReformatRun r(p);
    r.writeFormat("T", oneLevelFormat(c.lines));
    EXPECT_FALSE(r.reformat("X.DE", dataFile(c.records), '1')) << c.what << "\n" << p.row(25);
    EXPECT_EQ(r.outputRecords(), padded(c.output)) << c.what;
    EXPECT_EQ(r.out.records, static_cast<long>(c.output.size())) << c.what;
  }
}

TEST(ReformatEngine, OutputRecordsUpToTheLongestRecordLength) {
  for (int length : {1023, 1024, 1025}) {
    TestPlatform p;
    ReformatRun r(p);
    ReformatFormatSpec spec;
    spec.recordLength = 20;
    ReformatLevel level;
    level.formatCode = "01";
    level.fields = kFields;
    level.reformats = {"**R1 " + std::to_string(length), "WRITE *RECORD; RECADV"};
    spec.levels = {level};
    r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(spec)));
    const bool cancelled = r.reformat("X.DE", dataFile({"A", "B"}), '1');
    EXPECT_EQ(cancelled, length > 1024) << length;
    if (cancelled) {
      EXPECT_EQ(p.row(25).rfind("T       .FMT Something is wrong with this", 0), 0u) << p.row(25);
      EXPECT_EQ(r.output(), "") << length;
      continue;
    }
    EXPECT_EQ(r.out.recordLength, length);
    // *RECORD is the record with its format code
    const std::string rest(static_cast<std::size_t>(length) - 22, ' ');
    EXPECT_EQ(r.output(), "A" + std::string(19, ' ') + "01" + rest + "B" + std::string(19, ' ') + "01" + rest) << length;
  }
}

TEST(ReformatEngine, CancelsTheFileAtASyntaxError) {
  const std::string syntax = "Reformat Syntax Error!  This file cancelled.";
  const std::string undefined = "Undefined Field in a Reformat!";
  struct Case {
    const char* what;
    std::string line;
    std::string message;
  } cases[] = {
      {"a true IF without THEN", "IF F1 = 'C' WRITE 'X'", syntax},
      {"WRITE without an operand", "IF F1 = 'C' THEN WRITE", syntax},
      {"SET without =", "IF F1 = 'C' THEN SET F2 'X'", syntax},
      {"SET to no target", "IF F1 = 'C' THEN SET = 'X'", syntax},
      {"JUMP one line past the level's lines", "IF F1 = 'C' THEN JUMP 2", syntax},
      {"JUMP past the level's lines", "IF F1 = 'C' THEN JUMP 3", syntax},
      {"JUMP before the level's lines", "IF F1 = 'C' THEN JUMP -3", syntax},
      {"JUMP 0 on its own", "IF F1 = 'C' THEN JUMP 0", syntax},
      {"a loop of WRITEs", "IF F1 = 'C' THEN WRITE *RECORD, *RECORD; JUMP 0", syntax},
      {"an undefined field", "IF F1 = 'C' THEN WRITE NOSUCH", undefined},
      {"a field the level does not have", "IF F1 = 'C' THEN WRITE #220", syntax},
      {"a statement of the edits", "IF F1 = 'C' THEN ERROR 'X'", syntax},
      {"IN", "IF F1 = 'C' THEN IF F1 IN 'C' THEN WRITE 'X'", syntax},
      {"the operator without an operation", "IF F1 = 'C' THEN SET NUM = NUM #26 1", syntax},
      {"THEN as a statement", "IF F1 = 'C' THEN THEN", syntax},
      {"a marker after ;", "IF F1 = 'C' THEN **R2 10", syntax},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    ReformatRun r(p);
    r.writeFormat("T", oneLevelFormat({"WRITE F1; RECADV", c.line, "RECADV"}));
    p.keyboard.person = true;
    p.keyboard.type("typed ahead");
    EXPECT_TRUE(r.reformat("X.DE", dataFile({"A", "B", "C", "D"}), '1')) << c.what;
    // The file stops at the failing record; what it gave before is in the output file.
    EXPECT_EQ(r.outputRecords(), padded({"A", "B", "C"})) << c.what;
    EXPECT_EQ(p.row(25), withPrompt(c.message)) << c.what;
    EXPECT_TRUE(p.screen.cursorVisible()) << c.what;
    EXPECT_EQ(p.screen.column(), 51) << c.what;
    EXPECT_EQ(p.keyboard.waits(), 1) << c.what;  // the keys typed before were discarded
    EXPECT_TRUE(r.ctx.errorReported) << c.what;
  }
}

TEST(ReformatEngine, CancelsAtAnErrorOnlyWhenARecordReachesIt) {
  const std::string syntax = "Reformat Syntax Error!  This file cancelled.";
  const std::string undefined = "Undefined Field in a Reformat!";
  // Records A, B and D pass every line; C reaches the error, whichever way it gets there. A
  // JUMP by NUM takes A, B and D (NUM 1) to the level's last line.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string message;
    std::string numberOfC = "0009";
  } cases[] = {
      {"a JUMP by a field, out of the level for one record", {"JUMP NUM", "EXIT"}, syntax},
      {"a JUMP by a field one line past the level", {"JUMP NUM", "EXIT"}, syntax, "0002"},
      {"a JUMP by a field two lines past the level", {"JUMP NUM", "EXIT"}, syntax, "0003"},
      {"an alternative no earlier one answers", {"IF F1 = 'A', 'B', 'D', #26 THEN SET *WF2 = 'X'"}, syntax},
      {"THEN missing when no alternative of <> holds", {"IF F1 <> 'A', 'B', 'D' ELSE SET *WF2 = 'X'"}, syntax},
      {"a statement after ELSE", {"IF F1 <> 'C' THEN SET *WF2 = 'X' ELSE THEN"}, syntax},
      {"an operand missing after ELSE", {"IF F1 = 'A', 'B', 'D' THEN SET *WF2 = 'X' ELSE WRITE"}, syntax},
      {"a line a JUMP goes to", {"IF F1 = 'C' THEN JUMP 2", "EXIT", "SET NUM = #26"}, syntax},
      {"an undefined field on the way to THEN", {"IF F1 = 'C' NOSUCH THEN SET *WF2 = 'X'"}, undefined},
      {"an undefined field read by an earlier record",
       {"IF F1 = 'B' THEN SET *WF2 = 'X' NOSUCH", "IF F1 = 'C' THEN THEN"},
       undefined},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    ReformatRun r(p);
    std::vector<std::string> lines = {"WRITE F1; RECADV"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    r.writeFormat("T", oneLevelFormat(lines));
    EXPECT_TRUE(r.reformat("X.DE", dataFile({"A.....0001", "B.....0001", "C....." + c.numberOfC, "D.....0001"}), '1'))
        << c.what;
    EXPECT_EQ(r.outputRecords(), padded({"A", "B", "C"})) << c.what;
    EXPECT_EQ(p.row(25), withPrompt(c.message)) << c.what;
  }
}

TEST(ReformatEngine, CancelsALoopThatBuildsEverLongerTexts) {
  // Within the statements allowed, the loop would run its 24,000 rounds of up to 32,767
  // characters each for every record that reaches it; the characters handled stop it.
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", oneLevelFormat({"WRITE F1; RECADV", "IF F1 <> 'C' THEN EXIT",
                                     "SET *WF0 = *WF0 | *RECORD; SET *WF1 = *WF1 + 1; IF *WF1 < 24000 THEN JUMP 0"}));
  EXPECT_TRUE(r.reformat("X.DE", dataFile({"A", "B", "C", "D"}), '1'));
  EXPECT_EQ(r.outputRecords(), padded({"A", "B", "C"}));
  EXPECT_EQ(p.row(25), withPrompt("Reformat Syntax Error!  This file cancelled."));
  EXPECT_LT(std::stol(r.memory.workFields[1]), 1000);
}

TEST(ReformatEngine, StopsAConcatenationAtTheLongestText) {
  // 33 records of 1,026 characters (with the format code) make more than 32,767: the text is
  // cut there, and a concatenation onto the full text adds nothing.
  ReformatFormatSpec spec;
  spec.recordLength = 1024;
  spec.levels = {ReformatLevel{"01", "1", kFields, {"**R1 10"}}};
  spec.levels[0].reformats.insert(spec.levels[0].reformats.end(),
                                  {"CLEAR *WF0, *WF2", "SET *WF0 = *WF0 | *RECORD; SET *WF2 = *WF2 + 1",
                                   "IF *WF2 < 40 THEN JUMP -1", "SET *WF1 = *WF0 | 'END'; WRITE 'X'; RECADV"});
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(spec)));
  std::string record(1024, ' ');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('A' + i % 26);
  EXPECT_FALSE(r.reformat("X.DE", dataFile({record}, 1024), '1')) << p.row(25);
  std::string expected;
  while (expected.size() < 32767) expected += record + "01";
  expected.resize(32767);
  EXPECT_EQ(r.memory.workFields[0], expected);
  EXPECT_EQ(r.memory.workFields[1], expected);
}

TEST(ReformatEngine, LetsAReformatOfEveryLineHandleTheLongestRecordOften) {
  // 999 statement lines, each reading a record of 1,024 characters twice and storing both:
  // far more than a real reformat does for a record, and well within its budget.
  std::vector<std::string> lines(999, "SET *WF3 = *RECORD | *RECORD");
  lines.back() += "; WRITE *WF3; RECADV";
  ReformatFormatSpec spec;
  spec.recordLength = 1024;
  spec.levels = {ReformatLevel{"01", "1", kFields, {"**R1 1024"}}};
  spec.levels[0].reformats.insert(spec.levels[0].reformats.end(), lines.begin(), lines.end());
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(spec)));
  EXPECT_FALSE(r.reformat("X.DE", dataFile({"A", "B"}, 1024), '1')) << p.row(25);
  EXPECT_EQ(r.outputRecords().size(), 2u);
}

TEST(ReformatEngine, StoresTheNumbersOfArithmeticIntoNumericFieldsOfEveryLength) {
  // Each field takes the last digits that fit, after zeros or blanks: the short fields, the
  // long ones, and one that runs past the end of the record, whose first characters are kept.
  ReformatFormatSpec spec;
  spec.recordLength = 80;
  ReformatLevel level{"01", "1", {}, {"**R1 82"}};
  level.fields = {{"Z1", 1, 1, 'N', 'Z'},   {"Z9", 9, 2, 'N', 'Z'},   {"B9", 9, 11, 'N', 'B'},
                  {"Z16", 16, 20, 'N', 'Z'}, {"Z17", 17, 36, 'N', 'Z'}, {"B20", 20, 53, 'N', 'B'},
                  {"CUT", 6, 78, 'N', 'Z'}};
  level.reformats.push_back(
      "SET Z1 = 40 + 2; SET Z9 = 40 + 2; SET B9 = 1234567890123 + 0; SET Z16 = 1234567890123456 + 0; "
      "SET Z17 = 40 + 2; SET B20 = 1234567890123456 + 0; SET CUT = 120 + 3; WRITE *RECORD; RECADV");
  spec.levels = {level};
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(spec)));
  EXPECT_FALSE(r.reformat("X.DE", dataFile({std::string(80, 'x')}, 80), '1')) << p.row(25);
  const std::string expected = "2" + std::string("000000042") + "567890123" + "1234567890123456" +
                               "00000000000000042" + "    1234567890123456" + "xxxxx" + "00012";
  EXPECT_EQ(r.outputRecords(), std::vector<std::string>{expected});
}

// Levels 1-4 found by format code or record code; level 3 continues in level 4 ("C ").
ReformatFormatSpec chainedLevels() {
  ReformatFormatSpec spec;
  spec.recordLength = 8;
  const char* codes[] = {"AA", "BB", "CC", "DD"};
  for (int l = 1; l <= 4; ++l) {
    ReformatLevel level;
    level.formatCode = "0" + std::to_string(l);
    level.nextLevel = l == 3 ? "C " : "1";
    level.fields = {{"RC", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 1, codes[l - 1]}, {"REST", 6, 3}};
    spec.levels.push_back(level);
  }
  spec.levels[0].reformats = {"**R1 10", "WRITE 'L1:', *RECORD(1, 4); RECADV", "**R2 10", "WRITE 'L1'"};
  spec.levels[2].reformats = {"**R1 10", "WRITE 'L3:'; RECADV", "**R2 10", "WRITE 'L3:', REST; RECADV"};
  spec.levels[3].reformats = {"**R1 10", "WRITE 'L4:', *RECORD(1, 4); RECADV"};
  return spec;
}

TEST(ReformatEngine, FindsEachRecordsLevel) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(chainedLevels())));
  DataFileSpec spec = dataFile({}, 8);
  spec.records = {
      {"AAxxxx", "01"},  // by format code
      {"BBxxxx", "02"},  // level 2 has no reformat 1: its data copied, never its format code
      {"XXxxxx", "  "},  // nothing matches: level 2 stays
      {"CCxxxx", "  "},  // by record code; the record continues in level 4
      {"AAyyyy", "  "},  // the record code of the level before, then of any level
      {"DDxxxx", "99"},  // a format code of no level falls through to the record codes
  };
  EXPECT_FALSE(r.reformat("X.DE", spec, '1')) << p.row(25);
  EXPECT_EQ(r.outputRecords(), padded({"L1:AAxx", "BBxxxx", "XXxxxx", "L3:", "L4:CCxx", "L1:AAyy", "L4:DDxx"}, 10));
  EXPECT_EQ(r.memory.format.currentLevel, 4);

  // The next file starts in the level the last one ended in.
  DataFileSpec next = dataFile({}, 8);
  next.records = {{"ZZzzzz", "  "}};
  EXPECT_FALSE(r.reformat("Y.DE", next, '1'));
  EXPECT_EQ(r.outputRecords().back(), padded({"L4:ZZzz"}, 10)[0]);
}

TEST(ReformatEngine, PassesOnRecordsOfLevelsWithoutTheReformat) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(chainedLevels())));
  DataFileSpec spec = dataFile({}, 8);
  // Reformat 2: level 1 writes without RECADV, so the records after it are not copied until
  // the open record goes out at the end; the level after a chain copies nothing. The first
  // record, copied, makes the output records as long as the data file's.
  spec.records = {{"BBbbbb", "02"}, {"CCcccc", "03"}, {"AAaaaa", "01"}, {"BBbbbb", "02"}};
  EXPECT_FALSE(r.reformat("X.DE", spec, '2')) << p.row(25);
  EXPECT_EQ(r.outputRecords(), padded({"BBbbbb", "L3:cccc", "L1"}, 8));
}

TEST(ReformatEngine, KeepsTheFormatForTheNextFileAndReloadsAnother) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", oneLevelFormat({"WRITE 'T', F1; RECADV"}));
  EXPECT_FALSE(r.reformat("X.DE", dataFile({"A"}), '1'));
  r.writeFormat("T", "");  // not read again for a file of the same format
  EXPECT_FALSE(r.reformat("Y.DE", dataFile({"B"}), '1'));

  // Another format without this reformat: its records are copied, nothing of T is left.
  ReformatFormatSpec other;
  other.recordLength = 20;
  other.levels = {ReformatLevel{"01", "1", kFields, {"**R2 20", "WRITE 'INV'; RECADV"}}};
  r.writeFormat("INV", fixture::formatBytes(fixture::reformatFormat(other)));
  DataFileSpec inv = dataFile({"C"});
  inv.formatName = "INV";
  EXPECT_FALSE(r.reformat("Z.DE", inv, '1'));
  EXPECT_EQ(r.outputRecords(), padded({"TA", "TB", "C"}));
}

TEST(ReformatEngine, CancelsAFileWhoseFormatCannotBeLoaded) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", oneLevelFormat({"WRITE F1; RECADV"}));
  EXPECT_FALSE(r.reformat("X.DE", dataFile({"A"}), '1'));

  DataFileSpec missing = dataFile({"B"});
  missing.formatName = "PAY";
  EXPECT_TRUE(r.reformat("Y.DE", missing, '1'));
  EXPECT_EQ(p.row(25), withPrompt("PAY     .FMT not found on disk!"));

  r.writeFormat("PAY", "\"Suspend 7\",\"20\",\"N\",1,\"1\",1\r\n");
  EXPECT_TRUE(r.reformat("Y.DE", missing, '1'));
  EXPECT_EQ(p.row(25), withPrompt("PAY     .FMT Something is wrong with this files format!  Cannot Reformat it."));
  EXPECT_EQ(r.memory.format.loadedName, "");

  // A failed load is tried again for the next file.
  r.writeFormat("PAY", oneLevelFormat({"WRITE 'P', F1; RECADV"}));
  EXPECT_FALSE(r.reformat("Y.DE", missing, '1'));
  EXPECT_EQ(r.memory.format.loadedName, "PAY     ");

  // A reformat number outside 1-9 is refused before the format is looked at.
  p.keyboard.type("x");
  EXPECT_TRUE(r.reformat("Y.DE", missing, '0'));
  EXPECT_EQ(p.row(25), withPrompt("Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting."));
  EXPECT_EQ(r.outputRecords(), padded({"A", "PB"}));
}

TEST(ReformatEngine, FixesTheOutputFormByTheFirstRecordWritten) {
  TestPlatform p;
  ReformatRun r(p);
  ReformatFormatSpec spec;
  spec.recordLength = 20;
  spec.crLf = true;
  spec.levels = {ReformatLevel{"01", "1", kFields, {"**R1 6", "WRITE CODE, NUM; RECADV"}}};
  r.writeFormat("T", fixture::formatBytes(fixture::reformatFormat(spec)));
  DataFileSpec crLf = dataFile({"..ABCD1234", "..EFGH"});
  crLf.crLf = true;
  EXPECT_FALSE(r.reformat("X.DE", crLf, '1'));
  EXPECT_EQ(r.output(), "ABCD12\r\nEFGH  \r\n");
  // A later file keeps the form, whatever its own reformat says.
  r.writeFormat("U", oneLevelFormat({"WRITE *RECORD; RECADV"}));
  DataFileSpec other = dataFile({"0123456789"});
  other.formatName = "U";
  EXPECT_FALSE(r.reformat("Y.DE", other, '1'));
  EXPECT_EQ(r.output(), "ABCD12\r\nEFGH  \r\n012345\r\n");
}

TEST(ReformatEngine, WritesOutMoreThanTheBufferHoldsInPieces) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", oneLevelFormat({"WRITE *RECORD; RECADV; WRITE CODE; RECADV"}));
  std::vector<std::string> records;
  std::vector<std::string> expected;
  for (int n = 0; n < 1000; ++n) {
    records.push_back("R" + std::to_string(100000 + n));
    expected.push_back(records.back());
    expected.push_back(records.back().substr(2, 4));
  }
  EXPECT_FALSE(r.reformat("X.DE", dataFile(records), '1'));
  EXPECT_EQ(r.outputRecords(), padded(expected));
  EXPECT_EQ(r.out.bufferFill, 0);
}

TEST(ReformatEngine, CancelsAtAReadOrWriteFailure) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("T", oneLevelFormat({"WRITE F1; RECADV"}));
  // A status block that claims more records than the file holds.
  std::string bytes = fixture::buildDataFile(dataFile({"A", "B"}));
  writeInt16(reinterpret_cast<std::uint8_t*>(bytes.data()) + bytes.size() - kStatusBlockSize + 6, 200);
  EXPECT_TRUE(r.reformat("X.DE", bytes, '1'));
  EXPECT_EQ(p.row(25), withPrompt("Input past end of file!"));
  EXPECT_GE(r.outputRecords().size(), 2u);
  EXPECT_EQ(r.outputRecords()[0], padded({"A"})[0]);

  // An output that cannot be written: the message once, then the file is cancelled.
  ASSERT_EQ(p.files->open("X.DE", OpenMode::kRead, r.out.file), kOk);
  EXPECT_TRUE(r.reformat("Y.DE", dataFile({"C", "D"}), '1'));
  EXPECT_EQ(p.row(25), withPrompt("Path/file access error!"));
}

TEST(ReformatEngine, MakesPaySlipsOfTheSampleTimecards) {
  TestPlatform p;
  ReformatRun r(p);
  r.writeFormat("HOURS", fixture::formatBytes(fixture::sampleHoursFormat()));
  EXPECT_FALSE(r.reformat("HOURS.DE", fixture::sampleHoursData(), '1')) << p.row(25);
  // Overtime is paid half as much again; a correction of minus four hours pays back.
  EXPECT_EQ(r.outputRecords(),
            padded({"10001 ANN ADAMS            01 000050000", "10001 ANN ADAMS            02 000059375",
                    "10002 BOB BROWN            01 000057000", "10003 CAT CHAN             01 000047300",
                    "10003 CAT CHAN             02 00000440}"},
                   40));

  TestPlatform q;
  ReformatRun hours(q);
  hours.writeFormat("HOURS", fixture::formatBytes(fixture::sampleHoursFormat()));
  EXPECT_FALSE(hours.reformat("HOURS.DE", fixture::sampleHoursData(), '2'));
  EXPECT_EQ(hours.outputRecords(), padded({"1000101040", "1000102045", "1000201038", "1000301042", "1000302-04"}));
}

}  // namespace
}  // namespace bramble
