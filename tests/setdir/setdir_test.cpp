// setdir: the drive and the directory it makes current.
#include "setdir/setdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_platform.h"

namespace bramble {
namespace {

using fixture::TestPlatform;

TEST(Setdir, SelectsTheDriveThenChangesToTheWholeArgument) {
  TestPlatform t(fixture::FilesOn::kHost);  // drive D: is another directory of the host
  fixture::TempDir d;
  ::mkdir(t.dir.file("tmp").c_str(), 0755);
  ::mkdir(d.file("Data").c_str(), 0755);
  ::mkdir(d.file("Data/Jobs").c_str(), 0755);
  t.env.set("DEDRIVE_D", d.path());
  t.remapDrives();
  FileSystem& fs = *t.files;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string host;
  } cases[] = {
      {{"c:\\tmp"}, 0, t.dir.file("tmp")},
      {{"d:\\data\\jobs", "ignored"}, 0, d.file("Data/Jobs")},
      {{"\\"}, 0, d.path()},                      // only the current drive's directory changes
      {{"C:"}, 0, t.dir.file("tmp")},             // C: keeps the directory it had
      {{"\\nowhere"}, 255, t.dir.file("tmp")},
      {{"D:\\nowhere"}, 255, d.path()},           // the drive stays selected
      {{"Q:\\"}, 255, d.path()},                  // a drive the system does not have
      {{"."}, 0, d.path()},                       // one character: only the directory change
      {{}, 0, d.path()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runSetdir(fs, c.args), c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(fs.hostWorkingDirectory(), c.host) << (c.args.empty() ? "" : c.args[0]);
  }
}

}  // namespace
}  // namespace bramble
