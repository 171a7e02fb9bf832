// Keys from a pipe, and the printer's time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/stream_keyboard.h"

namespace bramble {
namespace {

TEST(PipedKeys, EachByteIsAKeyAndZeroStartsAnExtendedKey) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string input("a\r\0\x51\0\x71", 6);
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), 6);
  ::close(fds[1]);
  Screen screen;
  StreamKeyboard keys(fds[0], false, screen);
  EXPECT_EQ(keys.wait(), Key::character('a'));
  EXPECT_EQ(keys.wait(), Key::character(13));
  EXPECT_EQ(keys.wait(), Key::extended(scan::kPgDn));
  EXPECT_FALSE(keys.ended());
  EXPECT_EQ(keys.poll(), Key::extended(scan::kAltF10));
  EXPECT_FALSE(keys.poll());
  EXPECT_TRUE(keys.ended());
  EXPECT_EQ(keys.wait(), Key::extended(scan::kAltF10));  // nothing waits at the end of input
  ::close(fds[0]);
}

TEST(Printer, GivesUpWhenThePrinterMakesNoProgress) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string page(1 << 20, 'x');  // more than the pipe holds; nobody reads
  EXPECT_EQ(writeToPrinter(fds[1], page, 50), kPrinterTimeout);
  ::close(fds[0]);
  EXPECT_EQ(writeToPrinter(fds[1], "x", 50), kPrinterNotReady);  // the reader went away
  ::close(fds[1]);
}

TEST(Printer, AFullDiskIsOutOfPaper) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_FAIL() << "/dev/full is needed for this test";
  EXPECT_EQ(writeToPrinter(fd, "line\r\n", 50), kPrinterOutOfPaper);
  ::close(fd);
}

}  // namespace
}  // namespace bramble
