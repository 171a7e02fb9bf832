// The key pause, the free-name check and the backup rename.
#include "frame/console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/context.h"
#include "frame/dispatch.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::TestPlatform;

// The cut is at the first dot of the last component, so A:X.Y.Z gives A:X. Dots in directory names
// do not count, with either separator, and a component that is only an extension leaves an empty
// base.
TEST(BaseName, CutsTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {{"X.DE", "X"},           {"X", "X"},
               {"C:\\A.B\\X.DE", "C:\\A.B\\X"}, {"C:\\A.B\\X", "C:\\A.B\\X"},
               {"A:X.Y.Z", "A:X"},      {"..\\A\\X", "..\\A\\X"},
               {"DIR\\.DE", "DIR\\"},    {"sub.d/X.DE", "sub.d/X"},
               {"/srv/a.b/X", "/srv/a.b/X"}, {"a.b\\c.d/X.Y", "a.b\\c.d/X"},
               {"../A.B/.DE", "../A.B/"}};
  for (const Case& c : cases) EXPECT_EQ(baseName(c.name), c.base) << c.name;
}

// The platform is declared before the context because members are built in that order and the
// context takes its services from it.
struct Started {
  explicit Started(fixture::FilesOn where = fixture::FilesOn::kMemory) : t(where) { startUp(ctx); }
  TestPlatform t;
  Context ctx{t.services()};
};

TEST(CheckTargetName, ExtendsTheNameAndRefusesOneThatExists) {
  Started r;
  r.t.writeFile("B.DE", "x");
  // A name that ends in a dot gets no extension added, so the last check below must find this very
  // file and not look for NEW.DE.
  r.t.writeFile("NEW.", "x");
  std::string free = "FREE";
  EXPECT_TRUE(checkTargetName(r.ctx, free));
  EXPECT_EQ(free, "FREE.DE");
  std::string taken = "B";
  EXPECT_FALSE(checkTargetName(r.ctx, taken));
  EXPECT_TRUE(r.ctx.taskFailed);
  // The extended name is left in the parameters too, not only in the caller's string.
  EXPECT_EQ(r.ctx.params.fileName, "B.DE");
  EXPECT_EQ(r.t.row(4), "B.DE already exists on the disk!");
  std::string wild = "?.DE";
  EXPECT_FALSE(checkTargetName(r.ctx, wild));  // a pattern that matches a file is taken
  std::string bare = "NEW.";
  EXPECT_FALSE(checkTargetName(r.ctx, bare));
}

TEST(CheckTargetName, AnythingUnderTheNameIsTaken) {
  Started r(fixture::FilesOn::kHost);  // a dangling symlink is the host's
  // The link's target does not exist, so a check that followed the link would wrongly find the
  // name free.
  ASSERT_EQ(::symlink("nowhere", r.t.dir.file("LINK.DE").c_str()), 0);
  r.t.makeDirectory("DIR.DE");
  for (const char* name : {"LINK", "DIR"}) {
    std::string target = name;
    EXPECT_FALSE(checkTargetName(r.ctx, target)) << name;
    // Each refusal prints further down, so the message is located relative to the cursor. By now
    // the target string holds the extended name, such as LINK.DE.
    EXPECT_EQ(r.t.row(r.t.screen.row() - 2), target + " already exists on the disk!");
  }
}

TEST(MakeBackup, AnnouncesTheBackupThatTheRewriteMakes) {
  Started r;
  r.t.writeFile("X.DE", "data");
  EXPECT_TRUE(makeBackup(r.ctx, "X.DE"));
  EXPECT_EQ(r.ctx.baseName, "X");
  EXPECT_EQ(r.t.row(4), "X.DE renamed to X.BAK");
  EXPECT_EQ(r.t.screen.cell(4, 1).fg, 10);
  EXPECT_EQ(r.t.readFile("X.DE"), "data");  // moved only once the new file is complete

  for (const char* name : {"C:\\A.B\\Y.DE", "C:/A.B/Y.DE"}) {
    EXPECT_TRUE(makeBackup(r.ctx, name));
    // The first seven characters are the directory with its separator, whose own dot must survive.
    // Neither file exists, and the call still succeeds.
    EXPECT_EQ(r.ctx.baseName + ".BAK", std::string(name).substr(0, 7) + "Y.BAK") << name;
  }
}

// The backup of X.BAK would have the same name as the file itself.
TEST(MakeBackup, RefusesABackup) {
  Started r;
  r.t.writeFile("X.BAK", "keep");
  EXPECT_FALSE(makeBackup(r.ctx, "X.BAK"));
  EXPECT_TRUE(r.ctx.taskFailed);
  EXPECT_EQ(r.t.row(4), "Cannot process a .BAK file!  Rename it first.");
  EXPECT_EQ(r.t.readFile("X.BAK"), "keep");
}

TEST(WaitForKey, ErasesItsPromptAfterAKey) {
  Started r;
  r.t.screen.write("ABC ");
  waitForKey(r.ctx);
  // The prompt was written after this text on the same row, and only the prompt may go.
  EXPECT_EQ(r.t.row(4), "ABC");
  EXPECT_EQ(r.t.keyboard.waits(), 1);
  EXPECT_EQ(r.t.screen.row(), 5);
}

}  // namespace
}  // namespace bramble
