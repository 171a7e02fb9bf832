// Keys read from standard input: a terminal or a pipe.
#pragma once

#include <deque>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace bramble {

class Screen;

/// Reads keys from a file descriptor. From a terminal the bytes are decoded (escape sequences,
/// UTF-8, Esc as the meta prefix); from anything else each byte is a one-character key and a 0
/// byte followed by one more byte is the extended key with that scan code.
class StreamKeyboard : public Keyboard {
 public:
  /// `screen` is presented before every wait.
  StreamKeyboard(int fd, bool terminal, Screen& screen);

  std::optional<Key> poll() override;
  Key wait() override;
  bool ended() const override;

 private:
  /// Reads what is available within `timeoutMs` (-1: until something arrives); false when
  /// the time passed with nothing read.
  bool fill(int timeoutMs);
  void take(const char* bytes, long count);
  std::optional<Key> pop();

  int fd_;
  bool terminal_;
  Screen& screen_;
  bool eof_ = false;
  bool zeroPending_ = false;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

}  // namespace bramble
