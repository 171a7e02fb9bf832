// The key pause, the free-name check and the backup rename.
#include "frame/console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "frame/context.h"
#include "frame/dispatch.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::TestPlatform;

TEST(BaseName, CutsTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {{"X.DE", "X"},           {"X", "X"},
               {"C:\\A.B\\X.DE", "C:\\A.B\\X"}, {"C:\\A.B\\X", "C:\\A.B\\X"},
               {"A:X.Y.Z", "A:X"},      {"..\\A\\X", "..\\A\\X"},
               {"DIR\\.DE", "DIR\\"}};
  for (const Case& c : cases) EXPECT_EQ(baseName(c.name), c.base) << c.name;
}

struct Started {
  TestPlatform t;
  Context ctx{t.services()};
  Started() { startUp(ctx); }
};

TEST(CheckTargetName, ExtendsTheNameAndRefusesOneThatExists) {
  Started r;
  r.t.writeFile("B.DE", "x");
  r.t.writeFile("NEW.", "x");
  std::string free = "FREE";
  EXPECT_TRUE(checkTargetName(r.ctx, free));
  EXPECT_EQ(free, "FREE.DE");
  std::string taken = "B";
  EXPECT_FALSE(checkTargetName(r.ctx, taken));
  EXPECT_TRUE(r.ctx.taskFailed);
  EXPECT_EQ(r.ctx.params.fileName, "B.DE");
  EXPECT_EQ(r.t.row(4), "B.DE already exists on the disk!");
  std::string wild = "?.DE";
  EXPECT_FALSE(checkTargetName(r.ctx, wild));  // a pattern that matches a file is taken
  std::string bare = "NEW.";
  EXPECT_FALSE(checkTargetName(r.ctx, bare));
}

TEST(MakeBackup, MovesTheFileToItsBakName) {
  Started r;
  r.t.writeFile("X.DE", "new data");
  r.t.writeFile("X.BAK", "old backup");
  EXPECT_TRUE(makeBackup(r.ctx, "X.DE"));
  EXPECT_EQ(r.ctx.baseName, "X");
  EXPECT_FALSE(r.t.fileExists("X.DE"));
  EXPECT_EQ(r.t.readFile("X.BAK"), "new data");
  EXPECT_EQ(r.t.row(4), "X.DE renamed to X.BAK");
  EXPECT_EQ(r.t.screen.cell(4, 1).fg, 10);

  ::mkdir(r.t.dir.file("A.B").c_str(), 0755);
  r.t.writeFile("A.B/Y.DE", "y");
  EXPECT_TRUE(makeBackup(r.ctx, "C:\\A.B\\Y.DE"));
  EXPECT_EQ(r.t.readFile("A.B/Y.BAK"), "y");
}

TEST(MakeBackup, RefusesABackupAndReportsFailures) {
  Started r;
  r.t.writeFile("X.BAK", "keep");
  EXPECT_FALSE(makeBackup(r.ctx, "X.BAK"));
  EXPECT_EQ(r.t.row(4), "Cannot process a .BAK file!  Rename it first.");
  EXPECT_EQ(r.t.readFile("X.BAK"), "keep");

  Started missing;
  EXPECT_FALSE(makeBackup(missing.ctx, "NONE.DE"));
  EXPECT_EQ(missing.t.row(4), "NONE.DE not found on disk!");

  // A failing rename leaves the file where it was.
  Started failing;
  failing.t.writeFile("Z.DE", "z");
  failing.t.files->failOperation(2, EIO);  // the delete of Z.BAK passes, the rename fails
  EXPECT_FALSE(makeBackup(failing.ctx, "Z.DE"));
  EXPECT_EQ(failing.t.row(4), "Device I/O Error!  Diskette may be bad.");
  EXPECT_EQ(failing.t.readFile("Z.DE"), "z");
}

TEST(WaitForKey, ErasesItsPromptAfterAKey) {
  Started r;
  r.t.screen.write("ABC ");
  waitForKey(r.ctx);
  EXPECT_EQ(r.t.row(4), "ABC");
  EXPECT_EQ(r.t.keyboard.waits(), 1);
  EXPECT_EQ(r.t.screen.row(), 5);
}

}  // namespace
}  // namespace bramble
