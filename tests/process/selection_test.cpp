// The selection screen of PROCESS and DELETE: its layout, the checks of its fields, and the
// names, drives, directories and patterns keyed into it.
#include "process/selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos_names.h"
#include "process_support.h"

namespace bramble::fixture {
namespace {

// Drives whole PROCESS and DELETE runs from a list of keys, then compares the saved screens, the
// row 25 messages and the files on disk. Each test writes its data files first, pushes its keys
// and calls run, which saves a copy of the screen before each key is read. So screens[n] shows the
// state before key n, and its effect is found on screens[n + 1]. When the keys run out the
// keyboard answers Alt+F10, which is why no test has to push an end of its own.
constexpr Key kEnter = Key::character(13);
constexpr Key kTab = Key::character(9);
constexpr Key kAltF10 = Key::extended(scan::kAltF10);

// The status is four characters wide, one column each for K, V, B and P, so "KV  " is padded with
// blanks to fill the field.
DataFileSpec keyed(int records = 4) {
  DataFileSpec spec;
  spec.records = numberedRecords(records);
  spec.fileStatus = "KV  ";
  return spec;
}

// No key is pushed, so the first read already gets Alt+F10 and exactly one screen is saved.
TEST(SelectionScreen, ShowsTheListingAndTheFields) {
  TestPlatform t;
  t.writeFile("PAY.DE", buildDataFile(keyed()));
  t.writeFile("CLAIMS.DE", buildDataFile(keyed()));
  t.writeFile("NOTES.TXT", "not listed");
  SnapshotKeyboard keys(t);
  EXPECT_EQ(keys.run("PROCESS OUT"), 0);
  ASSERT_EQ(keys.screens.size(), 1u);
  const Screen& screen = keys.screens[0];
  EXPECT_EQ(rowOf(screen, 1), "Select files for Processing");
  EXPECT_EQ(rowOf(screen, 2), "C:\\");
  // The files were written as PAY, then CLAIMS, so this order shows that the listing is sorted.
  // Names are padded to eight characters before the extension.
  EXPECT_EQ(rowOf(screen, 3), "CLAIMS  .DE       PAY     .DE");
  EXPECT_NE(rowOf(screen, 4).find(" Bytes free"), std::string::npos);
  EXPECT_EQ(rowOf(screen, 21), "");
  EXPECT_EQ(rowOf(screen, 22), "Key a File Name to be processed ---- or change directory by keying [d:]\\path");
  EXPECT_EQ(rowOf(screen, 23), "? or * allowed    Tab or arrow to select Status (KVBP)    Alt+F10 = End Task");
  EXPECT_EQ(rowOf(screen, 24), "File Name:                               Status:         Reformat:   ( ,1-9)");
  EXPECT_EQ(screen.row(), 24);
  // The label "File Name:" and one blank take columns 1 to 11, so the field starts at column 12.
  // In the same way the status field starts at 50 and Reformat at 68.
  EXPECT_EQ(screen.column(), 12);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cell(2, 1).fg, 3);    // the listing in pair 4
  EXPECT_EQ(screen.cell(22, 1).fg, 10);  // pair 6
  EXPECT_EQ(screen.cell(24, 12).fg, 14);  // the fields in pair 2
  EXPECT_EQ(screen.cell(24, 50).fg, 14);
  EXPECT_EQ(screen.cell(24, 68).fg, 14);
  // Column 67 is the blank between "Reformat:" and its field. It keeps the label's colour, which
  // pins the left edge of the field.
  EXPECT_EQ(screen.cell(24, 67).fg, 10);
  // the end blanks rows 21-24 and leaves nothing behind
  EXPECT_EQ(t.row(22), "");
  // t.row reads the live screen after the run, whereas rowOf above reads the copy saved before the
  // last key.
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(t.screen.row(), 21);
  EXPECT_FALSE(t.screen.cursorVisible());
  // A run that handles no file must not create its output file.
  EXPECT_FALSE(t.fileExists("OUT"));
}

TEST(SelectionScreen, DeleteHasTheThruDateAndTheLayoutIndicator) {
  TestPlatform t;
  t.state.writeKeypadFlag(1);
  SnapshotKeyboard keys(t);
  EXPECT_EQ(keys.run("DELETE \"\" KV 261231"), 0);
  const Screen& screen = keys.screens[0];
  EXPECT_EQ(rowOf(screen, 1), "Select files for Deleting");
  EXPECT_EQ(rowOf(screen, 21), "DEKB");
  EXPECT_EQ(screen.cell(21, 1).fg, 13);  // pair 3
  EXPECT_EQ(rowOf(screen, 22), "Key a File Name to be deleted ------ or change directory by keying [d:]\\path");
  // The status and date given in the tail appear in the fields as if they had been keyed.
  EXPECT_EQ(rowOf(screen, 24), "File Name:                               Status: KV    Thru Date: 261231 YMD");
}

// The field each edit after the first one was in (1 name, 2 status, 3 the third), found from
// where the cursor was when the key after each Tab or Enter was read.
std::vector<int> fieldsVisited(const SnapshotKeyboard& keys, const std::vector<Key>& pushed) {
  std::vector<int> fields;
  // Keys pushed behind an Alt+F10 are never read and have no following screen, so the loop stops
  // at the shorter of the two lists. The test is written as i + 1 < size because size - 1 would
  // wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < keys.screens.size() && i < pushed.size(); ++i) {
    if (pushed[i] != kTab && pushed[i] != kEnter) continue;
    const int column = keys.screens[i + 1].column();
    // Any other column counts as the third field, since it starts at 68 for Reformat but at 67 for
    // Thru Date. A refused entry must put the cursor back on the field's first column: left at 53
    // in the status field, it would be taken for field 3.
    fields.push_back(column == 12 ? 1 : column == 50 ? 2 : 3);
  }
  return fields;
}

