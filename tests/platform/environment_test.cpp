// The keypad-layout flag that outlives the program.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "data_file_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

TEST(StateFile, KeepsOneByteBetweenRuns) {
  fixture::TempDir dir;
  MapEnvironment env;
  env.set("XDG_STATE_HOME", dir.path() + "/state");
  FileStateStore first(env);
  EXPECT_EQ(first.path(), dir.path() + "/state/bramble/keypad");
  EXPECT_EQ(first.readKeypadFlag(), 0);  // missing means off
  EXPECT_TRUE(first.writeKeypadFlag(1));
  FileStateStore next(env);
  EXPECT_EQ(next.readKeypadFlag(), 1);
  EXPECT_TRUE(next.writeKeypadFlag(0));
  EXPECT_EQ(fixture::readHostFile(next.path()), std::string(1, '\0'));

  // The file written beside it is never written through a symlink; a stale one goes.
  fixture::writeHostFile(dir.file("precious"), "the user's own");
  ASSERT_EQ(::symlink(dir.file("precious").c_str(), (next.path() + ".new").c_str()), 0);
  EXPECT_TRUE(next.writeKeypadFlag(1));
  EXPECT_EQ(fixture::readHostFile(dir.file("precious")), "the user's own");
  EXPECT_EQ(FileStateStore(env).readKeypadFlag(), 1);

  MapEnvironment home;
  home.set("HOME", dir.path());
  EXPECT_EQ(FileStateStore(home).path(), dir.path() + "/.local/state/bramble/keypad");
}

}  // namespace
}  // namespace bramble
