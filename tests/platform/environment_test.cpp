// The keypad-layout flag that outlives the program.
#include "platform/environment.h"

#include <gtest/gtest.h>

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

  MapEnvironment home;
  home.set("HOME", dir.path());
  EXPECT_EQ(FileStateStore(home).path(), dir.path() + "/.local/state/bramble/keypad");
}

}  // namespace
}  // namespace bramble
