// setdir as the batch files and the shell function use it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

TEST(SetdirProgram, PrintsNothingAndTellsByItsStatus) {
  fixture::TempDir dir;
  ::mkdir(dir.file("Jobs").c_str(), 0755);
  // The directory on disk is Jobs, so status 0 also needs JOBS matched without regard to case.
  Outcome ok = runPiped(SETDIR_BINARY, {{"D:\\JOBS"}, {{"DEDRIVE_D", dir.path()}}, "", ""});
  EXPECT_EQ(ok.status, 0) << ok;
  EXPECT_EQ(ok.out, "");
  Outcome bad = runPiped(SETDIR_BINARY, {{"D:\\NONE"}, {{"DEDRIVE_D", dir.path()}}, "", ""});
  EXPECT_EQ(bad.status, 255) << bad;
  EXPECT_EQ(bad.out + bad.err, "");
}

TEST(SetdirProgram, TheShellFunctionChangesTheShellsDirectory) {
  fixture::TempDir dir;
  ::mkdir(dir.file("Jobs").c_str(), 0755);
  std::string bin = SETDIR_BINARY;
  // The built program's directory goes first in PATH, to be found before any installed copy;
  // sourcing with "." keeps the function in the shell that pwd reports on.
  std::string script = "PATH=" + bin.substr(0, bin.rfind('/')) + ":$PATH; . " SOURCE_DIR "/docs/setdir.sh; " +
                       "setdir 'D:\\jobs' && pwd; setdir 'D:\\none'; echo status $?; pwd";
  Outcome run = runPiped("/bin/sh", {{"-c", script}, {{"DEDRIVE_D", dir.path()}}, "", "/"});
  // This is the last pwd's status; the failed setdir shows only in the echoed 255.
  EXPECT_EQ(run.status, 0) << run;
  // The second path equals the first because a failed setdir leaves the shell where it was.
  EXPECT_EQ(run.out, dir.file("Jobs") + "\nstatus 255\n" + dir.file("Jobs") + "\n");
}

}  // namespace
}  // namespace bramble::e2e
