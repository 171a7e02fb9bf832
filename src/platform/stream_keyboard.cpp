#include "platform/stream_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/environment.h"
#include "platform/screen.h"

namespace bramble {

int escapeDelayMs(const Environment& env) {
  std::string value = env.get("ESCDELAY").value_or("");
  // At most nine digits keeps `stoi` within the range of a 32-bit int; 15000 is accepted and cut
  // to 10000.
  if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultEscapeDelayMs;
  }
  return std::min(std::stoi(value), 10000);
}

StreamKeyboard::StreamKeyboard(int fd, bool terminal, Screen& screen, int escapeDelayMs)
    : fd_(fd), terminal_(terminal), screen_(screen), escapeDelayMs_(escapeDelayMs), eof_(fd < 0) {}

std::optional<Key> StreamKeyboard::poll() {
  if (keys_.empty() && !eof_) fill(0);
  return popShown();
}

Key StreamKeyboard::wait() { return waitForKey(false); }

Key StreamKeyboard::waitEscapeAsPrefix() { return waitForKey(true); }

namespace {

// The key an Esc typed at a person's pace and then `key` make: only the keys a person reaches
// for with it take the Alt; after any other the Esc is forgotten, so that an Esc pressed to
// cancel and the letter typed next never make Alt+R or Alt+E, which end a field.
Key completePrefix(Key key) {
  if (key == Key::extended(scan::kF10)) return Key::extended(scan::kAltF10);
  if (key == Key::character('k') || key == Key::character('K')) return Key::extended(scan::kAltK);
  return key;
}

}  // namespace

Key StreamKeyboard::waitForKey(bool escapeAsPrefix) {
  screen_.present();
  for (;;) {
    if (auto key = popShown()) {
      if (!slowPrefix_) return *key;
      slowPrefix_ = false;
      return completePrefix(*key);
    }
    if (eof_) {
      slowPrefix_ = false;
      endGiven_ = true;
      return Key::extended(scan::kAltF10);
    }
    // Esc then F10 must reach the size notice whatever the screen behind it waits for.
    if (!decoder_.pending() || (!screen_.visible() && decoder_.loneEscape())) {
      fill(-1);
    } else if (!fill(escapeDelayMs_)) {
      if (escapeAsPrefix && !slowPrefix_ && decoder_.loneEscape()) {
        decoder_.forgetPending();
        slowPrefix_ = true;
        return Key::extended(scan::kEscapePending);
      }
      decoder_.timeout();
    }
  }
}

void StreamKeyboard::discardTypedAhead() {
  if (!typedByPerson()) return;
  do {
    keys_.clear();
    decoder_ = KeyDecoder();
  } while (!eof_ && fill(0));
}

bool StreamKeyboard::fill(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) screen_.present();  // a resize or a signal: let the renderer catch up
    // An interrupted poll returns true so that `waitForKey` does not take it for a time-out and
    // cut a sequence short.
    return errno == EINTR;
  }
  if (ready == 0) return false;
  char bytes[256];
  ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    eof_ = true;
    if (terminal_) decoder_.timeout();
    return true;
  }
  take(bytes, n);
  return true;
}

void StreamKeyboard::take(const char* bytes, long count) {
  if (terminal_) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    return;
  }
  for (long i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    // The flag outlives the call, so a pair split between two reads still works: 0 then 59 gives
    // the extended key 59, and 0, 0 gives extended key 0.
    if (zeroPending_) {
      keys_.push_back(Key::extended(b));
      zeroPending_ = false;
    } else if (b == 0) {
      zeroPending_ = true;
    } else {
      keys_.push_back(Key::character(b));
    }
  }
}

std::optional<Key> StreamKeyboard::popShown() {
  while (auto key = pop()) {
    if (screen_.visible()) return key;
    // Typed at a screen the operator cannot see, a key would answer what nobody has read; the
    // notice shown instead offers Alt+F10, which ends the input there, as the end of a pipe does.
    if (*key == Key::extended(scan::kAltF10)) {
      keys_.clear();
      decoder_ = KeyDecoder();
      eof_ = true;
      return key;
    }
  }
  return std::nullopt;
}

std::optional<Key> StreamKeyboard::pop() {
  while (auto key = decoder_.next()) keys_.push_back(*key);
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace bramble
