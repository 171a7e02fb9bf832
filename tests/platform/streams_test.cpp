// Keys from a pipe, and the printer's time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/environment.h"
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

TEST(PipedKeys, NoInputAtAllEndsAtOnce) {
  Screen screen;
  StreamKeyboard keys(-1, true, screen);
  EXPECT_TRUE(keys.ended());
  EXPECT_FALSE(keys.poll());
  EXPECT_EQ(keys.wait(), Key::extended(scan::kAltF10));
  EXPECT_EQ(keys.waitEscapeAsPrefix(), Key::extended(scan::kAltF10));
}

// Keys from terminal bytes written into a pipe: Esc, then `pauseMs` later F10 and an "x" that
// marks the end.
std::vector<Key> escapeThenF10(int pauseMs, int escapeDelay, bool asPrefix) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  Screen screen;
  StreamKeyboard keys(fds[0], true, screen, escapeDelay);
  std::thread typist([&] {
    (void)!::write(fds[1], "\x1b", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    (void)!::write(fds[1], "\x1b[21~x", 6);
    ::close(fds[1]);
  });
  auto next = [&] { return asPrefix ? keys.waitEscapeAsPrefix() : keys.wait(); };
  std::vector<Key> got;
  for (Key key = next(); key != Key::character('x') && !keys.ended(); key = next()) got.push_back(key);
  typist.join();
  ::close(fds[0]);
  return got;
}

TEST(TerminalKeys, EscapeIsAPrefixWhereItMeansNothingAndAKeyAfterTheDelayElsewhere) {
  const Key esc = Key::character(27), f10 = Key::extended(scan::kF10), altF10 = Key::extended(scan::kAltF10);
  // a person's pace: Esc, a pause, F10
  EXPECT_EQ(escapeThenF10(300, 60, true), std::vector<Key>{altF10});
  EXPECT_EQ(escapeThenF10(300, 60, false), (std::vector<Key>{esc, f10}));
  EXPECT_EQ(escapeThenF10(300, 2000, false), std::vector<Key>{altF10});
}

// A terminal too small for the screen: the operator sees a notice instead.
class HiddenScreen : public Renderer {
 public:
  void rowChanged(const Screen&, int) override {}
  void rowEnded(const Screen&, int) override {}
  void rowsLeaving(const Screen&, int, int) override {}
  void scrolled(const Screen&, int, int) override {}
  void present(const Screen&) override {}
  void tone(int, int) override {}
  bool showing() const override { return false; }
};

TEST(TerminalKeys, AtAHiddenScreenOnlyAltF10CountsAndItEndsTheInput) {
  const Key altF10 = Key::extended(scan::kAltF10);
  // typed as one key, and as Esc and F10 apart where a lone Esc would answer a prompt
  for (const char* typed : {"x\r\x1b[21;3~y", "x\x1b|\x1b[21~y"}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Screen screen;
    HiddenScreen notice;
    screen.attach(&notice);
    StreamKeyboard keys(fds[0], true, screen, 10);
    std::string bytes = typed;
    const std::size_t pause = bytes.find('|');
    std::thread typist([&] {
      if (pause == std::string::npos) {
        (void)!::write(fds[1], bytes.data(), bytes.size());
        return;
      }
      (void)!::write(fds[1], bytes.data(), pause);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ten times the Esc delay
      (void)!::write(fds[1], bytes.data() + pause + 1, bytes.size() - pause - 1);
    });
    EXPECT_EQ(keys.wait(), altF10) << typed;
    typist.join();
    EXPECT_TRUE(keys.ended()) << typed;
    EXPECT_FALSE(keys.poll()) << typed;  // the "y" typed after it is not read
    EXPECT_EQ(keys.wait(), altF10) << typed;
    ::close(fds[1]);
    ::close(fds[0]);
  }
}

TEST(TerminalKeys, EscDelayComesFromTheEnvironment) {
  struct Case {
    const char* value;
    int delay;
  } cases[] = {{nullptr, kDefaultEscapeDelayMs}, {"25", 25}, {"0", 0},  {"1000", 1000},
               {"999999999", 10000},                 {"-5", kDefaultEscapeDelayMs},
               {"fast", kDefaultEscapeDelayMs},  {"", kDefaultEscapeDelayMs}};
  for (const Case& c : cases) {
    MapEnvironment env;
    if (c.value != nullptr) env.set("ESCDELAY", c.value);
    EXPECT_EQ(escapeDelayMs(env), c.delay) << (c.value ? c.value : "unset");
  }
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
