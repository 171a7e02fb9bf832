// Start-up: operator id, display type and colours; the checks before each task; the way out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data_file_builder.h"
#include "frame/dispatch.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::TestPlatform;

// Runs start-up and whole command tails on a TestPlatform, then reads the resulting Context, the
// screen rows and the files. Tests of start-up alone build a Context from the platform's services
// and call startUp; the others pass a tail to run and judge its status, 0 for a finished task and
// 1 for a refused one. Except for MENUSPC, which stays silent, a refusal has to put its message on
// row 4.
TEST(OperatorId, IsThreeUpperCaseCharactersOrXXX) {
  struct Case {
    const char* value;
    const char* id;
  } cases[] = {{"ab", "AB"}, {"", "XXX"}, {"   ", "XXX"}, {"abcdef", "ABC"}, {"a", "A"}, {"a b", "A B"}, {" x", " X"}};
  // An empty or all-blank value gives XXX. A short value is not padded, so "a" gives "A", and
  // blanks beside a letter stay, so " x" gives " X".
  for (const Case& c : cases) EXPECT_EQ(operatorIdFrom(c.value), c.id) << c.value;
}

TEST(OperatorId, ComesFromDEUSERID) {
  TestPlatform t;
  Context unset(t.services());
  startUp(unset);
  EXPECT_EQ(unset.operatorId, "XXX");
  // The variable is set between two start-ups on one platform, so the second Context has to read
  // it anew.
  t.env.set("DEUSERID", "jo");
  Context set(t.services());
  startUp(set);
  EXPECT_EQ(set.operatorId, "JO");
}

TEST(ColourScheme, FollowsTheDisplayType) {
  struct Case {
    DisplayType display;
    int videoMode;
    bool monochrome;
    ColourPair pair5;
    ColourPair pair1;
  } cases[] = {
      {DisplayType::kMonochrome, 7, true, {15, 0}, {0, 7}},
      {DisplayType::kBlackAndWhite, 2, true, {15, 0}, {0, 7}},
      {DisplayType::kColour, 3, false, {12, 0}, {14, 4}},
  };
  for (const Case& c : cases) {
    TestPlatform t(c.display);
    Context ctx(t.services());
    startUp(ctx);
    EXPECT_EQ(ctx.videoMode, c.videoMode);
    EXPECT_EQ(ctx.monochromeDisplay, c.monochrome);
    // Pairs are numbered from 1 and the array from 0, so pair5 is colours[4] and pair1 is
    // colours[0].
    EXPECT_EQ(ctx.colours[4].fg, c.pair5.fg);
    EXPECT_EQ(ctx.colours[4].bg, c.pair5.bg);
    EXPECT_EQ(ctx.colours[0].fg, c.pair1.fg);
    EXPECT_EQ(ctx.colours[0].bg, c.pair1.bg);
  }
  ColourScheme colour = decodeScheme(kColourScheme);
  int expected[6][2] = {{14, 4}, {14, 0}, {13, 0}, {3, 0}, {12, 0}, {10, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(colour[static_cast<std::size_t>(i)].fg, expected[i][0]);
    EXPECT_EQ(colour[static_cast<std::size_t>(i)].bg, expected[i][1]);
  }
}

TEST(Dispatch, ChecksRunInOrderAndLeaveFilesAlone) {
  TestPlatform t;
  fixture::DataFileSpec crlf;
  crlf.crLf = true;
  crlf.records = fixture::numberedRecords(3);
  const std::string crlfBytes = fixture::buildDataFile(crlf);
  t.writeFile("CR.DE", crlfBytes);
  struct Case {
    const char* tail;
    const char* firstLine;
  } cases[] = {
      // the data file is checked before the record length
      {"CHGLEN NONE 1", "NONE.DE not found on disk!"},
      {"CHGLEN CR 1", " 1 for the new record length is out of bounds!"},
      {"CHGLEN CR 1025", " 1025 for the new record length is out of bounds!"},
      // CONVERT checks the length before anything else
      {"CONVERT NONE 0", " 0 for the new record length is out of bounds!"},
      {"INSERT CR", "CR.DE already has CR/LF's in it!"},
      {"SELECT CR CR.DE 1 2", "CR.DE already exists on the disk!"},
      {"LISTFMT PAY.FMT", "Invalid name!  Do not key a filename extension."},
      {"LISTFMT PAY", "PAY not found on disk!"},
  };
  // A new platform for each case keeps the rows and files of one refused command out of the next.
  for (const Case& c : cases) {
    TestPlatform run;
    run.writeFile("CR.DE", crlfBytes);
    EXPECT_EQ(run.run(c.tail), 1) << c.tail;
    EXPECT_EQ(run.row(4), c.firstLine) << c.tail;
    EXPECT_EQ(run.row(5), "Task Canceled!") << c.tail;
    EXPECT_EQ(run.readFile("CR.DE"), crlfBytes) << c.tail;
    EXPECT_FALSE(run.fileExists("CR.BAK")) << c.tail;
  }
}

TEST(Dispatch, ProcessChecksItsOutputNameWithoutExtension) {
  TestPlatform t;
  t.writeFile("OUT", "earlier output");
  EXPECT_EQ(t.run("PROCESS OUT"), 1);
  // The file on disk has no extension, yet the message shows its name with the point.
  EXPECT_EQ(t.row(4), "OUT. already exists on the disk!");
}

TEST(Dispatch, MenuspcNeverShowsItsErrors) {
  TestPlatform t;
  EXPECT_EQ(t.run("MENUSPC"), 1);
  EXPECT_EQ(t.run("MENUSPC NOFILE"), 1);
  // Twenty-five line feeds alone are 25 blank rows, and no waits means that an unattended run
  // cannot stop for a key.
  EXPECT_EQ(t.screenText(), std::string(25, '\n'));
  EXPECT_EQ(t.keyboard.waits(), 0);
}

TEST(Dispatch, TheStartDirectoryIsCurrentAgainAfterAnyTask) {
  TestPlatform t(fixture::FilesOn::kHost);  // drive D: is another directory of the host
  t.makeDirectory("SUB");
  // STATUS of another directory, a failing check and a parse error all come back here.
  for (const char* tail : {"STATUS SUB", "PURGE SUB\\NONE", "FROB", "STATUS Q:"}) {
    ASSERT_EQ(t.files->changeDirectory("SUB"), kOk);
    t.run(tail);
    EXPECT_EQ(t.files->currentDirectory(), "C:\\SUB") << tail;
    // Back to the root, because the next round changes to SUB by its relative name.
    ASSERT_EQ(t.files->changeDirectory("\\"), kOk);
  }
  fixture::TempDir other;
  t.env.set("DEDRIVE_D", other.path());
  t.remapDrives();
  ASSERT_EQ(t.files->changeDirectory("SUB"), kOk);
  ASSERT_EQ(t.files->selectDrive('D'), kOk);  // as a task that changed drives would leave it
  Context ctx(t.services());
  startUp(ctx);
  EXPECT_EQ(ctx.startDirectory, "D:\\");
  // Drive C: still has SUB as its own current directory while D: is selected, so the last run
  // starts from C:\SUB.
  ASSERT_EQ(t.files->selectDrive('C'), kOk);
  EXPECT_EQ(t.run("STATUS D:"), 0);
  EXPECT_EQ(t.files->currentDirectory(), "C:\\SUB");
}

}  // namespace
}  // namespace bramble