// Each case starts in the name field, so its first Tab gives the leading 2. In the first case KVXZ
// is refused for the Z in the P column, and Enter stays in field 2. A valid third field leads
// round to the name field, hence 2, 3, 1. The last case reads only three of its four keys.
TEST(SelectionScreen, TheFieldsAreCheckedWhenLeft) {
  struct Case {
    std::string tail;
    std::vector<Key> keys;  // from the file name field
    std::vector<int> fields;
    std::vector<std::string> messages;
  } cases[] = {
      {"PROCESS OUT", {kTab, Key::character('K'), Key::character('V'), Key::character('X'), Key::character('Z'), kEnter},
       {2, 2}, {"Invalid Status entry!   Key (KVBP), X's, or blanks in the appropriate columns."}},
      {"PROCESS OUT", {kTab, Key::character('k'), Key::character('v'), kEnter}, {2, 3}, {}},
      {"PROCESS OUT", {kTab, Key::character('x'), Key::character('x'), Key::character('x'), Key::character('p'), kTab},
       {2, 3}, {}},
      {"PROCESS OUT", {kTab, kEnter, Key::character('0'), kEnter}, {2, 3, 3},
       {"Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting."}},
      {"PROCESS OUT", {kTab, kEnter, Key::character('9'), kEnter}, {2, 3, 1}, {}},
      {"DELETE", {kTab, kEnter, Key::character('9'), Key::character('1'), Key::character('-'), kEnter}, {2, 3, 3},
       {"Invalid Thru Date entry!   Key date in YYMMDD format or leave blank."}},
      {"DELETE", {kTab, kEnter, kEnter}, {2, 3, 1}, {}},
      // Alt+F10 ends at once, whatever the field holds
      {"PROCESS OUT", {kTab, Key::character('Z'), kAltF10, Key::character('A')}, {2}, {}},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    // Must be attached before the run, because a message is recorded at the moment row 25 changes.
    // It is declared after the platform so that it is destroyed first and can still detach from
    // the screen.
    MessageRow messages(t);
    SnapshotKeyboard keys(t);
    for (Key key : c.keys) keys.push(key);
    // The runs all end through Alt+F10, so an exit code of 1 comes from the refused entry alone.
    EXPECT_EQ(keys.run(c.tail), c.messages.empty() ? 0 : 1) << c.tail;
    EXPECT_EQ(fieldsVisited(keys, c.keys), c.fields) << c.tail;
    EXPECT_EQ(messages.texts, c.messages) << c.tail;
  }
}

// PAY names a file that exists, so it would be processed if Enter acted on it from any field. Here
// Enter only moves on from status to the third field.
TEST(SelectionScreen, EnterInTheStatusFieldHandlesNoName) {
  TestPlatform t;
  t.writeFile("PAY.DE", buildDataFile(keyed()));
  SnapshotKeyboard keys(t);
  const std::vector<Key> pushed = {Key::character('P'), Key::character('A'), Key::character('Y'), kTab, kEnter};
  for (Key key : pushed) keys.push(key);
  EXPECT_EQ(keys.run("PROCESS OUT"), 0);
  EXPECT_FALSE(t.fileExists("OUT"));
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(fieldsVisited(keys, pushed), (std::vector<int>{2, 3}));
}

