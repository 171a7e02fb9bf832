// Turns the bytes a terminal sends into PC keys.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace bramble {

/// Decodes terminal input: the escape sequences of xterm-compatible terminals, tmux, screen
/// and the Linux console, UTF-8 characters into CP437, and Esc as the meta prefix (Esc
/// followed at once by another key is that key with Alt).
class KeyDecoder {
 public:
  /// Adds bytes read from the terminal.
  void feed(std::string_view bytes);
  /// True while the bytes fed so far may still be the start of a longer sequence.
  bool pending() const { return !buffer_.empty(); }
  /// True when all that is pending is one Esc, which may yet be the Alt prefix of a later key.
  bool loneEscape() const { return buffer_ == "\x1b"; }
  /// Called after a pause with bytes pending: an unfinished sequence is taken as typed (a lone
  /// Esc is Esc).
  void timeout();
  /// Forgets the bytes pending (a lone Esc taken as a prefix the caller completes itself).
  void forgetPending() { buffer_.clear(); }
  /// The next decoded key.
  std::optional<Key> next();

 private:
  void decode(bool final);

  std::string buffer_;
  std::deque<Key> keys_;
};

/// The Alt form of a key, if the PC keyboard has one (Alt+letter, Alt+digit, Alt+F1-F10).
std::optional<Key> withAlt(Key key);

}  // namespace bramble
