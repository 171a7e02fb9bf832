// Keys from a pipe, and the printer's time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/stream_keyboard.h"
#include "test_platform.h"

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
  EXPECT_EQ(keys.wait(), Key::extended(scan::kAltF10));  // typed: not the end
  EXPECT_FALSE(keys.ended());
  EXPECT_FALSE(keys.poll());
  EXPECT_EQ(keys.wait(), Key::extended(scan::kAltF10));  // nothing waits at the end of input
  EXPECT_TRUE(keys.ended());
  EXPECT_FALSE(keys.typedByPerson());
  ::close(fds[0]);
}

TEST(PipedKeys, NoInputAtAllEndsAtOnce) {
  Screen screen;
  StreamKeyboard keys(-1, true, screen);
  EXPECT_FALSE(keys.poll());
  EXPECT_FALSE(keys.typedByPerson());  // a terminal that is not read is nobody to ask
  EXPECT_EQ(keys.wait(), Key::extended(scan::kAltF10));
  EXPECT_TRUE(keys.ended());
  EXPECT_EQ(keys.waitEscapeAsPrefix(), Key::extended(scan::kAltF10));
}

TEST(PipedKeys, KeysTypedAheadInAScriptAreNeverDiscarded) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  Screen screen;
  StreamKeyboard keys(fds[0], false, screen);
  keys.discardTypedAhead();
  EXPECT_EQ(keys.wait(), Key::character('a'));
  ::close(fds[1]);
  ::close(fds[0]);
}

// Terminal bytes into a pipe, as a person types them: each piece written only once the
// keyboard has given the key of the piece before, so that no piece arrives within the Esc delay
// of the one before it.
std::vector<Key> typedAtAPersonsPace(const std::vector<std::string>& pieces, bool asPrefix) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  Screen screen;
  StreamKeyboard keys(fds[0], true, screen, 0);
  std::vector<Key> got;
  for (const std::string& piece : pieces) {
    if (::write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    got.push_back(asPrefix ? keys.waitEscapeAsPrefix() : keys.wait());
  }
  ::close(fds[1]);
  ::close(fds[0]);
  return got;
}

TEST(TerminalKeys, AnEscapeAtAPersonsPaceCompletesOnlyF10AndK) {
  const Key esc = Key::character(27), f10 = Key::extended(scan::kF10), altF10 = Key::extended(scan::kAltF10);
  const Key pending = Key::extended(scan::kEscapePending);
  const std::string f10Bytes = "\x1b[21~";
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool asPrefix;
    std::vector<Key> keys;
  } cases[] = {
      {"Esc, then F10", {"\x1b", f10Bytes}, true, {pending, altF10}},
      {"Esc, then k", {"\x1b", "k"}, true, {pending, Key::extended(scan::kAltK)}},
      {"Esc, then K", {"\x1b", "K"}, true, {pending, Key::extended(scan::kAltK)}},
      // Esc pressed to cancel, then a letter: the letter alone, never Alt+R, which ends a field
      {"Esc, then r", {"\x1b", "r"}, true, {pending, Key::character('r')}},
      {"Esc, then Enter", {"\x1b", "\r"}, true, {pending, Key::character(13)}},
      {"Esc, then Esc", {"\x1b", "\x1b"}, true, {pending, esc}},
      {"Esc, then F8", {"\x1b", "\x1b[19~"}, true, {pending, Key::extended(66)}},
      // where Esc answers a prompt it is Esc once the delay has passed
      {"Esc at a prompt, then F10", {"\x1b", f10Bytes}, false, {esc, f10}},
  };
  for (const Case& c : cases) EXPECT_EQ(typedAtAPersonsPace(c.pieces, c.asPrefix), c.keys) << c.what;
}

TEST(TerminalKeys, AnEscapeWithItsKeyAtOnceIsTheAltPrefix) {
  struct Case {
    std::string bytes;
    Key key;
  } cases[] = {{"\x1br", Key::extended(scan::kAltR)}, {"\x1b\x1b[21~", Key::extended(scan::kAltF10)}};
  for (const Case& c : cases) {
    for (bool asPrefix : {false, true}) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
      Screen screen;
      StreamKeyboard keys(fds[0], true, screen, 10000);
      EXPECT_EQ(asPrefix ? keys.waitEscapeAsPrefix() : keys.wait(), c.key);
      ::close(fds[1]);
      ::close(fds[0]);
    }
  }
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
    const int reader = static_cast<int>(::gettid());
    std::thread typist([&] {
      if (pause == std::string::npos) {
        (void)!::write(fds[1], bytes.data(), bytes.size());
        return;
      }
      (void)!::write(fds[1], bytes.data(), pause);
      // A person's pace: the rest comes once the keyboard has read the Esc and waits for the
      // next key without a time limit, past any Esc delay.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (int unread = -1; std::chrono::steady_clock::now() < giveUp; std::this_thread::yield()) {
        if (::ioctl(fds[1], FIONREAD, &unread) == 0 && unread == 0 && fixture::waitsWithoutTimeLimit(::getpid(), reader)) break;
      }
      (void)!::write(fds[1], bytes.data() + pause + 1, bytes.size() - pause - 1);
    });
    EXPECT_EQ(keys.wait(), altF10) << typed;
    typist.join();
    EXPECT_FALSE(keys.ended()) << typed;  // typed, not the end itself
    EXPECT_FALSE(keys.poll()) << typed;  // the "y" typed after it is not read
    EXPECT_EQ(keys.wait(), altF10) << typed;
    EXPECT_TRUE(keys.ended()) << typed;
    ::close(fds[1]);
    ::close(fds[0]);
  }
}

TEST(TerminalKeys, EscDelayComesFromTheEnvironment) {
  // Zero is a valid delay, and too large a number is cut to 10000. A negative number, a word or an
  // empty value gives the default.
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
  // The descriptor does not block, so a full pipe returns control to the writer and the 50 ms
  // limit can take effect.
  EXPECT_EQ(writeToPrinter(fds[1], page, 50), kPrinterTimeout);
  ::close(fds[0]);
  EXPECT_EQ(writeToPrinter(fds[1], "x", 50), kPrinterNotReady);  // the reader went away
  ::close(fds[1]);
}

TEST(Printer, TheTimeLimitIsDeprinterTimeoutInSeconds) {
  struct Case {
    std::optional<std::string> value;
    int ms;
  } cases[] = {{std::nullopt, 30000}, {"", 30000}, {"1", 1000}, {"0.25", 250}, {"90", 90000},
               {"0", 30000},          {"-2", 30000}, {"2s", 30000}, {"soon", 30000}};
  for (const Case& c : cases) EXPECT_EQ(printerTimeoutMs(c.value), c.ms) << c.value.value_or("(unset)");
}

TEST(Printer, AFullDiskIsOutOfPaper) {
  int fd = ::open("/dev/full", O_WRONLY);
  // This also leaves the test, so the writer is not called with a bad descriptor.
  if (fd < 0) GTEST_FAIL() << "/dev/full is needed for this test";
  EXPECT_EQ(writeToPrinter(fd, "line\r\n", 50), kPrinterOutOfPaper);
  ::close(fd);
}

}  // namespace
}  // namespace bramble