TEST(SelectionScreen, NamesAndPatternsKeyedInTheNameField) {
  struct Case {
    std::string keyed;
    std::vector<std::string> messages;
    std::string names;  // the names window, row 20
  } cases[] = {
      {"PAY.DE\r", {"Invalid name!  Do not key a filename extension."}, ""},
      {"pay\r", {}, "PAY"},
      {"PAY?\r", {}, "PAY  PAYA  PAYB"},
      {"P*\r", {}, "PAY  PAYA  PAYB  PX"},
      {"ZZ*\r", {"No files with name ZZ* found to be processed."}, ""},
      {"NONE\r", {"NONE.DE not found on disk!"}, ""},
      {"\r", {}, ""},
  };
  // PAY? is expected to match PAY itself as well, so the question mark may stand for no character
  // at all, while PX stays out. P* takes all four files. The files are written out of order to
  // show that matches are handled sorted by name.
  for (const Case& c : cases) {
    TestPlatform t;
    for (const char* name : {"PAYB.DE", "PAY.DE", "PX.DE", "PAYA.DE"}) t.writeFile(name, buildDataFile(keyed()));
    MessageRow messages(t);
    SnapshotKeyboard keys(t);
    keys.type(c.keyed);
    EXPECT_EQ(keys.run("PROCESS OUT"), c.messages.empty() ? 0 : 1) << c.keyed;
    EXPECT_EQ(messages.texts, c.messages) << c.keyed;
    // Row 20 can be read after the run because the end blanks only rows 21 to 24.
    EXPECT_EQ(t.row(20), c.names) << c.keyed;
    // Index 11 is column 12, the start of the name field, and size - 1 leaves out the closing
    // Enter: "pay\r" compares three characters with PAY.
    if (!c.names.empty()) {
      // the field shows the name again, and the listing stays as it was
      EXPECT_EQ(rowOf(keys.screens.back(), 24).substr(11, c.keyed.size() - 1),
                upperCase(c.keyed.substr(0, c.keyed.size() - 1)));
      EXPECT_EQ(rowOf(keys.screens.back(), 3), rowOf(keys.screens.front(), 3));
      // Only the 16 characters of the label are compared, since the count behind it differs from
      // case to case.
      EXPECT_EQ(rowOf(keys.screens.back(), 18).substr(0, 16), "Processed Files:");
    }
  }
}

TEST(SelectionScreen, APatternOfMoreThanAThousandFilesHandlesNone) {
  TestPlatform t;
  // Counting from 1000 gives names of equal length, F1000 to F2000, so their sorted order is also
  // their numeric order and F2000 comes last.
  for (int i = 0; i < 1001; ++i) t.writeFile("F" + std::to_string(1000 + i) + ".DE", "");
  MessageRow messages(t);
  SnapshotKeyboard keys(t);
  keys.type("F*\r");
  EXPECT_EQ(keys.run("PROCESS OUT"), 1);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Too many files with name F* found to be processed."});
  EXPECT_EQ(t.row(20), "");

  // This leaves F1001 to F2000. Each message holds a different file name, so MessageRow, which
  // skips a repeat of the text it last saw, records all thousand.
  t.removeFile("F1000.DE");  // a thousand are handled (and each refused)
  MessageRow second(t);
  EXPECT_EQ(t.run("DELETE F*"), 1);
  EXPECT_EQ(second.texts.size(), 1000u);
  EXPECT_EQ(second.texts.back(), "F2000.DE is empty or not a valid Data Entry file!");
}

