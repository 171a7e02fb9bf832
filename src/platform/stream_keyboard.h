// Keys read from standard input: a terminal or a pipe.
#pragma once

#include <deque>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace bramble {

class Environment;
class Screen;

/// How long an Esc from a terminal waits for the rest of a sequence before it counts as a lone
/// Esc, unless ESCDELAY (milliseconds, as for curses programs) says otherwise.
inline constexpr int kDefaultEscapeDelayMs = 60;

/// The Esc delay that ESCDELAY sets: a whole number of milliseconds, at most 10 seconds.
int escapeDelayMs(const Environment& env);

/// Reads keys from a file descriptor. From a terminal the bytes are decoded (escape sequences,
/// UTF-8, Esc as the meta prefix); from anything else each byte is a one-character key and a 0
/// byte followed by one more byte is the extended key with that scan code.
class StreamKeyboard : public Keyboard {
 public:
  /// `screen` is presented before every wait; keys typed while it cannot be seen are dropped,
  /// but for Alt+F10, which ends the input.
  /// `fd` -1 reads nothing: the input has ended before it began.
  StreamKeyboard(int fd, bool terminal, Screen& screen, int escapeDelayMs = kDefaultEscapeDelayMs);

  std::optional<Key> poll() override;
  Key wait() override;
  Key waitEscapeAsPrefix() override;
  bool ended() const override { return endGiven_; }
  bool typedByPerson() const override { return terminal_ && fd_ >= 0; }
  void discardTypedAhead() override;

 private:
  Key waitForKey(bool escapeAsPrefix);
  /// Reads what is available within `timeoutMs` (-1: until something arrives); false when
  /// the time passed with nothing read.
  bool fill(int timeoutMs);
  void take(const char* bytes, long count);
  /// The next key the operator could see to type: while the screen is hidden, keys are dropped
  /// but Alt+F10, which ends the input.
  std::optional<Key> popShown();
  std::optional<Key> pop();

  int fd_;
  bool terminal_;
  Screen& screen_;
  int escapeDelayMs_;
  bool eof_ = false;
  bool endGiven_ = false;    // the last key waited for stood for the end of the input
  bool slowPrefix_ = false;  // an Esc typed at a person's pace waits for its key
  bool zeroPending_ = false;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

}  // namespace bramble
