// Terminal bytes into PC keys.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace bramble {
namespace {

// Each call uses a fresh decoder, so no half-read sequence carries over into the next case.
// timeout() stands for the pause after the last byte and must come before the keys are drained:
// without it an unfinished "\x1b[2" would still be pending and give no key.
std::vector<Key> decode(const std::string& bytes, bool pause = true) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  if (pause) decoder.timeout();
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

Key ext(int scan) { return Key::extended(static_cast<std::uint8_t>(scan)); }
Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }

// The number after the semicolon is the modifier: "\x1b[21~" is 68, with 3 (Alt) it is 113 and
// with 5 (Ctrl) 103. An Esc in front gives the same 113 as Alt.
TEST(KeyDecoder, KnowsTheKeysOfCommonTerminals) {
  struct Case {
    const char* name;
    // Split a literal after \x1b when a hex digit follows, as for Alt+E, or the compiler takes the
    // letter into the escape.
    std::string bytes;
    Key key;
  } cases[] = {
      {"F1 xterm", "\x1bOP", ext(59)},      {"F4 xterm", "\x1bOS", ext(62)},
      {"F5", "\x1b[15~", ext(63)},          {"F10", "\x1b[21~", ext(68)},
      {"F1 linux", "\x1b[[A", ext(59)},     {"F5 linux", "\x1b[[E", ext(63)},
      {"F1 rxvt", "\x1b[11~", ext(59)},     {"Alt+F10 xterm", "\x1b[21;3~", ext(113)},
      {"Alt+F7", "\x1b[18;3~", ext(110)},   {"Alt+F1", "\x1b[1;3P", ext(104)},
      {"Shift+F1", "\x1b[1;2P", ext(84)},   {"Ctrl+F10", "\x1b[21;5~", ext(103)},
      {"Esc then F10", "\x1b\x1b[21~", ext(113)},
      {"Esc then F8", "\x1b\x1b[19~", ext(111)},
      {"Home", "\x1b[H", ext(71)},          {"Home vt", "\x1b[1~", ext(71)},
      {"Home ss3", "\x1bOH", ext(71)},      {"End", "\x1b[F", ext(79)},
      {"End vt", "\x1b[4~", ext(79)},       {"PgUp", "\x1b[5~", ext(73)},
      {"PgDn", "\x1b[6~", ext(81)},         {"Up", "\x1b[A", ext(72)},
      {"Down", "\x1bOB", ext(80)},          {"Left", "\x1b[D", ext(75)},
      {"Right", "\x1b[C", ext(77)},         {"Ins", "\x1b[2~", ext(82)},
      {"Del", "\x1b[3~", ext(83)},          {"Shift+Tab", "\x1b[Z", ext(15)},
      {"Alt+Q", "\x1bq", ext(16)},          {"Alt+U", "\x1bU", ext(22)},
      {"Alt+K", "\x1bk", ext(37)},          {"Alt+E", "\x1b" "e", ext(18)},
      {"Backspace", "\x7f", ch(8)},         {"Ctrl+H", "\x08", ch(8)},
      {"Enter", "\r", ch(13)},              {"Tab", "\t", ch(9)},
      {"Ctrl+S", "\x13", ch(19)},           {"lone Esc", "\x1b", ch(27)},
      {"e acute", "\xc3\xa9", ch(130)},     {"keypad 7", "\x1bOw", ch('7')},
      {"keypad Enter", "\x1bOM", ch(13)},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = decode(c.bytes);
    // ASSERT leaves the test here, so keys[0] is not read from an empty vector; later cases then
    // do not run.
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0], c.key) << c.name << " gave " << int(keys[0].code) << "/" << int(keys[0].scan);
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceSplitAcrossReads) {
  KeyDecoder decoder;
  // The cut falls inside the number 21. Joined, the reads make "\x1b[21;3~", which is 113, and the
  // 'a' after the closing ~ is a key of its own.
  decoder.feed("\x1b[2");
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.next());
  decoder.feed("1;3~a");
  EXPECT_EQ(decoder.next(), ext(113));
  EXPECT_EQ(decoder.next(), ch('a'));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, AnUnfinishedSequenceAfterAPauseIsTakenAsTyped) {
  EXPECT_EQ(decode("\x1b["), (std::vector<Key>{ch(27), ch('[')}));
  EXPECT_EQ(decode("\x1b\x1b"), (std::vector<Key>{ch(27), ch(27)}));
  EXPECT_EQ(decode("\x1b;"), (std::vector<Key>{ch(27), ch(';')}));
  EXPECT_EQ(decode("ab\x1b[99~c"), (std::vector<Key>{ch('a'), ch('b'), ch('c')}));  // unknown: dropped
}

TEST(KeyDecoder, ASequenceThatNeverEndsIsNotKeptPending) {
  // A parameter list longer than any key's, fed a byte at a time as a slow line brings it: once
  // it is too long to be a key it is typed, and what stays pending never grows.
  KeyDecoder decoder;
  decoder.feed("\x1b[");
  std::size_t keys = 0;
  for (int i = 0; i < 1000; ++i) {
    decoder.feed("1");
    while (decoder.next()) ++keys;
  }
  // 1002 bytes have gone in by now, so the bound lets the decoder hold back about a hundred
  // without fixing its exact limit.
  EXPECT_GT(keys, 900u);
  decoder.feed("~");
  decoder.timeout();
  while (decoder.next()) ++keys;
  EXPECT_FALSE(decoder.pending());
  // as many Esc bytes as a paste brings: each is Esc, none waits on the others
  KeyDecoder escapes;
  escapes.feed(std::string(100000, '\x1b'));
  std::size_t taken = 0;
  while (escapes.next()) ++taken;
  // No timeout() was called, so the last Esc bytes may still be waiting; the bound allows 999 of
  // them.
  EXPECT_GT(taken, 99000u);
}

}  // namespace
}  // namespace bramble