TEST(SelectionScreen, DrivesAndDirectories) {
  TestPlatform t(fixture::FilesOn::kHost);  // drive B: is another directory of the host
  TempDir b;
  ::mkdir(b.file("DATA").c_str(), 0755);
  ::mkdir(b.file("DATA/SUB").c_str(), 0755);
  writeHostFile(b.file("ROOT.DE"), buildDataFile(keyed()));
  writeHostFile(b.file("DATA/D1.DE"), buildDataFile(keyed()));
  writeHostFile(b.file("DATA/SUB/SUB.DE"), buildDataFile(keyed()));
  t.env.set("DEDRIVE_B", b.path());
  // Has to follow the setting of DEDRIVE_B, which names the directory that stands for drive B:.
  t.remapDrives();
  t.writeFile("HERE.DE", buildDataFile(keyed()));
  MessageRow messages(t);
  SnapshotKeyboard keys(t);
  const std::string typed = "B:\r\\DATA\rSUB\\\rSUB\rb:\rC:\r\\NOPE\rHERE\r";
  keys.type(typed);
  EXPECT_EQ(keys.run("PROCESS OUT"), 1);
  // the screen after the n-th Enter
  std::vector<std::size_t> afterEnter = {0};
  // The screen after key i is screens[i + 1]. The first Enter is key 2, so afterEnter[1] is 3; the
  // leading 0 lets the Enters be counted from 1.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == '\r') afterEnter.push_back(i + 1);
  }
  // One screen for each key and one for the final Alt+F10. This also guards the lookups below,
  // which index screens by key position.
  ASSERT_EQ(keys.screens.size(), typed.size() + 1);
  auto row = [&](std::size_t enter, int r) { return rowOf(keys.screens[afterEnter[enter]], r); };
  EXPECT_EQ(row(1, 2), "B:\\");
  EXPECT_EQ(row(1, 3), "ROOT    .DE");
  EXPECT_EQ(row(1, 1), "Select files for Processing");
  EXPECT_EQ(row(1, 24).substr(0, 13), "File Name: B:");
  EXPECT_EQ(row(2, 1), "Select files for Processing       Path: \\DATA\\");
  EXPECT_EQ(row(2, 2), "");  // the drive's own directory would mislead
  EXPECT_EQ(row(2, 3), "D1      .DE");
  EXPECT_EQ(row(2, 24).substr(0, 13), "File Name:   ");  // a directory empties the field
  // SUB with a trailing backslash is a directory and is added to the current path, whereas \DATA
  // began at the root.
  EXPECT_EQ(row(3, 1), "Select files for Processing       Path: \\DATA\\SUB\\");
  EXPECT_EQ(row(3, 3), "SUB     .DE");
  EXPECT_EQ(row(4, 20), "SUB");  // SUB alone is the file SUB.DE there
  EXPECT_EQ(row(5, 1), "Select files for Processing       Path: \\DATA\\SUB\\");  // the same drive keeps it
  EXPECT_EQ(row(6, 1), "Select files for Processing");  // another drive: no path
  EXPECT_EQ(row(6, 2), "C:\\");
  EXPECT_EQ(row(6, 3), "HERE    .DE");
  EXPECT_EQ(row(7, 1), "Select files for Processing       Path: \\NOPE\\");
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"\\NOPE is an invalid filename!",
                                                      "C:\\NOPE\\HERE.DE is an invalid filename!"}));
  EXPECT_EQ(t.row(20), "SUB");  // HERE was looked for under the path that did not exist
  // SUB was processed while B: was selected, yet OUT is in the starting directory. Its records
  // fill 80 bytes each without CR LF, and the DOS end-of-file character 1A closes the file.
  EXPECT_EQ(t.readFile("OUT"), outputOf(keyed(), 80, false) + "\x1a");
}

TEST(SelectionScreen, DotDirectoriesAreDirectoriesAndADeleteRedrawsTheListing) {
  TestPlatform t;
  t.makeDirectory("SUB");
  t.writeFile("SUB/IN.DE", buildDataFile(keyed()));
  DataFileSpec done = keyed();
  done.fileStatus = "KVBP";
  t.writeFile("GONE.DE", buildDataFile(done));
  t.writeFile("TOP.DE", buildDataFile(done));
  MessageRow messages(t);
  SnapshotKeyboard keys(t);
  const std::string typed = "SUB\\\r..\\\r.\\\rGONE\r";
  keys.type(typed);
  EXPECT_EQ(keys.run("DELETE"), 0);
  std::vector<std::size_t> afterEnter = {0};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == '\r') afterEnter.push_back(i + 1);
  }
  auto row = [&](std::size_t enter, int r) { return rowOf(keys.screens[afterEnter[enter]], r); };
  EXPECT_EQ(messages.texts, std::vector<std::string>{}) << "a dot in a directory is no extension";
  EXPECT_EQ(row(1, 3), "IN      .DE");
  EXPECT_EQ(row(2, 3), "GONE    .DE       TOP     .DE");
  EXPECT_EQ(row(3, 1), "Select files for Deleting         Path: SUB\\..\\.\\");
  EXPECT_EQ(row(3, 3), "GONE    .DE       TOP     .DE");
  // the file deleted is no longer listed; the summary stands over the listing's last row
  EXPECT_EQ(row(4, 3), "TOP     .DE");
  EXPECT_EQ(row(4, 18), "Deleted Files:  1");
  EXPECT_FALSE(t.fileExists("GONE.DE"));
}

TEST(SelectionScreen, StartedWithANameOnlyTheTitleIsDrawn) {
  TestPlatform t;
  t.writeFile("A1.DE", buildDataFile(keyed()));
  EXPECT_EQ(t.run("DELETE A*"), 0);
  EXPECT_EQ(t.row(1), "Select files for Deleting");
  for (int r : {2, 18, 19, 21, 23, 24, 25}) EXPECT_EQ(t.row(r), "") << r;
  EXPECT_EQ(t.row(20), "A1");
  // Started with a name, the count stands on row 22; on the interactive screen it is on row 18.
  EXPECT_EQ(t.row(22), "Deleted Files:  1");
  EXPECT_EQ(t.screen.row(), 24);

  MessageRow messages(t);
  EXPECT_EQ(t.run("PROCESS OUT ..\\A1"), 1);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Invalid name!  Do not key a filename extension."});
  EXPECT_EQ(t.screen.row(), 21);
}

}  // namespace
}  // namespace bramble::fixture
