// Where a format name leads: DEFMTDIR, drives, rooted names, and the name a listing shows.
#include "format/format_path.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

TEST(FormatPath, PutsTheNameUnderTheFormatDirectory) {
  struct Case {
    const char* name;
    const char* directory;
    const char* path;
  } cases[] = {
      {"PAY", "", "PAY"},
      {"PAY", "c:\\fmts", "C:\\FMTS\\PAY"},
      {"PAY", "c:\\fmts\\  ", "C:\\FMTS\\PAY"},
      {"D:PAY", "c:\\fmts", "D:PAY"},
      {"C:PAY", "c:\\fmts", "C:\\FMTS\\PAY"},
      {"\\OTHER\\PAY", "c:\\fmts", "C:\\OTHER\\PAY"},
      {"PAY", "C:", "PAY"},
      {"PAY", "\\FMTS", "\\FMTS\\PAY"},
      {"D:PAY", "\\FMTS", "D:\\FMTS\\PAY"},
      {"SUB/PAY", "/srv/fmts/", "\\SRV\\FMTS\\SUB\\PAY"},
      {"/HOME/PAY", "c:\\fmts", "C:\\HOME\\PAY"},
      {"FMTS/PAY", "", "FMTS\\PAY"},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(formatPath(c.name, c.directory, path), kOk) << c.name;
    EXPECT_EQ(path, c.path) << c.name << " under " << c.directory;
  }
  std::string path = "untouched";
  EXPECT_EQ(formatPath("PAY.FMT", "c:\\fmts", path), kNameHasExtension);
  EXPECT_EQ(path, "untouched");
  // The directory operand of the conversion: no extension test, and an empty name is the directory.
  EXPECT_EQ(underFormatDirectory("", "c:\\fmts"), "C:\\FMTS\\");
  EXPECT_EQ(underFormatDirectory("OLD.DIR", ""), "OLD.DIR");
}

TEST(FormatPath, ListingsShowTheLastComponent) {
  EXPECT_EQ(formatDisplayName("C:\\FMTS\\PAY"), "PAY");
  EXPECT_EQ(formatDisplayName("D:PAY"), "PAY");
  EXPECT_EQ(formatDisplayName("PAY"), "PAY");
}

}  // namespace
}  // namespace bramble
